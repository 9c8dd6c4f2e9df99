// The NCX contents list of an EPUB from outside.
#include "fuzzsupport.h"

#include "library/documentrules.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<DocumentRules::TocEntry> entries = DocumentRules::parseNcx(bytes);

    FUZZ_CHECK(entries.size() <= bytes.count("navLabel"), "%lld entries from %lld labels",
               qint64(entries.size()), qint64(bytes.count("navLabel")));
    for (const DocumentRules::TocEntry &entry : entries)
        FUZZ_CHECK(entry.fragment.isNull()
                       || (!entry.fragment.isEmpty() && !entry.fragment.contains(QLatin1Char('#'))),
                   "fragment [%s]", qPrintable(entry.fragment));

    // A cut-off file keeps what came before the cut; only the last entry may still miss
    // its target.
    if (size > 1) {
        const qsizetype cut = qsizetype(size) * data[0] / 256;
        const QList<DocumentRules::TocEntry> part = DocumentRules::parseNcx(bytes.left(cut));
        FUZZ_CHECK(part.size() <= entries.size(), "the cut file has more entries");
        for (qsizetype i = 0; i < part.size(); ++i) {
            FUZZ_CHECK(part.at(i).label == entries.at(i).label, "label %lld differs", qint64(i));
            FUZZ_CHECK(i + 1 == part.size() || part.at(i).fragment == entries.at(i).fragment,
                       "target %lld differs", qint64(i));
        }
    }
    return 0;
}
