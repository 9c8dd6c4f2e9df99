/*
 * Reads this process's memory figures from Linux /proc files and from glibc's allocator, and can
 * reset the peak or trim the heap. Calling resetPeak() before a step and readProcMemory() after it
 * gives that step's own peak.
 */
#include "procmemory.h"

#include <QFile>

#include <malloc.h>

ProcMemory readProcMemory()
{
    ProcMemory figures;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return figures;
    // Lines look like "VmRSS:     12345 kB".
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray key = line.left(colon);
        qint64 *target = key == "VmRSS" ? &figures.rssKb
            : key == "VmHWM"            ? &figures.hwmKb
            : key == "RssAnon"          ? &figures.anonKb
            : key == "RssFile"          ? &figures.fileKb
                                        : nullptr;
        // Only the first space-separated field after the colon is kept, so "VmRSS:     12345 kB"
        // gives 12345. Keys that are absent leave their field at -1.
        if (target)
            *target = line.mid(colon + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return figures;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

qint64 heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}
