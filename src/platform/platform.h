#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

class QFile;
class QProcess;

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

// ---- files ----

// Opens path for reading only when it is a regular file: a link at path is not followed, and
// a pipe, socket or device there is refused without waiting on it. False, with file closed,
// otherwise. The file may be opened on a descriptor, without a file name.
bool openRegularFile(QFile &file, const QString &path);

// A regular file's bytes, read-only, opened as openRegularFile does. While the object lives
// its bytes stay what they were when it was opened, whatever happens to the file meanwhile
// (truncated, rewritten in place, removed), so reading them never faults. Where the system
// can tell us before anyone else writes the file, the bytes stay mapped and are copied into
// memory only then (Linux: a read lease; Windows refuses to cut a mapped file short);
// elsewhere they are read into memory at once.
class FileSnapshot
{
public:
    // Null when path is not a regular file or cannot be read.
    static std::unique_ptr<FileSnapshot> open(const QString &path);
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot &) = delete;
    FileSnapshot &operator=(const FileSnapshot &) = delete;

    const char *data() const;
    qint64 size() const;
    // Whether the bytes are still the file's own pages, not a copy in memory.
    bool isMapped() const;

    struct Private;

private:
    explicit FileSnapshot(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
// Tests of the copy made at once: false makes every later snapshot a copy, true restores
// the mapping where the system offers it.
void setFileMappingForTesting(bool enabled);

// Creates a new, empty file beside target for writing (never an existing file or a link),
// with the permissions of the regular file at target if there is one.
// False, with *error set, when no file could be made there.
bool createFileBeside(QFile &file, const QString &target, QString *error = nullptr);
// Makes file, written and still open, take target's place in one step: its bytes reach the
// disk first, then it replaces whatever entry target is (a file, a link, a pipe); a link's
// target is never written. file is closed either way; on failure it is removed and target
// is left as it was.
bool replaceWithFile(QFile &file, const QString &target, QString *error = nullptr);

// ---- child processes ----

// Makes process, not started yet, end when this program ends, also when it is killed: the
// child of a program killed in the middle of its work must not run on alone.
void endWithThisProgram(QProcess &process);

} // namespace Platform
