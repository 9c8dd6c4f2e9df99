/*
 * Checks whether a compressed verse module's index files were written with 10- or 12-byte entries,
 * and switches the driver name only when the sizes fit the other width alone. kPairs gives each
 * narrow driver name its wide form, and fits compares byte counts per testament.
 */
#include "moduleindex.h"

namespace {

struct Pair
{
    const char *narrow; // 10-byte index entries
    const char *wide; // 12-byte index entries
};

const Pair kPairs[] = {{"zCom", "zCom4"}, {"zText", "zText4"}};

// Testaments with no bytes are skipped. One judged testament that is off rejects the width, and
// with none judged the width counts as not fitting.
bool fits(const QList<qint64> &indexBytes, const QList<qint64> &expectedEntries, int entrySize)
{
    bool judged = false;
    for (int i = 0; i < indexBytes.size() && i < expectedEntries.size(); ++i) {
        if (indexBytes.at(i) <= 0)
            continue;
        if (indexBytes.at(i) != expectedEntries.at(i) * entrySize)
            return false;
        judged = true;
    }
    return judged;
}

} // namespace

namespace ModuleIndex {

QString checkedDriver(const QString &statedDriver, const QList<qint64> &indexBytes,
                      const QList<qint64> &expectedEntries)
{
    for (const Pair &pair : kPairs) {
        const bool statedWide =
            statedDriver.compare(QLatin1String(pair.wide), Qt::CaseInsensitive) == 0;
        const bool statedNarrow =
            statedDriver.compare(QLatin1String(pair.narrow), Qt::CaseInsensitive) == 0;
        if (!statedWide && !statedNarrow)
            continue;
        const int stated = statedWide ? 12 : 10;
        const int other = statedWide ? 10 : 12;
        // Example: stated "zText" with 100 expected entries and 1200 bytes fits 12 but not 10, so
        // "zText4" is returned, spelled as in kPairs.
        if (fits(indexBytes, expectedEntries, stated) || !fits(indexBytes, expectedEntries, other))
            return statedDriver;
        return QLatin1String(statedWide ? pair.narrow : pair.wide);
    }
    return statedDriver;
}

} // namespace ModuleIndex
