#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Platform {

// Figures from /proc/meminfo, in kB. Without MemAvailable the free, buffer and cache
// figures stand in for it.
struct MemInfo
{
    qint64 totalKb = 0;
    qint64 availableKb = 0;
};
MemInfo parseMeminfo(const QByteArray &text);

} // namespace Platform
