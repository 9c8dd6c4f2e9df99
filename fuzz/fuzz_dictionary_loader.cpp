// Dictionary XML from outside: parsed from memory, and loaded through a store from a file.
#include "fuzzsupport.h"

#include "data/dictionarymanager.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureApplication((*argv)[0]);
    fuzz::workDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QMap<QString, DictionaryItem> entries;
    // An empty result means success. Entries are checked below in either case, since a failed
    // parse may still have kept some.
    const QString error = DictionaryManager::parseEntries(bytes, entries);
    FUZZ_CHECK(error.isEmpty() || error.startsWith(QLatin1String("Dictionary XML Error: ")),
               "unexpected error text: %s", qPrintable(error));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        FUZZ_CHECK(!it->title.isEmpty(), "an entry without a title was kept");
        // Keys are lowercased titles, so two titles that differ only in case end up under one key.
        FUZZ_CHECK(it.key() == it->title.toLower(), "key %s for title %s", qPrintable(it.key()),
                   qPrintable(it->title));
        FUZZ_CHECK(it->description == it->description.trimmed(), "description not trimmed");
    }

    // The file path must give exactly what the memory path gives.
    const QString dir = fuzz::workDir();
    // The folder is emptied first, so the scan below finds only this input.
    fuzz::clearFolder(dir);
    fuzz::writeFile(dir + QStringLiteral("/fuzzdict.xml"), data, size);
    DictionaryManager store;
    store.scanDictionaries(dir);
    // The dictionary is looked up by the file's base name.
    const Dictionary *dictionary = store.getDictionary(QStringLiteral("fuzzdict"));
    FUZZ_CHECK(dictionary && dictionary->loaded, "the dictionary file was not loaded");
    FUZZ_CHECK(dictionary->entries.size() == entries.size(), "file gave %lld entries, memory %lld",
               qint64(dictionary->entries.size()), qint64(entries.size()));
    int lookups = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // For each memory entry, the stored entry under the same key must match in title and
        // description.
        const DictionaryItem stored = dictionary->entries.value(it.key());
        FUZZ_CHECK(stored.title == it->title && stored.description == it->description,
                   "entry %s differs between file and memory", qPrintable(it.key()));
        // Only the first eight entries in key order go through lookup, which keeps each run short.
        // Each lookup by title must give back the stored description.
        if (lookups++ < 8)
            FUZZ_CHECK(store.lookup(it->title) == it->description, "lookup of %s failed",
                       qPrintable(it->title));
    }
    return 0;
}
