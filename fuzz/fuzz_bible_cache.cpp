// Parsed-translation cache entries from outside (a damaged or hand-made cache file): decoded
// against the stamp the entry itself claims, so that the records behind the header are reached.
#include "fuzzsupport.h"

#include "data/biblecache.h"
#include "data/biblemanager.h"

#include <cstring>

// Runs once before any input, silencing Qt's messages and setting up the application object from
// the program's own path.
extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy in its own buffer: the texts must point inside it and nowhere else.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    BibleFileStamp stamp;
    // Inputs too short for a header keep a zero size in the stamp and are still handed to decode.
    stamp.size = 0;
    if (bytes.size() >= 64) {
        qint64 xmlSize = 0, modified = 0;
        quint32 pathUnits = 0;
        // The stamp is copied from fixed header positions of the input, so a hand-made entry can
        // claim a stamp that matches itself and get past the header check into the records.
        std::memcpy(&xmlSize, bytes.constData() + 16, 8);
        std::memcpy(&modified, bytes.constData() + 24, 8);
        std::memcpy(&pathUnits, bytes.constData() + 32, 4);
        stamp.size = xmlSize;
        stamp.modifiedMs = modified;
        // The path is counted in two-byte units and must fit in the bytes after the 64-byte
        // header. For example, a 100-byte input leaves 36 bytes, so at most 18 units are taken; a
        // larger count leaves the path empty.
        if (pathUnits <= quint32(bytes.size() - 64) / 2)
            stamp.absolutePath = QString(reinterpret_cast<const QChar *>(bytes.constData() + 64),
                                         qsizetype(pathUnits));
    }

    QList<Book> books;
    // A rejected entry is a normal outcome, so nothing is checked and the run ends.
    if (!BibleCache::decode(bytes.constData(), bytes.size(), stamp, books))
        return 0;

    // The bounds of the input buffer, as QChar pointers, for checking that every decoded text lies
    // wholly inside it.
    const auto *begin = reinterpret_cast<const QChar *>(bytes.constData());
    const auto *end = reinterpret_cast<const QChar *>(bytes.constData() + bytes.size());
    qint64 verses = 0;
    for (const Book &book : std::as_const(books)) {
        // A decoded book's name must be the canonical name for its number, whatever name text the
        // entry holds.
        FUZZ_CHECK(book.name == BibleManager::getBookName(book.number), "book %d named %s",
                   book.number, qPrintable(book.name));
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                ++verses;
                FUZZ_CHECK(verse.text.isEmpty()
                               || (verse.text.constData() >= begin
                                   && verse.text.constData() + verse.text.size() <= end),
                           "a verse text points outside the entry");
                // A heading needs an offset that is not negative, and its text, if any, must also
                // lie inside the buffer.
                for (const Heading &heading : verse.headings)
                    FUZZ_CHECK(
                        heading.at >= 0
                            && (heading.text.isEmpty()
                                || (heading.text.constData() >= begin
                                    && heading.text.constData() + heading.text.size() <= end)),
                        "a heading points outside the entry");
            }
        }
    }
    // Each verse must account for at least 12 bytes of the entry. For example, a 120-byte entry
    // may decode to at most 10 verses. The count is 64-bit, so the product cannot overflow.
    FUZZ_CHECK(verses * 12 <= bytes.size(), "more verses than the entry can hold");

    // What decodes encodes back to an entry that decodes to the same tree.
    BibleTranslation translation;
    // The decoded books are encoded again with the same stamp, so the stamp check on the second
    // decode has to pass.
    translation.books = books;
    const QByteArray again = BibleCache::encode(stamp, translation);
    QList<Book> reread;
    FUZZ_CHECK(BibleCache::decode(again.constData(), again.size(), stamp, reread),
               "a re-encoded entry does not decode");
    FUZZ_CHECK(reread.size() == books.size(), "the round trip changed the book count");
    // Books, chapters, verses and headings are compared by position, so the round trip must also
    // keep their order.
    for (qsizetype i = 0; i < books.size(); ++i) {
        FUZZ_CHECK(reread[i].chapters.size() == books[i].chapters.size(),
                   "the round trip changed book %lld", qint64(i));
        for (qsizetype c = 0; c < books[i].chapters.size(); ++c) {
            const QList<Verse> &x = books[i].chapters[c].verses;
            const QList<Verse> &y = reread[i].chapters[c].verses;
            FUZZ_CHECK(x.size() == y.size(), "the round trip changed a chapter");
            for (qsizetype v = 0; v < x.size(); ++v) {
                FUZZ_CHECK(x[v].number == y[v].number && x[v].text == y[v].text
                               && x[v].headings.size() == y[v].headings.size(),
                           "the round trip changed a verse");
                for (qsizetype h = 0; h < x[v].headings.size(); ++h)
                    FUZZ_CHECK(x[v].headings[h].kind == y[v].headings[h].kind
                                   && x[v].headings[h].at == y[v].headings[h].at
                                   && x[v].headings[h].text == y[v].headings[h].text,
                               "the round trip changed a heading");
            }
        }
    }
    return 0;
}
