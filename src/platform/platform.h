#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// Whether the program updates itself by downloading and starting the published installer
// (Windows). Elsewhere it only tells that a newer version exists and how to get it.
bool installsUpdatesItself();
// Tests of the installer hand-over run on any system: 1 or 0 forces the answer, -1 undoes it.
void setInstallsUpdatesForTesting(int forced);

// Total and available physical memory in bytes from the operating system's memory status.
// False when the system cannot tell.
bool globalMemoryStatus(quint64 *total, quint64 *available);

// The names of the installed graphics adapters as the system lists them (one per line), or
// nothing when the query did not finish within timeoutMs.
std::optional<QString> graphicsAdapterText(int timeoutMs);
// The same listing for a caller that runs the tool itself without waiting: the program and
// its arguments, and the adapter names in its standard output.
struct Command
{
    QString program;
    QStringList arguments;
};
Command graphicsAdapterCommand();
QString graphicsAdapterNames(const QByteArray &output);

// What tells a running process apart from a later one that got the same id: the full path
// of its executable and the moment it started, as the system records it (an opaque token
// that also changes across a restart of the machine).
struct ProcessIdentity
{
    QString executable;
    QString startTime;
};
// Empty when no such process runs or the system will not say (another user's process).
std::optional<ProcessIdentity> processIdentity(qint64 pid);
// Ends the process by force, but only while it still is the one described by expected;
// waits briefly for it to go. True when it has ended.
bool endProcess(qint64 pid, const ProcessIdentity &expected);
// What runs under a process id now, for telling the copy that made a lock from a later
// process that got the same id.
struct ProcessProgram
{
    bool running = false;
    // The file name of its program ("verantis"); empty when the system will not say.
    QString name;
    // Only the first characters of the name are known (Linux keeps 15 of them for a process
    // whose program another user may not look at).
    bool nameShortened = false;
};
ProcessProgram processProgram(qint64 pid);
// Whether file paths differ by case alone on this system.
Qt::CaseSensitivity pathCaseSensitivity();

// Ends a local model server left running by an earlier run of this program, before a new one
// is started from aiFolder. Only a server this program launched from that very executable,
// still the same process (start time), and whose launching copy is no longer running, is
// ever ended.
void endLeftoverServer(const QString &aiFolder, const QString &executable);
// Remembers (or forgets) a server started from aiFolder for endLeftoverServer.
void recordServerProcess(const QString &aiFolder, qint64 pid, const QString &executable);
void forgetServerProcess(const QString &aiFolder, qint64 pid);

} // namespace Platform
