/*
 * Turns the text of /proc/meminfo into total and available kilobytes: each line is split at its
 * first colon, the key is matched case-insensitively against five known names, and the first word
 * after the colon is taken as the value. Lines with no colon, no value or no number are skipped; a
 * missing MemTotal leaves the total at 0.
 */
#include "platform/meminfo.h"

#include <QList>
#include <QString>

#include <limits>

namespace Platform {

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Overflow is only possible when both figures share a sign, so b's sign picks the limit: max +
    // 1 gives max.
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

MemInfo parseMeminfo(const QByteArray &text)
{
    struct Figure
    {
        const char *name;
        bool seen = false;
        qint64 value = 0;
    };
    Figure total {"MemTotal"}, available {"MemAvailable"}, memFree {"MemFree"}, buffers {"Buffers"},
        cached {"Cached"};
    Figure *const figures[] = {&total, &available, &memFree, &buffers, &cached};

    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &rawLine : lines) {
        const QString line = QString::fromUtf8(rawLine);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = (colon < 0 ? line : line.left(colon)).trimmed();
        const QString rest = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (rest.isEmpty())
            continue;
        bool ok = false;
        // "MemTotal:   16384 kB" leaves rest "16384 kB", whose first word gives 16384.
        const qint64 value = rest.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
        if (!ok)
            continue;
        for (Figure *figure : figures) {
            if (key.compare(QLatin1String(figure->name), Qt::CaseInsensitive) == 0) {
                // A key seen twice keeps its last value.
                figure->seen = true;
                figure->value = value;
            }
        }
    }

    MemInfo info;
    info.totalKb = total.value;
    // Without MemAvailable, 100 free + 20 buffers + 30 cached gives 150.
    info.availableKb = available.seen
        ? available.value
        : saturatingAdd(saturatingAdd(memFree.value, buffers.value), cached.value);
    return info;
}

} // namespace Platform
