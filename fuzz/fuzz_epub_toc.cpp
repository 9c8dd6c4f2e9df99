// The NCX contents list of an EPUB from outside.
#include "fuzzsupport.h"

#include "library/epubpackage.h"

namespace {

// A target inside the archive: a plain relative path, nothing that climbs or names a root.
bool isArchivePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
        for (const QChar c : segment) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString ncxPath = QStringLiteral("OEBPS/toc.ncx");
    const QList<EpubPackage::ContentsEntry> entries = EpubPackage::parseNcx(bytes, ncxPath);

    // Every entry needs its own label, so the parse can never give more entries than the raw bytes
    // contain occurrences of the text "navLabel".
    FUZZ_CHECK(entries.size() <= bytes.count("navLabel"), "%lld entries from %lld labels",
               qint64(entries.size()), qint64(bytes.count("navLabel")));
    FUZZ_CHECK(entries.size() <= EpubPackage::kMaxContentsEntries, "%lld entries",
               qint64(entries.size()));
    for (const EpubPackage::ContentsEntry &entry : entries) {
        FUZZ_CHECK(entry.depth >= 0, "depth %d", entry.depth);
        FUZZ_CHECK(entry.label.size() <= 300, "label of %lld characters",
                   qint64(entry.label.size()));
        // A target's path is only checked when the target is marked valid; an invalid target may
        // hold any path.
        if (entry.target.valid)
            FUZZ_CHECK(isArchivePath(entry.target.path), "target path [%s]",
                       qPrintable(entry.target.path));
        // A fragment may be absent (null) or hold text, but never be present and empty.
        FUZZ_CHECK(entry.target.fragment.isNull() || !entry.target.fragment.isEmpty(),
                   "empty fragment");
    }

    // A cut-off file keeps what came before the cut; only the last entry may still miss
    // its target.
    if (size > 1) {
        // The first byte picks the cut point: for a 1000-byte input with data[0] = 128 the cut is
        // 1000 * 128 / 256 = 500. Since data[0] is at most 255, the cut always falls short of the
        // whole input.
        const qsizetype cut = qsizetype(size) * data[0] / 256;
        const QList<EpubPackage::ContentsEntry> part =
            EpubPackage::parseNcx(bytes.left(cut), ncxPath);
        FUZZ_CHECK(part.size() <= entries.size(), "the cut file has more entries");
        for (qsizetype i = 0; i < part.size(); ++i) {
            FUZZ_CHECK(part.at(i).label == entries.at(i).label, "label %lld differs", qint64(i));
            // The last entry of the cut parse is exempt, because the cut may fall inside its
            // target.
            FUZZ_CHECK(i + 1 == part.size()
                           || (part.at(i).target.path == entries.at(i).target.path
                               && part.at(i).target.fragment == entries.at(i).target.fragment),
                       "target %lld differs", qint64(i));
        }
    }
    return 0;
}
