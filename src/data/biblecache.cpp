/*
 * Turns a parsed translation into one flat cache file and back. encode counts everything first,
 * then writes a 64-byte header, the source path, and record tables for books, chapters, verses,
 * headings and book names, each padded to 8 bytes. After the tables come all texts as raw UTF-16
 * and an optional word-tag block. decode derives every section's offset from the header alone,
 * checks the file size and every record, and only then builds books whose strings point into the
 * mapped bytes. load keeps that mapping alive in the translation.
 */
#include "data/biblecache.h"

#include "data/wordtags.h"

#include <cstring>

namespace {

constexpr char kMagic[8] = {'V', 'R', 'N', 'B', 'I', 'B', 'L', 'E'};

using CacheFile::alignedTo8;
using CacheFile::kHeaderBytes;
using CacheFile::padTo8;
constexpr qint64 kRecordBytes = 3 * sizeof(qint32);

// Copied byte for byte to and from the start of the file, so the field order and sizes are the
// format itself. CacheFile fills and checks the leading fields from the magic, version and stamp,
// and encode sets the counts.
struct Header
{
    char magic[8];
    quint32 version;
    quint32 byteOrder;
    qint64 xmlSize;
    qint64 xmlModifiedMs;
    quint32 pathUnits;
    quint32 bookCount;
    quint32 chapterCount;
    quint32 verseCount;
    // The UTF-16 units of every text together: verse texts, then heading texts, then book names.
    quint64 textUnits;
    quint32 headingCount;
    quint32 wordBlocks; // the word tags' block after the texts, in units of 8 bytes
};
static_assert(sizeof(Header) == kHeaderBytes, "the header is written as it is in memory");

// Shared by books, chapters and verses. first and count index the next level down (chapters,
// verses) or, for a verse, its text units.
struct Record
{
    qint32 number;
    quint32 first;
    quint32 count;
};
static_assert(sizeof(Record) == kRecordBytes, "records are written as they are in memory");

struct HeadingRecord
{
    // decode requires these indexes to never decrease, which is the order encode writes them in.
    quint32 verse; // index among all verses
    quint32 kind;
    quint32 at;
    quint32 first;
    quint32 count;
};
constexpr qint64 kHeadingRecordBytes = sizeof(HeadingRecord);
static_assert(kHeadingRecordBytes == 5 * sizeof(quint32), "written as it is in memory");

// A book's own name in the text section; count 0 when it has none.
struct NameRecord
{
    quint32 first;
    quint32 count;
};
constexpr qint64 kNameRecordBytes = sizeof(NameRecord);
static_assert(kNameRecordBytes == 2 * sizeof(quint32), "written as it is in memory");

// Where each section starts; all from the header's counts, none read from the file.
struct Sections
{
    qint64 path = 0;
    qint64 books = 0;
    qint64 chapters = 0;
    qint64 verses = 0;
    qint64 headings = 0;
    qint64 names = 0;
    qint64 text = 0;
    qint64 words = 0;
    qint64 end = 0;
};

// Example: a 10-unit path puts books at 64 + 20 = 84, aligned to 88. Three books then put chapters
// at 88 + 36 = 124, aligned to 128.
Sections sectionsFor(const Header &header)
{
    // Counts are 32-bit (text 64-bit but checked against the file size first), so none of
    // these sums can overflow.
    Sections s;
    s.path = kHeaderBytes;
    s.books = alignedTo8(s.path + qint64(header.pathUnits) * 2);
    s.chapters = alignedTo8(s.books + qint64(header.bookCount) * kRecordBytes);
    s.verses = alignedTo8(s.chapters + qint64(header.chapterCount) * kRecordBytes);
    s.headings = alignedTo8(s.verses + qint64(header.verseCount) * kRecordBytes);
    s.names = alignedTo8(s.headings + qint64(header.headingCount) * kHeadingRecordBytes);
    s.text = alignedTo8(s.names + qint64(header.bookCount) * kNameRecordBytes);
    s.words = alignedTo8(s.text + qint64(header.textUnits) * 2);
    // Without word tags the file ends right after the texts, with no padding. encode pads only
    // before a word block.
    s.end = header.wordBlocks ? s.words + qint64(header.wordBlocks) * 8
                              : s.text + qint64(header.textUnits) * 2;
    return s;
}

Record recordAt(const char *data, qint64 sectionStart, quint32 index)
{
    Record record;
    // memcpy reads the record without treating the mapped bytes as a Record object.
    std::memcpy(&record, data + sectionStart + qint64(index) * kRecordBytes, sizeof record);
    return record;
}

HeadingRecord headingAt(const char *data, qint64 sectionStart, quint32 index)
{
    HeadingRecord record;
    std::memcpy(&record, data + sectionStart + qint64(index) * kHeadingRecordBytes, sizeof record);
    return record;
}

void appendRecord(QByteArray &out, qint32 number, qint64 first, qsizetype count)
{
    // The narrowing to 32 bits holds because encode refuses totals above 0x7fffffff before writing
    // anything.
    const Record record {number, quint32(first), quint32(count)};
    out.append(reinterpret_cast<const char *>(&record), sizeof record);
}

} // namespace

QString BibleCache::defaultFolder()
{
    return CacheFile::defaultFolder(QStringLiteral("bibles"));
}

QString BibleCache::filePathFor(const QString &folder, const QString &xmlPath)
{
    return CacheFile::filePathFor(folder, QStringLiteral("bible-"), xmlPath);
}

QByteArray BibleCache::encode(const BibleFileStamp &stamp, const BibleTranslation &translation,
                              const QByteArray &words)
{
    Header header {};
    CacheFile::writeHeaderStart(reinterpret_cast<char *>(&header), kMagic, kFormatVersion, stamp);
    // The counting pass fills the header before any record is written, so sectionsFor can size the
    // output.
    qint64 chapters = 0, verses = 0, headings = 0, textUnits = 0;
    for (const Book &book : translation.books) {
        textUnits += book.shownName.size();
        chapters += book.chapters.size();
        for (const Chapter &chapter : book.chapters) {
            verses += chapter.verses.size();
            for (const Verse &verse : chapter.verses) {
                textUnits += verse.text.size();
                headings += verse.headings.size();
                for (const Heading &heading : verse.headings)
                    textUnits += heading.text.size();
            }
        }
    }
    // Beyond what 32-bit records can address the file is simply parsed each time.
    constexpr qint64 limit = 0x7fffffff;
    // wordBlocks counts whole 8-byte blocks, so a word block of another length gives an empty
    // result rather than a cache.
    if (translation.books.size() > limit || chapters > limit || verses > limit || headings > limit
        || textUnits > limit || stamp.absolutePath.size() > limit || words.size() % 8 != 0
        || words.size() / 8 > limit)
        return {};
    header.wordBlocks = quint32(words.size() / 8);
    header.bookCount = quint32(translation.books.size());
    header.chapterCount = quint32(chapters);
    header.verseCount = quint32(verses);
    header.textUnits = quint64(textUnits);
    header.headingCount = quint32(headings);

    QByteArray out;
    // sectionsFor gives the size the finished file should have, which decode later requires
    // exactly.
    out.reserve(sectionsFor(header).end);
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(stamp.absolutePath.utf16()),
               stamp.absolutePath.size() * 2);
    padTo8(out);

    // first is the running index into the next level. For example, books of 50 and 40 chapters get
    // first 0 and 50.
    qint64 first = 0;
    for (const Book &book : translation.books) {
        appendRecord(out, book.number, first, book.chapters.size());
        first += book.chapters.size();
    }
    padTo8(out);
    first = 0;
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            appendRecord(out, chapter.number, first, chapter.verses.size());
            first += chapter.verses.size();
        }
    }
    padTo8(out);
    // From here on, first counts text units and keeps counting through heading texts and names.
    // All texts therefore share one offset space in the order they are appended below.
    first = 0;
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                appendRecord(out, verse.number, first, verse.text.size());
                first += verse.text.size();
            }
        }
    }
    padTo8(out);
    // Heading texts follow all verse texts.
    quint32 verseIndex = 0;
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                for (const Heading &heading : verse.headings) {
                    // A negative position is stored as 0, so decode's cast back to int stays
                    // non-negative.
                    const HeadingRecord record {verseIndex, quint32(heading.kind),
                                                quint32(qMax(0, heading.at)), quint32(first),
                                                quint32(heading.text.size())};
                    out.append(reinterpret_cast<const char *>(&record), sizeof record);
                    first += heading.text.size();
                }
                // Counts every verse, with or without headings, matching decode's verse numbering.
                ++verseIndex;
            }
        }
    }
    padTo8(out);
    // Book names follow the heading texts.
    for (const Book &book : translation.books) {
        const NameRecord record {quint32(first), quint32(book.shownName.size())};
        out.append(reinterpret_cast<const char *>(&record), sizeof record);
        first += book.shownName.size();
    }
    padTo8(out);
    // Raw UTF-16 units in the machine's byte order, read back directly as QChar.
    const auto appendText = [&out](const QString &text) {
        out.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
    };
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses)
                appendText(verse.text);
        }
    }
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                for (const Heading &heading : verse.headings)
                    appendText(heading.text);
            }
        }
    }
    for (const Book &book : translation.books)
        appendText(book.shownName);
    if (!words.isEmpty()) {
        padTo8(out);
        out.append(words);
    }
    return out;
}

bool BibleCache::decode(const char *data, qint64 size, const BibleFileStamp &stamp,
                        QList<Book> &books, qint64 *wordsStart)
{
    // Texts are used in place as QChar, so the data must be 2-byte aligned. A different magic,
    // version or stamp ends decoding here.
    if (quintptr(data) % alignof(QChar) != 0
        || !CacheFile::headerStartMatches(data, size, kMagic, kFormatVersion, stamp))
        return false;
    Header header;
    std::memcpy(&header, data, sizeof header);
    // This bound comes before sectionsFor so that textUnits * 2 cannot overflow. A genuine count
    // can never exceed the file's byte count.
    if (header.textUnits > quint64(size))
        return false;
    const Sections at = sectionsFor(header);
    // The size must match exactly, so a truncated or extended file is refused and every record
    // read below lies inside the data.
    if (at.end != size)
        return false;

    // Every record is checked before anything is built: books must own consecutive runs of
    // chapters, chapters of verses, and each text must lie inside the text section.
    quint64 next = 0;
    for (quint32 i = 0; i < header.bookCount; ++i) {
        const Record book = recordAt(data, at.books, i);
        // next never exceeds chapterCount, so the subtraction cannot wrap. With 5 chapters, books
        // (0,3),(3,2) pass. (0,3),(2,3) fails on first, and (0,3),(3,4) fails on count.
        if (book.first != next || book.count > header.chapterCount - next)
            return false;
        next += book.count;
    }
    if (next != header.chapterCount)
        return false;
    next = 0;
    for (quint32 i = 0; i < header.chapterCount; ++i) {
        const Record chapter = recordAt(data, at.chapters, i);
        if (chapter.first != next || chapter.count > header.verseCount - next)
            return false;
        next += chapter.count;
    }
    if (next != header.verseCount)
        return false;
    for (quint32 i = 0; i < header.verseCount; ++i) {
        const Record verse = recordAt(data, at.verses, i);
        // Verse texts only have to lie inside the text section. The sum is taken in 64 bits so
        // first + count cannot wrap.
        if (quint64(verse.first) + verse.count > header.textUnits)
            return false;
    }
    quint32 previousVerse = 0;
    for (quint32 i = 0; i < header.headingCount; ++i) {
        const HeadingRecord heading = headingAt(data, at.headings, i);
        // Headings must be sorted by verse, because the build loop takes them in one forward pass.
        // at must fit an int, and kind must not pass Speaker.
        if (heading.verse >= header.verseCount || heading.verse < previousVerse
            || heading.kind > quint32(Heading::Kind::Speaker) || heading.at > 0x7fffffff
            || quint64(heading.first) + heading.count > header.textUnits)
            return false;
        previousVerse = heading.verse;
    }
    for (quint32 i = 0; i < header.bookCount; ++i) {
        NameRecord name;
        std::memcpy(&name, data + at.names + qint64(i) * kNameRecordBytes, sizeof name);
        if (quint64(name.first) + name.count > header.textUnits)
            return false;
    }

    // Points into the text section. Every first and count below was checked against textUnits.
    const auto *text = reinterpret_cast<const QChar *>(data + at.text);
    QList<Book> result;
    result.reserve(header.bookCount);
    quint32 chapterIndex = 0, verseIndex = 0, headingIndex = 0;
    // fromRawData strings do not own their bytes. They stay valid only while the data does, which
    // load ensures through translation.storage.
    const auto textAt = [text](quint32 first, quint32 count) {
        // An empty text reads back as the null string the parser gives it.
        return count == 0 ? QString() : QString::fromRawData(text + first, qsizetype(count));
    };
    for (quint32 b = 0; b < header.bookCount; ++b) {
        const Record bookRecord = recordAt(data, at.books, b);
        NameRecord name;
        std::memcpy(&name, data + at.names + qint64(b) * kNameRecordBytes, sizeof name);
        // The stored name comes from the number through BibleManager. The book's own name comes
        // from the file.
        Book book {bookRecord.number,
                   BibleManager::getBookName(bookRecord.number),
                   {},
                   textAt(name.first, name.count)};
        book.chapters.reserve(bookRecord.count);
        for (quint32 c = 0; c < bookRecord.count; ++c) {
            const Record chapterRecord = recordAt(data, at.chapters, chapterIndex++);
            Chapter chapter {chapterRecord.number, {}};
            chapter.verses.reserve(chapterRecord.count);
            for (quint32 v = 0; v < chapterRecord.count; ++v) {
                const Record verse = recordAt(data, at.verses, verseIndex);
                QList<Heading> headings;
                // headingIndex carries over between verses. The loop takes headings while they
                // belong to the current verse and stops at the first that does not.
                for (; headingIndex < header.headingCount; ++headingIndex) {
                    const HeadingRecord heading = headingAt(data, at.headings, headingIndex);
                    if (heading.verse != verseIndex)
                        break;
                    headings.append(Heading {Heading::Kind(heading.kind), int(heading.at),
                                             textAt(heading.first, heading.count)});
                }
                chapter.verses.append(
                    Verse {verse.number, textAt(verse.first, verse.count), std::move(headings)});
                ++verseIndex;
            }
            book.chapters.append(std::move(chapter));
        }
        result.append(std::move(book));
    }
    // books is assigned only here, so a rejected file leaves the caller's list untouched.
    books = std::move(result);
    if (wordsStart)
        *wordsStart = header.wordBlocks ? at.words : -1;
    return true;
}

bool BibleCache::isCurrent(const QString &folder, const BibleFileStamp &stamp)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    const std::shared_ptr<MappedCacheFile> mapped =
        CacheFile::map(filePathFor(folder, stamp.absolutePath), kHeaderBytes);
    // Only the header is compared with the stamp. A current file can still fail decode.
    return mapped
        && CacheFile::headerStartMatches(mapped->data, mapped->size, kMagic, kFormatVersion, stamp);
}

bool BibleCache::load(const QString &folder, const BibleFileStamp &stamp,
                      BibleTranslation &translation)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    std::shared_ptr<MappedCacheFile> mapped =
        CacheFile::map(filePathFor(folder, stamp.absolutePath), kHeaderBytes);
    QList<Book> books;
    qint64 wordsStart = -1;
    // On any failure, translation is left as it was.
    if (!mapped || !decode(mapped->data, mapped->size, stamp, books, &wordsStart))
        return false;
    std::shared_ptr<const WordTags> words;
    if (wordsStart >= 0) {
        // The word tags get the remaining bytes, the mapping and the decoded books.
        words = WordTags::fromBlock(mapped->data + wordsStart, mapped->size - wordsStart, mapped,
                                    books);
        if (!words)
            return false; // a damaged entry is parsed again
    }
    translation.books = std::move(books);
    translation.words = std::move(words);
    // The mapping must live as long as the books, whose texts point into it.
    translation.storage = std::move(mapped);
    return true;
}

bool BibleCache::save(const QString &folder, const BibleFileStamp &stamp,
                      const BibleTranslation &translation, const QByteArray &words)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    // The file name comes from the source path, as in isCurrent and load.
    return CacheFile::save(filePathFor(folder, stamp.absolutePath),
                           encode(stamp, translation, words));
}
