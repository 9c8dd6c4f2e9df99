// Bible XML from outside: a fresh store scans a folder holding only the input and loads it.
#include "fuzzsupport.h"

#include "data/biblemanager.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureApplication((*argv)[0]);
    fuzz::workDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::workDir();
    fuzz::clearFolder(dir);
    fuzz::writeFile(dir + QStringLiteral("/EnglishKJBible.xml"), data, size);

    BibleManager store;
    store.scanTranslations(dir);
    BibleTranslation *translation = store.getTranslation(QStringLiteral("KJ"));
    FUZZ_CHECK(translation, "the scanned file is not registered");
    FUZZ_CHECK(translation->isLoaded, "a readable file must count as loaded, even when damaged");

    // A second lookup serves the same tree and never parses again.
    const qsizetype bookCount = translation->books.size();
    FUZZ_CHECK(store.getTranslation(QStringLiteral("King James Version")) == translation
                   && translation->books.size() == bookCount,
               "second lookup changed the translation");

    // Previews read what was loaded: the first verse of the first chapter of the first book
    // of each name is always found.
    QSet<QString> seen;
    int previews = 0;
    for (const Book &book : std::as_const(translation->books)) {
        FUZZ_CHECK(book.name == BibleManager::getBookName(book.number), "book %d named %s",
                   book.number, qPrintable(book.name));
        // Headings are kept only with text, at an offset that is never negative.
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                for (const Heading &heading : verse.headings)
                    FUZZ_CHECK(!heading.text.isEmpty() && heading.at >= 0,
                               "heading at %d with text \"%s\"", heading.at,
                               qPrintable(heading.text));
            }
        }
        if (seen.contains(book.name.toLower()) || previews >= 8)
            continue;
        seen.insert(book.name.toLower());
        if (book.chapters.isEmpty() || book.chapters.first().verses.isEmpty())
            continue;
        const Verse &verse = book.chapters.first().verses.first();
        // Only a real book and verse can be asked for by reference ("Unknown 1:0" cannot).
        if (book.number < 1 || book.number > 66 || verse.number < 1)
            continue;
        ++previews;
        const QString reference = QStringLiteral("%1 1:%2").arg(book.name).arg(verse.number);
        const QString preview = store.getVersePreview(QStringLiteral("KJ"), reference);
        const QString piece = QStringLiteral("<span style='color: #888;'>%1</span> %2")
                                  .arg(QString::number(verse.number), verse.text.toHtmlEscaped());
        FUZZ_CHECK(preview.contains(piece), "preview of %s lost its first verse: %s",
                   qPrintable(reference), qPrintable(preview.left(200)));
    }
    return 0;
}
