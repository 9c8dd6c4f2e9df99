// Reference text typed by users or written by the AI, for navigation.
#include "fuzzsupport.h"

#include "data/biblemanager.h"
#include "data/references.h"

namespace {

// A translation with names of its own for a few books.
const BibleTranslation &spanish()
{
    // Built once, on the first call, by an immediately invoked lambda; later calls return the same
    // static object.
    static const BibleTranslation built = [] {
        BibleTranslation t;
        // The names include a non-ASCII letter, and a pair, "Juan" and "1 Juan", where one name is
        // the tail of the other.
        t.books.append(
            Book {1, QStringLiteral("Genesis"), {}, QString::fromUtf8("G\xc3\xa9nesis")});
        t.books.append(Book {43, QStringLiteral("John"), {}, QStringLiteral("Juan")});
        t.books.append(Book {62, QStringLiteral("1 John"), {}, QStringLiteral("1 Juan")});
        return t;
    }();
    return built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Default-constructed and static, so one manager serves every input.
    static const BibleManager store {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const BibleManager::ReferenceComponents result = store.parseReference(text);
    // There are three outcomes: a valid result, a result with no book read, and a book read
    // without a valid result.
    if (result.isValid) {
        FUZZ_CHECK(result.bookNumber >= 1 && result.bookNumber <= 66, "book number %d",
                   result.bookNumber);
        // A valid result's book must be the standard name for its number, not the text as typed.
        FUZZ_CHECK(result.book == BibleManager::getBookName(result.bookNumber),
                   "book %s for number %d", qPrintable(result.book), result.bookNumber);
        FUZZ_CHECK(result.chapter >= 0 && result.verseStart >= 0 && result.verseEnd >= 0,
                   "negative numbers from digits only");
    } else if (result.book.isEmpty()) {
        // When no book was read, every number stays at the default of -1.
        FUZZ_CHECK(result.chapter == -1 && result.verseStart == -1 && result.verseEnd == -1
                       && result.bookNumber == -1,
                   "a text that does not match must give the defaults");
    } else {
        // A book that was read but not accepted must not carry a book number.
        FUZZ_CHECK(result.bookNumber == -1, "invalid result with book number %d",
                   result.bookNumber);
    }

    // Surrounding white space never changes the result.
    const BibleManager::ReferenceComponents padded =
        store.parseReference(QStringLiteral(" \t") + text + QStringLiteral("\n "));
    // All six fields must match, not only validity.
    FUZZ_CHECK(padded.isValid == result.isValid && padded.book == result.book
                   && padded.chapter == result.chapter && padded.verseStart == result.verseStart
                   && padded.verseEnd == result.verseEnd && padded.bookNumber == result.bookNumber,
               "padding changed the result for %s", qPrintable(text));

    // The one parser: whatever it reads, written out again, reads back the same, in English
    // and in a translation's own names.
    for (const BibleTranslation *translation :
         {static_cast<const BibleTranslation *>(nullptr), &spanish()}) {
        // Text the parser rejects is skipped; only what it accepts must survive a write and a
        // second parse.
        const References::Reference parsed = References::parse(text, translation);
        if (!parsed.isValid())
            continue;
        FUZZ_CHECK(parsed.book >= 1 && parsed.book <= 66 && parsed.chapter >= 0 && parsed.verse >= 0
                       && parsed.lastVerse >= 0,
                   "numbers out of range for %s", qPrintable(text));
        // The reference is written with the same translation it was parsed with, so the book names
        // match on the second parse.
        const QString written = References::referenceText(parsed, translation);
        const References::Reference again = References::parse(written, translation);
        FUZZ_CHECK(again.book == parsed.book && again.chapter == parsed.chapter
                       && again.verse == parsed.verse && again.lastVerse == parsed.lastVerse,
                   "%s written as %s does not read back", qPrintable(text), qPrintable(written));
    }
    return 0;
}
