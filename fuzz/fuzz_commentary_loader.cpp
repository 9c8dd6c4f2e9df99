// Commentary XML from outside: parsed from memory, and loaded through a store from a file.
#include "fuzzsupport.h"

#include "data/commentarymanager.h"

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

    Commentary parsed;
    // The memory parse reports nothing back, so only the shape of what it filled in is checked.
    CommentaryManager::parseEntries(bytes, parsed);
    int counted = 0;
    for (auto it = parsed.chapters.cbegin(); it != parsed.chapters.cend(); ++it) {
        // Each chapter maps to a first index and a count into the entry list. For example, 3+2
        // covers entries 3 and 4, so the list needs at least 5 entries.
        FUZZ_CHECK(it->first >= 0 && it->second > 0
                       && it->first + it->second <= parsed.entries.size(),
                   "chapter range %d+%d outside %lld entries", it->first, it->second,
                   qint64(parsed.entries.size()));
        counted += it->second;
    }
    // The chapter counts must add up to exactly the number of entries.
    FUZZ_CHECK(counted == parsed.entries.size(), "chapters hold %d of %lld entries", counted,
               qint64(parsed.entries.size()));
    for (const CommentaryEntry &entry : parsed.entries) {
        FUZZ_CHECK(entry.book >= 1 && entry.book <= 66 && entry.chapter >= 0 && entry.verse >= 0
                       && entry.lastVerse >= entry.verse && !entry.html.isEmpty(),
                   "entry %d %d:%d-%d kept", entry.book, entry.chapter, entry.verse,
                   entry.lastVerse);
        // The lookup may return a different entry from this one, but its verse range must cover
        // this verse.
        const CommentaryEntry *found = parsed.entryFor(entry.book, entry.chapter, entry.verse);
        FUZZ_CHECK(found && found->verse <= entry.verse && entry.verse <= found->lastVerse,
                   "no entry found for %d %d:%d", entry.book, entry.chapter, entry.verse);
    }

    // The file path must give exactly what the memory path gives.
    const QString dir = fuzz::workDir();
    // The folder is emptied first, so the scan below registers this input alone and exactly one
    // name is expected.
    fuzz::clearFolder(dir);
    fuzz::writeFile(dir + QStringLiteral("/fuzzcommentary.xml"), data, size);
    CommentaryManager store;
    store.scanCommentaries(dir);
    const QStringList names = store.getCommentaryNames();
    FUZZ_CHECK(names.size() == 1, "%lld commentaries registered", qint64(names.size()));
    const Commentary *commentary = store.getCommentary(names.first());
    FUZZ_CHECK(commentary && commentary->loaded, "the commentary file was not loaded");
    // Only the entry counts of the two paths are compared.
    FUZZ_CHECK(commentary->entries.size() == parsed.entries.size(),
               "file gave %lld entries, memory %lld", qint64(commentary->entries.size()),
               qint64(parsed.entries.size()));
    return 0;
}
