// Parsed-dictionary cache entries from outside (a damaged or hand-made cache file): decoded
// against the stamp the entry itself claims, so that the records behind the header are reached.
#include "fuzzsupport.h"

#include "data/dictionarycache.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureApplication((*argv)[0]);
    return 0;
}

namespace {

// An empty text passes wherever it points; any other text must have all of its characters inside
// [begin, end).
bool pointsInside(const QString &text, const QChar *begin, const QChar *end)
{
    return text.isEmpty() || (text.constData() >= begin && text.constData() + text.size() <= end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy in its own buffer: the texts must point inside it and nowhere else.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CacheFileStamp stamp;
    // Inputs shorter than the header keep a zero size in the stamp and are still decoded.
    stamp.size = 0;
    if (bytes.size() >= CacheFile::kHeaderBytes) {
        quint32 pathUnits = 0;
        // The stamp is taken from the entry's own header, so a hand-made entry can get past the
        // stamp check and reach the records behind it.
        std::memcpy(&stamp.size, bytes.constData() + 16, 8);
        std::memcpy(&stamp.modifiedMs, bytes.constData() + 24, 8);
        std::memcpy(&pathUnits, bytes.constData() + 32, 4);
        // Path units are two bytes each and must fit after the header. If they do not, the path
        // stays empty.
        if (pathUnits <= quint32(bytes.size() - CacheFile::kHeaderBytes) / 2)
            stamp.absolutePath = QString(
                reinterpret_cast<const QChar *>(bytes.constData() + CacheFile::kHeaderBytes),
                qsizetype(pathUnits));
    }

    QMap<QString, DictionaryItem> entries;
    QHash<QString, QString> aliases;
    // A rejected entry ends the run without further checks.
    if (!DictionaryCache::decode(bytes.constData(), bytes.size(), stamp, entries, aliases))
        return 0;

    const auto *begin = reinterpret_cast<const QChar *>(bytes.constData());
    const auto *end = reinterpret_cast<const QChar *>(bytes.constData() + bytes.size());
    // Keys, titles and descriptions must all lie inside the input buffer.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        FUZZ_CHECK(pointsInside(it.key(), begin, end) && pointsInside(it->title, begin, end)
                       && pointsInside(it->description, begin, end),
                   "an entry points outside the cache entry");
    // An alias must name a key that the decoded entries really hold.
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        FUZZ_CHECK(entries.contains(it.value()), "alias %s leads to no entry",
                   qPrintable(it.key()));

    // What decodes encodes back to an entry that decodes to the same dictionary.
    Dictionary dictionary;
    // The decoded data is encoded again under the same stamp, so the second decode must accept it.
    dictionary.entries = entries;
    dictionary.aliases = aliases;
    const QByteArray again = DictionaryCache::encode(stamp, dictionary);
    QMap<QString, DictionaryItem> rereadEntries;
    QHash<QString, QString> rereadAliases;
    FUZZ_CHECK(DictionaryCache::decode(again.constData(), again.size(), stamp, rereadEntries,
                                       rereadAliases),
               "a re-encoded entry does not decode");
    // QMap keys come out sorted, so this comparison checks both the set of keys and their order.
    FUZZ_CHECK(rereadEntries.keys() == entries.keys(), "the round trip changed the keys");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        FUZZ_CHECK(rereadEntries.value(it.key()).title == it->title
                       && rereadEntries.value(it.key()).description == it->description,
                   "the round trip changed an entry");
    FUZZ_CHECK(rereadAliases == aliases, "the round trip changed the aliases");
    return 0;
}
