/*
 * Windows versions of the platform calls. Processes are identified by their image path and
 * creation time, so a process is ended only if it still matches what was recorded. Files are read
 * through a snapshot that maps the file or copies it, and are written by creating a randomly named
 * file beside the target and then moving it over the target. Child processes are put in a job
 * object so they end with this program. Two globals, the forced update flag and the mapping
 * switch, let tests change the default behaviour.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <atomic>
#include <vector>

#include <io.h>
#include <system_error>
#include <windows.h>

namespace Platform {

bool hasDisplay()
{
    return true;
}

QString executableSuffix()
{
    return QStringLiteral(".exe");
}

namespace {
// -1 means not forced, which gives the default of true; 0 or 1 set through
// setInstallsUpdatesForTesting forces false or true.
int g_installsUpdatesForced = -1;
}

bool installsUpdatesItself()
{
    return g_installsUpdatesForced >= 0 ? g_installsUpdatesForced == 1 : true;
}

void setInstallsUpdatesForTesting(int forced)
{
    g_installsUpdatesForced = forced;
}

bool globalMemoryStatus(quint64 *total, quint64 *available)
{
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx requires dwLength to be filled in before the call.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return false;
    // Either pointer may be null to skip that value; both are left unset when the query fails.
    if (total)
        *total = status.ullTotalPhys;
    if (available)
        *available = status.ullAvailPhys;
    return true;
}

Command graphicsAdapterCommand()
{
    return {QStringLiteral("wmic"),
            {QStringLiteral("path"), QStringLiteral("win32_VideoController"), QStringLiteral("get"),
             QStringLiteral("name")}};
}

QString graphicsAdapterNames(const QByteArray &output)
{
    return QString::fromUtf8(output);
}

std::optional<QString> graphicsAdapterText(int timeoutMs)
{
    const Command command = graphicsAdapterCommand();
    QProcess wmic;
    wmic.start(command.program, command.arguments);
    // On timeout the result is empty; otherwise the raw standard output is taken as UTF-8 with no
    // parsing.
    if (!wmic.waitForFinished(timeoutMs))
        return std::nullopt;
    return graphicsAdapterNames(wmic.readAllStandardOutput());
}

namespace {

// The image path and creation time of an open process handle; empty once it has exited.
std::optional<ProcessIdentity> identityOf(HANDLE process)
{
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE)
        return std::nullopt;
    // 32768 wide characters is the buffer size. size goes in as the capacity and comes back as the
    // count written, without the terminator.
    std::vector<wchar_t> path(32768);
    DWORD size = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return std::nullopt;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    ProcessIdentity identity;
    identity.executable =
        QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(size)));
    // The two halves of the creation FILETIME are joined into one 64-bit number and kept as
    // decimal text, e.g. high 1 and low 2 give "4294967298". The text is only ever compared for
    // equality.
    identity.startTime =
        QString::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    return identity;
}

bool sameIdentity(const ProcessIdentity &a, const ProcessIdentity &b)
{
    // Paths compare without case, as Windows does; the start time tells apart two processes that
    // had the same id at different times.
    return a.executable.compare(b.executable, Qt::CaseInsensitive) == 0
        && a.startTime == b.startTime;
}

} // namespace

std::optional<ProcessIdentity> processIdentity(qint64 pid)
{
    // Ids must fit in a DWORD; zero and negative ids return nothing without asking the system.
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    const std::optional<ProcessIdentity> identity = identityOf(process);
    CloseHandle(process);
    return identity;
}

// Reports whether the process runs and its bare file name, e.g. "C:/x/server.exe" gives
// "server.exe". If the name query fails, running stays true with an empty name.
ProcessProgram processProgram(qint64 pid)
{
    ProcessProgram program;
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return program;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) {
        // Refused: it runs, but the system will not say what it is.
        program.running = GetLastError() == ERROR_ACCESS_DENIED;
        return program;
    }
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE) {
        program.running = true;
        std::vector<wchar_t> path(32768);
        DWORD size = DWORD(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size))
            program.name = QFileInfo(QDir::fromNativeSeparators(
                                         QString::fromWCharArray(path.data(), int(size))))
                               .fileName();
    }
    CloseHandle(process);
    return program;
}

bool endProcess(qint64 pid, const ProcessIdentity &expected)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    // While the handle is open the id cannot be given to another process, so the check
    // and the end concern the same one.
    HANDLE process = OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    bool ended = false;
    const std::optional<ProcessIdentity> now = identityOf(process);
    // An identity that cannot be read, including one that has already exited, counts as ended.
    if (!now)
        ended = true;
    else if (sameIdentity(*now, expected) && TerminateProcess(process, 1))
        ended = WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseInsensitive;
}

// ---- files ----

namespace {

// Atomic so that tests can switch mapping off while other threads open snapshots.
std::atomic<bool> g_mappingEnabled {true};

// Windows has no pipes or devices among the files of a folder (they live under \\.\), so
// a regular file is what is left once links and junctions are turned away.
bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    // Shortcut files are turned away too, not only links and junctions.
    return info.isFile() && !info.isSymbolicLink() && !info.isJunction() && !info.isShortcut();
}

} // namespace

bool openRegularFile(QFile &file, const QString &path)
{
    // Closes any earlier file so the same QFile can be reused. Returns false when the path is not
    // a plain file or the open fails.
    file.close();
    file.setFileName(path);
    return isPlainFile(path) && file.open(QIODevice::ReadOnly);
}

// Windows refuses to cut a file short while a view of it is mapped, so the mapping itself
// keeps the bytes readable; a copy is made only for tests.
struct FileSnapshot::Private
{
    // Stays open while mapped, since closing the QFile drops its mapping.
    QFile file;
    QByteArray copy;
    const char *data = nullptr;
    qint64 size = 0;
    bool mapped = false;
};

FileSnapshot::FileSnapshot(std::unique_ptr<Private> data) : d(std::move(data))
{ }

FileSnapshot::~FileSnapshot() = default;

std::unique_ptr<FileSnapshot> FileSnapshot::open(const QString &path)
{
    auto snapshot = std::make_unique<Private>();
    if (!openRegularFile(snapshot->file, path))
        return nullptr;
    snapshot->size = snapshot->file.size();
    // Empty files are never mapped; they take the copy path below and end with size 0.
    if (g_mappingEnabled.load() && snapshot->size > 0) {
        snapshot->data = reinterpret_cast<const char *>(snapshot->file.map(0, snapshot->size));
        snapshot->mapped = snapshot->data != nullptr;
    }
    // Reached when mapping is off, the file is empty or map() failed. The whole file is read and
    // closed, and size becomes the count actually read.
    if (!snapshot->mapped) {
        snapshot->copy = snapshot->file.readAll();
        snapshot->file.close();
        snapshot->data = snapshot->copy.constData();
        snapshot->size = snapshot->copy.size();
    }
    return std::unique_ptr<FileSnapshot>(new FileSnapshot(std::move(snapshot)));
}

const char *FileSnapshot::data() const
{
    // Never null: when there is no data, a pointer to an empty literal is returned.
    return d->data ? d->data : "";
}

qint64 FileSnapshot::size() const
{
    return d->size;
}

bool FileSnapshot::isMapped() const
{
    return d->mapped;
}

void setFileMappingForTesting(bool enabled)
{
    g_mappingEnabled.store(enabled);
}

bool createFileBeside(QFile &file, const QString &target, QString *error)
{
    file.close();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Up to 100 names of the form target + "." + six of the 62 letters, e.g. "x.pid.aB3xQ9". Names
    // that exist or are links are skipped. NewOnly makes the open fail if the name appeared
    // meanwhile, and that failure returns at once without another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        file.setFileName(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        // The new file takes on the target's permissions only when the target is a plain file.
        if (isPlainFile(target))
            file.setPermissions(QFileInfo(target).permissions());
        return true;
    }
    // All 100 names were taken, so the error reads as the system's "file exists" message.
    if (error)
        *error = QString::fromStdString(std::system_category().message(ERROR_FILE_EXISTS));
    return false;
}

// Expects a file from createFileBeside that is still open. On any failure that file is closed and
// deleted, and the error holds the system message for the code.
bool replaceWithFile(QFile &file, const QString &target, QString *error)
{
    const QString from = file.fileName();
    const auto fail = [&](DWORD code) {
        file.close();
        QFile::remove(from);
        if (error)
            *error = QString::fromStdString(std::system_category().message(int(code)));
        return false;
    };
    if (!file.isOpen() || !file.flush())
        return fail(ERROR_WRITE_FAULT);
    // Turns the C runtime descriptor into a Windows handle so the data can be forced to disk
    // before the move.
    const HANDLE handle = HANDLE(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && !FlushFileBuffers(handle))
        return fail(GetLastError());
    // Closed before the move so no handle of ours stays on the file being renamed.
    file.close();
    // Replaces the entry at target, a symbolic link included, not the file it points to.
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return true;
}

// ---- child processes ----

void endWithThisProgram(QProcess &process)
{
    // A job object that ends its processes when its last handle closes, which the system
    // does when this program ends in any way. The handle is kept for the program's life.
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        }
        return created;
    }();
    // Without a job, children are started as usual but are not tied to this program's life.
    if (!job)
        return;
    // The child can only be assigned once it has an id, after started. Its own handle is closed
    // right away because the job keeps the link.
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        HANDLE child =
            OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (child) {
            AssignProcessToJobObject(job, child);
            CloseHandle(child);
        }
    });
}

} // namespace Platform
