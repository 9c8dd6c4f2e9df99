/*
 * The settings tab's hardware rules, with no widget involved. An adapter listing is matched
 * against a short vendor table, and memory bytes become whole gigabytes. The stored answer length
 * is mapped to a button id and weighed against the RAM figure. recommend only returns texts and
 * style sheets for the caller to apply; an empty style means the label keeps its current one.
 */
#include "ai/settingshardware.h"

#include "style/palette.h"

#include <climits>
#include <cmath>

namespace SettingsHardware {

namespace {

const char kCriticalStyle[] = "color: " THEME_ERROR "; font-size: 11px; margin-left: 115px;";
const char kSlowStyle[] = "color: " THEME_WARNING "; font-size: 11px; margin-left: 115px;";

const char16_t kCriticalWarning[] =
    u"⚠ <b>Critical:</b> Your system has less than 8GB RAM. Local AI will be extremely slow.";
const char16_t kSlowWarning[] = u"⚠ This setting may be slow on your hardware";
const char kRecommendPrefix[] = "Recommended for your system: ";
const char kHardwareLine[] = "Detected: %1GB RAM, %2 CPU Cores, %3";

} // namespace

void applyAdapterText(Specs &specs, const QString &adapterText)
{
    if (adapterText.contains(QLatin1String("NVIDIA"))) {
        specs.gpuName = QStringLiteral("NVIDIA GeForce GPU");
        specs.vramGB = 4;
    } else if (adapterText.contains(QLatin1String("AMD"))
               || adapterText.contains(QLatin1String("Radeon"))) {
        specs.gpuName = QStringLiteral("AMD Radeon GPU");
        specs.vramGB = 4;
    } else if (adapterText.contains(QLatin1String("Intel"))) {
        specs.gpuName = QStringLiteral("Intel Graphics");
        specs.vramGB = 0;
    } else {
        // Nothing matched, so gpuName, vramGB and hasGpu keep what they held and an earlier
        // detection is not undone.
        return;
    }
    specs.hasGpu = true;
}

int roundedGigabytes(quint64 bytes)
{
    const double gb = double(bytes) / 1024.0 / 1024.0 / 1024.0;
    // The clamp comes before the cast so a huge byte count cannot overflow int. For example,
    // 17179869184 bytes is 16.0, giving 16, and 8.5 GB rounds away from zero to 9.
    return gb >= double(INT_MAX) ? INT_MAX : int(std::llround(gb));
}

QString hardwareLine(const Specs &specs)
{
    return QString::fromLatin1(kHardwareLine)
        .arg(QString::number(specs.ramGB), QString::number(specs.cpuCores), specs.gpuName);
}

int lengthButtonId(int aiMaxTokens)
{
    switch (aiMaxTokens) {
    case 512:
    case 1536:
    case 2048:
        return aiMaxTokens;
    default:
        return 1024;
    }
}

Recommendation recommend(int ramGB, int checkedId)
{
    Recommendation result;
    result.tokens = 1024;
    result.name = QStringLiteral("Standard (1024)");
    // The bands: up to 7 GB gets 512 with the critical warning, 8 to 15 GB keeps 1024, and 16 GB
    // and up gets 1536.
    if (ramGB <= 7) {
        result.tokens = 512;
        result.name = QStringLiteral("Concise (512)");
        result.warningText = QString::fromUtf16(kCriticalWarning);
        result.warningStyle = QString::fromLatin1(kCriticalStyle);
    } else if (ramGB >= 16) {
        result.tokens = 1536;
        result.name = QStringLiteral("Detailed (1536)");
    }
    result.recommendText = QString::fromLatin1(kRecommendPrefix) + result.name;
    // Below 8 GB the critical warning stays whatever is checked. Otherwise a checked length above
    // the advice adds the slow warning: 2048 on a 12 GB machine (advice 1024) is one such case.
    if (ramGB >= 8 && checkedId > result.tokens) {
        result.warningText = QString::fromUtf16(kSlowWarning);
        result.warningStyle = QString::fromLatin1(kSlowStyle);
    }
    return result;
}

} // namespace SettingsHardware
