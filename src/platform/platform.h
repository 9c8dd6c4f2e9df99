#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The few places where the operating system shows through. Everything else in the program
// calls these instead of testing the platform itself.
namespace Platform {

// Whether a graphical session is there to open windows on. Checked before the application
// object exists, so a missing display gives a clear message instead of an abort.
bool hasDisplay();

// The suffix of executable files (".exe" on Windows, empty elsewhere).
QString executableSuffix();

// Total and available physical memory in bytes from the operating system's memory status.
// False when the system cannot tell.
bool globalMemoryStatus(quint64 *total, quint64 *available);

// The names of the installed graphics adapters as the system lists them (one per line), or
// nothing when the query did not finish within timeoutMs.
std::optional<QString> graphicsAdapterText(int timeoutMs);

// Ends a local model server left running by an earlier run of this program, before a new one
// is started from aiFolder. Only a server this program started is ever ended.
void endLeftoverServer(const QString &aiFolder);
// Remembers (or forgets) the server started from aiFolder for endLeftoverServer.
void recordServerProcess(const QString &aiFolder, qint64 pid);
void forgetServerProcess(const QString &aiFolder);

} // namespace Platform
