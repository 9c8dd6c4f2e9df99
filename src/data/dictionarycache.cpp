/*
 * Turns a parsed dictionary into the cache layout described in the header and reads it back from a
 * memory mapping. encode writes entry records, alias records and one UTF-16 text pool, each string
 * named by a Span of first unit and length. decode checks the header, the section sizes and every
 * span before building maps whose strings point straight into the mapped bytes. load hands the
 * mapping to the Dictionary as its storage so those strings stay valid, isCurrent looks at the
 * header alone, and save writes what encode produced.
 */
#include "data/dictionarycache.h"

#include <cstring>

namespace {

// Passed to the common header routines so that a cache file of another kind is rejected.
constexpr char kMagic[8] = {'V', 'R', 'N', 'D', 'I', 'C', 'T', 'S'};

using CacheFile::alignedTo8;
using CacheFile::kHeaderBytes;
using CacheFile::padTo8;

// Copied to and from the file byte for byte; pathUnits is set by writeHeaderStart, while encode
// fills the three counts after it.
struct Header
{
    char magic[8];
    quint32 version;
    quint32 byteOrder;
    qint64 xmlSize;
    qint64 xmlModifiedMs;
    quint32 pathUnits;
    quint32 entryCount;
    quint32 aliasCount;
    quint32 reserved1;
    quint64 textUnits;
    quint64 reserved2;
};
static_assert(sizeof(Header) == kHeaderBytes, "the header is written as it is in memory");

// A string as its first UTF-16 unit and its length inside the text section.
struct Span
{
    quint32 first;
    quint32 length;
};

struct EntryRecord
{
    Span key;
    Span title;
    Span description;
};
static_assert(sizeof(EntryRecord) == 24, "records are written as they are in memory");

struct AliasRecord
{
    Span alias;
    quint32 entry;
};
static_assert(sizeof(AliasRecord) == 12, "records are written as they are in memory");

struct Sections
{
    qint64 entries = 0;
    qint64 aliases = 0;
    qint64 text = 0;
    qint64 end = 0;
};

// Example: pathUnits 10 gives entries at 64 + 20 = 84, aligned to 88; 3 entries add 72 for aliases
// at 160; 2 aliases add 24 for text at 184; 100 text units end the file at 384.
Sections sectionsFor(const Header &header)
{
    // Counts are 32-bit (text 64-bit but checked against the file size first), so none of
    // these sums can overflow.
    Sections s;
    s.entries = alignedTo8(kHeaderBytes + qint64(header.pathUnits) * 2);
    s.aliases = alignedTo8(s.entries + qint64(header.entryCount) * qint64(sizeof(EntryRecord)));
    s.text = alignedTo8(s.aliases + qint64(header.aliasCount) * qint64(sizeof(AliasRecord)));
    s.end = s.text + qint64(header.textUnits) * 2;
    return s;
}

// memcpy reads the record without assuming anything about how the mapped bytes are aligned for the
// struct.
template<typename Record> Record recordAt(const char *data, qint64 sectionStart, quint32 index)
{
    Record record;
    std::memcpy(&record, data + sectionStart + qint64(index) * qint64(sizeof record),
                sizeof record);
    return record;
}

// Collects the strings of an entry in one UTF-16 run.
struct TextWriter
{
    QByteArray text;
    qint64 units = 0;
    bool tooLarge = false;

    // A span starts at the units already written, so spans follow one another in the pool; once
    // the total passes 2^31 - 1 the quint32 offsets can no longer be trusted and encode gives up.
    Span add(const QString &value)
    {
        const Span span {quint32(units), quint32(value.size())};
        text.append(reinterpret_cast<const char *>(value.constData()), value.size() * 2);
        units += value.size();
        if (units > 0x7fffffff)
            tooLarge = true;
        return span;
    }
};

} // namespace

QString DictionaryCache::defaultFolder()
{
    return CacheFile::defaultFolder(QStringLiteral("dictionaries"));
}

QString DictionaryCache::filePathFor(const QString &folder, const QString &xmlPath)
{
    return CacheFile::filePathFor(folder, QStringLiteral("dictionary-"), xmlPath);
}

// Counts and the path length must fit the 32-bit header fields; an empty result means no cache is
// written.
QByteArray DictionaryCache::encode(const CacheFileStamp &stamp, const Dictionary &dictionary)
{
    constexpr qint64 limit = 0x7fffffff;
    if (dictionary.entries.size() > limit || dictionary.aliases.size() > limit
        || stamp.absolutePath.size() > limit)
        return {};

    TextWriter text;
    QByteArray entryRecords;
    QHash<QString, quint32> indexOfKey;
    indexOfKey.reserve(dictionary.entries.size());
    quint32 index = 0;
    // QMap iterates in key order, so the records come out sorted, which decode requires.
    for (auto it = dictionary.entries.cbegin(); it != dictionary.entries.cend(); ++it) {
        const EntryRecord record {text.add(it.key()), text.add(it->title),
                                  text.add(it->description)};
        entryRecords.append(reinterpret_cast<const char *>(&record), sizeof record);
        // The record's position becomes the index that alias records refer to.
        indexOfKey.insert(it.key(), index++);
    }
    QByteArray aliasRecords;
    for (auto it = dictionary.aliases.cbegin(); it != dictionary.aliases.cend(); ++it) {
        const auto entry = indexOfKey.constFind(it.value());
        // An alias always names an entry; one that does not could never answer anyway.
        if (entry == indexOfKey.cend())
            continue;
        const AliasRecord record {text.add(it.key()), entry.value()};
        aliasRecords.append(reinterpret_cast<const char *>(&record), sizeof record);
    }
    // Beyond what 32-bit records can address the file is simply parsed each time.
    if (text.tooLarge)
        return {};

    Header header {};
    CacheFile::writeHeaderStart(reinterpret_cast<char *>(&header), kMagic, kFormatVersion, stamp);
    header.entryCount = quint32(dictionary.entries.size());
    // Counted from the records written, because aliases naming no entry were skipped.
    header.aliasCount = quint32(aliasRecords.size() / qsizetype(sizeof(AliasRecord)));
    header.textUnits = quint64(text.units);

    QByteArray out;
    // sectionsFor gives the exact final size, so the buffer never grows while appending.
    out.reserve(sectionsFor(header).end);
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(stamp.absolutePath.utf16()),
               stamp.absolutePath.size() * 2);
    padTo8(out);
    out.append(entryRecords);
    padTo8(out);
    out.append(aliasRecords);
    padTo8(out);
    out.append(text.text);
    return out;
}

bool DictionaryCache::decode(const char *data, qint64 size, const CacheFileStamp &stamp,
                             QMap<QString, DictionaryItem> &entries,
                             QHash<QString, QString> &aliases)
{
    // The text section is read in place as QChar, so the mapping must be aligned for it.
    if (quintptr(data) % alignof(QChar) != 0
        || !CacheFile::headerStartMatches(data, size, kMagic, kFormatVersion, stamp))
        return false;
    Header header;
    std::memcpy(&header, data, sizeof header);
    // Checked first so that textUnits * 2 in sectionsFor cannot overflow.
    if (header.textUnits > quint64(size))
        return false;
    const Sections at = sectionsFor(header);
    // The file must end exactly at the text section's end; any extra or missing bytes count as
    // damage.
    if (at.end != size)
        return false;

    // Every record is checked before anything is built.
    const auto inText = [&header](const Span &span) {
        // Summed in 64 bits so that first + length cannot wrap around and pass.
        return quint64(span.first) + span.length <= header.textUnits;
    };
    for (quint32 i = 0; i < header.entryCount; ++i) {
        const auto record = recordAt<EntryRecord>(data, at.entries, i);
        if (!inText(record.key) || !inText(record.title) || !inText(record.description))
            return false;
    }
    for (quint32 i = 0; i < header.aliasCount; ++i) {
        const auto record = recordAt<AliasRecord>(data, at.aliases, i);
        if (!inText(record.alias) || record.entry >= header.entryCount)
            return false;
    }

    const auto *text = reinterpret_cast<const QChar *>(data + at.text);
    // An empty text reads back as the null string the parser gives it.
    const auto stringOf = [text](const Span &span) {
        return span.length == 0 ? QString()
                                : QString::fromRawData(text + span.first, qsizetype(span.length));
    };
    QMap<QString, DictionaryItem> readEntries;
    QList<QString> keys;
    keys.reserve(header.entryCount);
    for (quint32 i = 0; i < header.entryCount; ++i) {
        const auto record = recordAt<EntryRecord>(data, at.entries, i);
        const QString key = stringOf(record.key);
        // Keys were written in map order; anything else is damage.
        if (!keys.isEmpty() && !(keys.last() < key))
            return false;
        // Keys arrive sorted, so each insert goes at the end, with cend as the hint.
        readEntries.insert(readEntries.cend(), key,
                           DictionaryItem {stringOf(record.title), stringOf(record.description)});
        keys.append(key);
    }
    QHash<QString, QString> readAliases;
    readAliases.reserve(header.aliasCount);
    for (quint32 i = 0; i < header.aliasCount; ++i) {
        const auto record = recordAt<AliasRecord>(data, at.aliases, i);
        // keys.at cannot go out of range: every entry index was checked against entryCount above.
        readAliases.insert(stringOf(record.alias), keys.at(record.entry));
    }
    // The outputs are replaced only after everything has been read, so on failure the caller's
    // maps stay as they were.
    entries = std::move(readEntries);
    aliases = std::move(readAliases);
    return true;
}

bool DictionaryCache::isCurrent(const QString &folder, const CacheFileStamp &stamp)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    const std::shared_ptr<MappedCacheFile> mapped =
        CacheFile::map(filePathFor(folder, stamp.absolutePath), kHeaderBytes);
    return mapped
        && CacheFile::headerStartMatches(mapped->data, mapped->size, kMagic, kFormatVersion, stamp);
}

bool DictionaryCache::load(const QString &folder, const CacheFileStamp &stamp,
                           Dictionary &dictionary)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    std::shared_ptr<MappedCacheFile> mapped =
        CacheFile::map(filePathFor(folder, stamp.absolutePath), kHeaderBytes);
    QMap<QString, DictionaryItem> entries;
    QHash<QString, QString> aliases;
    if (!mapped || !decode(mapped->data, mapped->size, stamp, entries, aliases))
        return false;
    dictionary.entries = std::move(entries);
    dictionary.aliases = std::move(aliases);
    // The mapping must live as long as the entries and aliases, whose strings point into it.
    dictionary.storage = std::move(mapped);
    return true;
}

bool DictionaryCache::save(const QString &folder, const CacheFileStamp &stamp,
                           const Dictionary &dictionary)
{
    if (folder.isEmpty() || !stamp.isValid())
        return false;
    return CacheFile::save(filePathFor(folder, stamp.absolutePath), encode(stamp, dictionary));
}
