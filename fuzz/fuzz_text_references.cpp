// References in dictionary definitions and other running text, against a tiny translation
// built in memory.
#include "fuzzsupport.h"

#include "data/biblemanager.h"
#include "data/references.h"

#include <QRegularExpression>

namespace {

// Builds the translation once per process and gives every run the same object. Books 1, 13, 19,
// 22, 43 and 62 each get chapters 1 to 3, and each chapter gets verses 1 to 20 with identical
// text, so 6 × 3 × 20 = 360 verses in all.
const BibleTranslation &translation()
{
    static const BibleTranslation built = [] {
        BibleTranslation t;
        // Book names come from BibleManager::getBookName for each number, so the names the finder
        // meets are the ones that function gives.
        for (int number : {1, 13, 19, 22, 43, 62}) {
            Book book {number, BibleManager::getBookName(number), {}};
            for (int c = 1; c <= 3; ++c) {
                Chapter chapter {c, {}};
                for (int v = 1; v <= 20; ++v)
                    chapter.verses.append(Verse {v, QStringLiteral("text")});
                book.chapters.append(chapter);
            }
            t.books.append(book);
        }
        return t;
    }();
    return built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    qsizetype end = 0;
    for (const References::FoundReference &found :
         References::findReferences(text, translation())) {
        // References must come in text order, must not overlap, and must stay inside the text; end
        // is where the previous one stopped, starting at 0. For example, a match at 5+7 moves end
        // to 12, so a next match starting at 10 fails.
        FUZZ_CHECK(found.start >= end && found.length > 0
                       && found.start + found.length <= text.size(),
                   "reference at %lld+%lld overlaps or leaves the text", qlonglong(found.start),
                   qlonglong(found.length));
        end = found.start + found.length;
        // The chapter must be at least 1, but a verse of 0 is accepted.
        FUZZ_CHECK(found.bookNumber >= 1 && found.bookNumber <= 66 && found.chapter >= 1
                       && found.verse >= 0,
                   "numbers out of range for %s", qPrintable(found.target));
        // The target is itself one whole reference to the same place.
        const QList<References::FoundReference> again =
            References::findReferences(found.target, translation());
        // Parsing the target alone must find exactly one reference that spans the whole target and
        // carries the same target again.
        FUZZ_CHECK(again.size() == 1 && again.first().length == found.target.size()
                       && again.first().target == found.target,
                   "target %s does not read back", qPrintable(found.target));
    }

    // Linking keeps every character of the text; marked with noncharacters, the links come
    // off again.
    if (text.contains(QRegularExpression(QStringLiteral("[\\x{FDD0}-\\x{FDD2}]"))))
        return 0;
    // The template wraps each link as U+FDD0, %1, U+FDD1, %2, U+FDD2. Inputs already holding any
    // of these three characters returned above, so every one of them in the result comes from
    // linking.
    QString linked = References::linkFoundReferences(
        text, &translation(), u"\uFDD0%1\uFDD1%2\uFDD2", References::Markup::SkipTags);
    // Drops each U+FDD0 together with everything up to its U+FDD1, which removes the %1 part. The
    // next line drops the closing marks, so only the %2 part of each link remains.
    linked.remove(QRegularExpression(QStringLiteral("\\x{FDD0}[^\\x{FDD1}]*\\x{FDD1}")));
    linked.remove(QChar(0xFDD2));
    // Blanks inside a link become no-break ones.
    static const QRegularExpression blank(QStringLiteral("[\\s\\x{00A0}]"));
    // Both sides turn every whitespace character and U+00A0 into a plain space before comparing. A
    // blank that became a no-break space inside a link therefore still matches the original.
    FUZZ_CHECK(QString(linked).replace(blank, QStringLiteral(" "))
                   == QString(text).replace(blank, QStringLiteral(" ")),
               "linking changed the text outside the links");
    return 0;
}
