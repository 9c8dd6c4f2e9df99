// "/proc/meminfo" text, as read for the AI panel's memory line.
#include "fuzzsupport.h"

#include "ai/serverlaunch.h"
#include "platform/meminfo.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Platform::MemInfo info = Platform::parseMeminfo(bytes);

    // The figures written back the way the kernel writes them read the same.
    const QByteArray canonical = "MemTotal:       " + QByteArray::number(info.totalKb)
        + " kB\nMemAvailable:   " + QByteArray::number(info.availableKb) + " kB\n";
    // The canonical two-line form must give back both figures. For example, a totalKb of 8000000
    // is written as "MemTotal:       8000000 kB" and must parse as 8000000 again.
    const Platform::MemInfo again = Platform::parseMeminfo(canonical);
    FUZZ_CHECK(again.totalKb == info.totalKb && again.availableKb == info.availableKb,
               "figures changed on a round trip:\n%s", canonical.constData());

    ServerLaunch::MemoryLine line;
    const bool shown = ServerLaunch::memoryLineFromMeminfo(info, &line);
    // A line is shown exactly when the total is positive, so a zero or negative total from odd
    // input hides it.
    FUZZ_CHECK(shown == (info.totalKb > 0), "line shown %d for a total of %lld", shown,
               info.totalKb);
    if (shown) {
        // A shown line reads "RAM: ... GB", has a style, and prints no "nan" or "inf" from a
        // division by an odd figure.
        FUZZ_CHECK(line.text.startsWith(QLatin1String("RAM: "))
                       && line.text.endsWith(QLatin1String(" GB")) && !line.style.isEmpty()
                       && !line.text.contains(QLatin1String("nan"))
                       && !line.text.contains(QLatin1String("inf")),
                   "line [%s] style [%s]", qPrintable(line.text), qPrintable(line.style));
    }
    return 0;
}
