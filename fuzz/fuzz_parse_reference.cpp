// Reference text typed by users or written by the AI, for navigation.
#include "fuzzsupport.h"

#include "data/biblemanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const BibleManager store {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const BibleManager::ReferenceComponents result = store.parseReference(text);
    if (result.isValid) {
        FUZZ_CHECK(result.bookNumber >= 1 && result.bookNumber <= 66, "book number %d",
                   result.bookNumber);
        FUZZ_CHECK(result.book == BibleManager::getBookName(result.bookNumber),
                   "book %s for number %d", qPrintable(result.book), result.bookNumber);
        FUZZ_CHECK(result.chapter >= 0 && result.verseStart >= 0 && result.verseEnd >= 0,
                   "negative numbers from digits only");
    } else if (result.book.isEmpty()) {
        FUZZ_CHECK(result.chapter == -1 && result.verseStart == -1 && result.verseEnd == -1
                       && result.bookNumber == -1,
                   "a text that does not match must give the defaults");
    } else {
        FUZZ_CHECK(result.bookNumber == -1, "invalid result with book number %d",
                   result.bookNumber);
    }

    // Surrounding white space never changes the result.
    const BibleManager::ReferenceComponents padded =
        store.parseReference(QStringLiteral(" \t") + text + QStringLiteral("\n "));
    FUZZ_CHECK(padded.isValid == result.isValid && padded.book == result.book
                   && padded.chapter == result.chapter && padded.verseStart == result.verseStart
                   && padded.verseEnd == result.verseEnd && padded.bookNumber == result.bookNumber,
               "padding changed the result for %s", qPrintable(text));
    return 0;
}
