#pragma once

#include <QString>
#include <QtGlobal>

// The settings tab's hardware rules, kept apart from the widget so they can be checked
// without a window: which adapter class a listing names, and which answer length suits the
// memory of this machine.
namespace SettingsHardware {

struct Specs
{
    int ramGB = 0;
    int cpuCores = 0;
    QString gpuName = QStringLiteral("None Detected");
    int vramGB = 0;
    bool hasGpu = false;
};

// Applies the short vendor table to the adapter listing (case-sensitive, first match
// wins). An unknown listing leaves the specs as they are.
void applyAdapterText(Specs &specs, const QString &adapterText);

// Total physical memory in whole GB, rounded to the nearest.
int roundedGigabytes(quint64 bytes);

// "Detected: ..." line for the hardware label.
QString hardwareLine(const Specs &specs);

// The length button that is checked for a stored token count: 512, 1536 and 2048 are
// kept, anything else falls back to 1024.
int lengthButtonId(int aiMaxTokens);

struct Recommendation
{
    int tokens = 1024;
    QString name; // "Standard (1024)", ...
    QString recommendText; // the whole recommendation line
    QString warningText; // empty: no warning
    QString warningStyle; // empty: leave the label's style alone
};

// What the tab advises for ramGB with the button checkedId chosen. It only advises; it
// never changes the chosen length.
Recommendation recommend(int ramGB, int checkedId);

} // namespace SettingsHardware
