/*
 * Turns typed text into a book, chapter and verse range that one translation actually holds; an
 * unknown translation, unreadable text or missing chapter each give an empty, invalid target.
 */
#include "data/gotoreference.h"

#include "data/biblemanager.h"
#include "data/references.h"

namespace GoToReference {

Target resolve(BibleManager &bibles, const QString &translation, const QString &typed)
{
    const BibleTranslation *record = bibles.getTranslation(translation);
    if (!record)
        return {};
    const References::Reference parsed = References::parse(typed, record);
    if (!parsed.isValid())
        return {};
    const Chapter *chapter = record->findChapter(parsed.book, parsed.chapter);
    if (!chapter)
        return {};

    Target target;
    target.book = parsed.book;
    target.chapter = parsed.chapter;
    if (parsed.isWholeChapter())
        return target;

    int lastHeld = 0;
    bool held = false;
    for (const Verse &v : chapter->verses) {
        held = held || v.number == parsed.verse;
        lastHeld = qMax(lastHeld, v.number);
    }
    if (!held || parsed.lastVerse < parsed.verse)
        return {};
    target.verse = parsed.verse;
    // A range running past the chapter is cut to its last verse: in a 31-verse chapter "3:16-40"
    // gives verse 16, lastVerse 31, while a start verse the chapter lacks or a reversed range
    // gives an empty target.
    target.lastVerse = qMin(parsed.lastVerse, lastHeld);
    return target;
}

QString notFoundMessage(const QString &typed)
{
    return QStringLiteral("No such reference: %1").arg(typed.simplified());
}

} // namespace GoToReference
