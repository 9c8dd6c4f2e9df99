#include "data/biblecache.h"

#include "data/atomicfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace {

constexpr char kMagic[8] = {'V', 'R', 'N', 'B', 'I', 'B', 'L', 'E'};
constexpr quint32 kByteOrderMark = 0x01020304;
constexpr qint64 kHeaderBytes = 64;
constexpr qint64 kRecordBytes = 3 * sizeof(qint32);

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
    quint64 textUnits;
    quint64 reserved;
};
static_assert(sizeof(Header) == kHeaderBytes, "the header is written as it is in memory");

struct Record
{
    qint32 number;
    quint32 first;
    quint32 count;
};
static_assert(sizeof(Record) == kRecordBytes, "records are written as they are in memory");

qint64 alignedTo8(qint64 bytes)
{
    return (bytes + 7) & ~qint64(7);
}

// Where each section starts; all from the header's counts, none read from the file.
struct Sections
{
    qint64 path = 0;
    qint64 books = 0;
    qint64 chapters = 0;
    qint64 verses = 0;
    qint64 text = 0;
    qint64 end = 0;
};

Sections sectionsFor(const Header &header)
{
    // Counts are 32-bit (text 64-bit but checked against the file size first), so none of
    // these sums can overflow.
    Sections s;
    s.path = kHeaderBytes;
    s.books = alignedTo8(s.path + qint64(header.pathUnits) * 2);
    s.chapters = alignedTo8(s.books + qint64(header.bookCount) * kRecordBytes);
    s.verses = alignedTo8(s.chapters + qint64(header.chapterCount) * kRecordBytes);
    s.text = alignedTo8(s.verses + qint64(header.verseCount) * kRecordBytes);
    s.end = s.text + qint64(header.textUnits) * 2;
    return s;
}

Record recordAt(const char *data, qint64 sectionStart, quint32 index)
{
    Record record;
    std::memcpy(&record, data + sectionStart + qint64(index) * kRecordBytes, sizeof record);
    return record;
}

void appendRecord(QByteArray &out, qint32 number, qint64 first, qsizetype count)
{
    const Record record {number, quint32(first), quint32(count)};
    out.append(reinterpret_cast<const char *>(&record), sizeof record);
}

void padTo8(QByteArray &out)
{
    out.append(int(alignedTo8(out.size()) - out.size()), '\0');
}

// Keeps the mapped cache file open and mapped for as long as any translation uses it.
struct MappedFile
{
    QFile file;
    uchar *data = nullptr;
};

} // namespace

BibleFileStamp BibleFileStamp::of(const QString &path)
{
    BibleFileStamp stamp;
    const QFileInfo info(path);
    stamp.absolutePath = info.absoluteFilePath();
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

QString BibleCache::defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/bibles");
}

QString BibleCache::filePathFor(const QString &folder, const QString &xmlPath)
{
    const QByteArray key = QCryptographicHash::hash(QFileInfo(xmlPath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1);
    return folder + QStringLiteral("/bible-") + QString::fromLatin1(key.toHex().left(32))
        + QStringLiteral(".cache");
}

QByteArray BibleCache::encode(const BibleFileStamp &stamp, const BibleTranslation &translation)
{
    Header header {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kFormatVersion;
    header.byteOrder = kByteOrderMark;
    header.xmlSize = stamp.size;
    header.xmlModifiedMs = stamp.modifiedMs;
    header.pathUnits = quint32(stamp.absolutePath.size());
    qint64 chapters = 0, verses = 0, textUnits = 0;
    for (const Book &book : translation.books) {
        chapters += book.chapters.size();
        for (const Chapter &chapter : book.chapters) {
            verses += chapter.verses.size();
            for (const Verse &verse : chapter.verses)
                textUnits += verse.text.size();
        }
    }
    // Beyond what 32-bit records can address the file is simply parsed each time.
    constexpr qint64 limit = 0x7fffffff;
    if (translation.books.size() > limit || chapters > limit || verses > limit
        || textUnits > limit || stamp.absolutePath.size() > limit)
        return {};
    header.bookCount = quint32(translation.books.size());
    header.chapterCount = quint32(chapters);
    header.verseCount = quint32(verses);
    header.textUnits = quint64(textUnits);

    QByteArray out;
    out.reserve(sectionsFor(header).end);
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(stamp.absolutePath.utf16()),
               stamp.absolutePath.size() * 2);
    padTo8(out);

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
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses)
                out.append(reinterpret_cast<const char *>(verse.text.constData()),
                           verse.text.size() * 2);
        }
    }
    return out;
}

bool BibleCache::decode(const char *data, qint64 size, const BibleFileStamp &stamp,
                        QList<Book> &books)
{
    if (!data || size < kHeaderBytes || quintptr(data) % alignof(QChar) != 0)
        return false;
    Header header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kFormatVersion
        || header.byteOrder != kByteOrderMark || header.xmlSize != stamp.size
        || header.xmlModifiedMs != stamp.modifiedMs
        || header.pathUnits != quint64(stamp.absolutePath.size())
        || header.textUnits > quint64(size))
        return false;
    const Sections at = sectionsFor(header);
    if (at.end != size)
        return false;
    if (std::memcmp(data + at.path, stamp.absolutePath.utf16(), qsizetype(header.pathUnits) * 2)
        != 0)
        return false;

    // Every record is checked before anything is built: books must own consecutive runs of
    // chapters, chapters of verses, and each text must lie inside the text section.
    quint64 next = 0;
    for (quint32 i = 0; i < header.bookCount; ++i) {
        const Record book = recordAt(data, at.books, i);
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
        if (quint64(verse.first) + verse.count > header.textUnits)
            return false;
    }

    const auto *text = reinterpret_cast<const QChar *>(data + at.text);
    QList<Book> result;
    result.reserve(header.bookCount);
    quint32 chapterIndex = 0, verseIndex = 0;
    for (quint32 b = 0; b < header.bookCount; ++b) {
        const Record bookRecord = recordAt(data, at.books, b);
        Book book {bookRecord.number, BibleManager::getBookName(bookRecord.number), {}};
        book.chapters.reserve(bookRecord.count);
        for (quint32 c = 0; c < bookRecord.count; ++c) {
            const Record chapterRecord = recordAt(data, at.chapters, chapterIndex++);
            Chapter chapter {chapterRecord.number, {}};
            chapter.verses.reserve(chapterRecord.count);
            for (quint32 v = 0; v < chapterRecord.count; ++v) {
                const Record verse = recordAt(data, at.verses, verseIndex++);
                // An empty verse reads back as the null string the parser gives it.
                chapter.verses.append(Verse {verse.number,
                                             verse.count == 0
                                                 ? QString()
                                                 : QString::fromRawData(text + verse.first,
                                                                        qsizetype(verse.count))});
            }
            book.chapters.append(std::move(chapter));
        }
        result.append(std::move(book));
    }
    books = std::move(result);
    return true;
}

bool BibleCache::load(const QString &folder, const BibleFileStamp &stamp,
                      BibleTranslation &translation)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    auto mapped = std::make_shared<MappedFile>();
    mapped->file.setFileName(filePathFor(folder, stamp.absolutePath));
    if (!mapped->file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = mapped->file.size();
    if (size < kHeaderBytes)
        return false;
    // Read-only; a newer entry is written beside it and renamed over it, which leaves this
    // mapping on the old file intact.
    mapped->data = mapped->file.map(0, size);
    if (!mapped->data)
        return false;
    // The mapping stays until the QFile object goes; the descriptor is not needed for it.
    mapped->file.close();
    QList<Book> books;
    if (!decode(reinterpret_cast<const char *>(mapped->data), size, stamp, books))
        return false;
    translation.books = std::move(books);
    translation.storage = std::move(mapped);
    return true;
}

bool BibleCache::save(const QString &folder, const BibleFileStamp &stamp,
                      const BibleTranslation &translation)
{
    if (folder.isEmpty() || !stamp.isValid() || !QDir().mkpath(folder))
        return false;
    const QByteArray bytes = encode(stamp, translation);
    return !bytes.isEmpty() && writeFileAtomically(filePathFor(folder, stamp.absolutePath), bytes);
}
