#include "platform/platform.h"

#include "platform/meminfo.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

// Start times count clock ticks from boot; the boot id tells one boot from the next.
QString bootId()
{
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64).trimmed())
                                              : QString();
    }();
    return id;
}

QString executableOf(qint64 pid)
{
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target));
    if (length <= 0 || size_t(length) >= sizeof(target))
        return QString();
    return QFile::decodeName(QByteArray(target, length));
}

// Field 22 of /proc/<pid>/stat. The command name (field 2) sits in parentheses and may
// itself hold blanks and parentheses, so the fields are counted from the last ')'.
QString startTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr int kStartTimeIndex = 22 - 3; // fields after ')' begin with field 3
    const QByteArray ticks = fields.value(kStartTimeIndex);
    bool ok = false;
    ticks.toULongLong(&ok);
    return ok ? QString::fromLatin1(ticks) : QString();
}

// Field 3 of /proc/<pid>/stat: 'Z' for a process that has ended but is not yet collected.
char stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

bool sameIdentity(const ProcessIdentity &a, const ProcessIdentity &b)
{
    return a.executable == b.executable && a.startTime == b.startTime;
}

int openPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid)
    errno = ENOSYS;
    return -1;
#endif
}

bool killThroughPidFd(int pidFd)
{
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0;
#else
    Q_UNUSED(pidFd)
    return false;
#endif
}

} // namespace

bool hasDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    // A local X display is a socket; a remote one (host:0) cannot be checked cheaply here.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch())
        return true;
    return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(1));
}

QString executableSuffix()
{
    return QString();
}

namespace {
int g_installsUpdatesForced = -1;
}

bool installsUpdatesItself()
{
    return g_installsUpdatesForced >= 0 ? g_installsUpdatesForced == 1 : false;
}

void setInstallsUpdatesForTesting(int forced)
{
    g_installsUpdatesForced = forced;
}

bool globalMemoryStatus(quint64 *total, quint64 *available)
{
    // The kernel's own estimate of available memory counts the page cache it can drop;
    // sysinfo() has no such figure and only stands in when /proc is not there.
    QFile file(QStringLiteral("/proc/meminfo"));
    if (file.open(QIODevice::ReadOnly)) {
        const MemInfo figures = parseMeminfo(file.readAll());
        if (figures.totalKb > 0) {
            const auto bytes = [](qint64 kb) {
                constexpr qint64 kMaxKb = std::numeric_limits<qint64>::max() / 1024;
                return quint64(std::clamp<qint64>(kb, 0, kMaxKb)) * 1024;
            };
            if (total)
                *total = bytes(figures.totalKb);
            if (available)
                *available = bytes(figures.availableKb);
            return true;
        }
    }
    struct sysinfo info = {};
    if (sysinfo(&info) != 0)
        return false;
    if (total)
        *total = quint64(info.totalram) * info.mem_unit;
    if (available)
        *available = quint64(info.freeram + info.bufferram) * info.mem_unit;
    return true;
}

Command graphicsAdapterCommand()
{
    return {QStringLiteral("lspci"), {}};
}

QString graphicsAdapterNames(const QByteArray &output)
{
    static const QRegularExpression display(
        QStringLiteral("(VGA compatible controller|3D controller|Display controller): (.*)$"));
    QStringList names;
    const QStringList lines = QString::fromUtf8(output).split('\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = display.match(line);
        if (match.hasMatch())
            names << match.captured(2).trimmed();
    }
    return names.join('\n');
}

std::optional<QString> graphicsAdapterText(int timeoutMs)
{
    const Command command = graphicsAdapterCommand();
    QProcess lspci;
    lspci.start(command.program, command.arguments);
    if (!lspci.waitForFinished(timeoutMs))
        return std::nullopt;
    return graphicsAdapterNames(lspci.readAllStandardOutput());
}

std::optional<ProcessIdentity> processIdentity(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    ProcessIdentity identity;
    identity.executable = executableOf(pid); // unreadable for other users' processes
    const QString ticks = startTicksOf(pid);
    if (identity.executable.isEmpty() || ticks.isEmpty())
        return std::nullopt;
    identity.startTime = bootId() + QLatin1Char(':') + ticks;
    return identity;
}

ProcessProgram processProgram(qint64 pid)
{
    ProcessProgram program;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return program;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return program;
    const char state = stateOf(pid);
    if (state == 'Z' || state == 'X')
        return program;
    program.running = true;

    QString executable = executableOf(pid);
    // A program replaced on disk while it runs (an update) still is that program.
    const QLatin1String deleted(" (deleted)");
    if (executable.endsWith(deleted))
        executable.chop(deleted.size());
    if (!executable.isEmpty()) {
        program.name = QFileInfo(executable).fileName();
        return program;
    }
    // Another user's process: its executable is hidden, its short command name is not.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        program.name = QString::fromLocal8Bit(comm.read(64).trimmed());
        program.nameShortened = program.name.size() >= 15;
    }
    return program;
}

bool endProcess(qint64 pid, const ProcessIdentity &expected)
{
    if (pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // A pidfd names the process it was opened for, never a later one with the same id: the
    // process checked below is the one the signal reaches (or nothing, once it is gone).
    const int pidFd = openPidFd(pid);
    if (pidFd < 0 && errno != ENOSYS)
        return errno == ESRCH;
    const std::optional<ProcessIdentity> now = processIdentity(pid);
    bool ended = false;
    if (!now || !sameIdentity(*now, expected)) {
        ended = !now; // already gone
    } else if (pidFd >= 0) {
        if (killThroughPidFd(pidFd)) {
            pollfd exited = {pidFd, POLLIN, 0};
            ended = ::poll(&exited, 1, 2000) > 0;
        }
    } else if (::kill(pid_t(pid), SIGKILL) == 0) {
        for (int i = 0; i < 100 && !ended; ++i) {
            const std::optional<ProcessIdentity> after = processIdentity(pid);
            ended = !after || !sameIdentity(*after, expected);
            if (!ended)
                QThread::msleep(20);
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    return ended;
}

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseSensitive;
}

// ---- files ----

namespace {

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// A descriptor for reading path, or -1. O_NONBLOCK keeps open() from waiting for a writer
// on a pipe or for a device; a regular file never blocks, so it is cleared again.
int openRegular(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::atomic<bool> g_mappingEnabled {true};

} // namespace

bool openRegularFile(QFile &file, const QString &path)
{
    file.close();
    const int fd = openRegular(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// A snapshot is either the file's pages, mapped while we hold a read lease on it, or an
// anonymous copy. Whoever opens the file for writing or truncates it breaks the lease: the
// kernel holds them back and signals our watcher thread, which copies the pages into
// anonymous memory at the same address (so every pointer into them stays good), and only
// then lets the writer go on. Without a lease a pending truncation would leave pages that
// fault with SIGBUS on the next read.
struct FileSnapshot::Private
{
    int fd = -1; // open while mapped under the lease
    void *address = nullptr;
    size_t length = 0; // of the region at address
    qint64 size = 0; // of the bytes in it
    bool mapped = false;
};

namespace {

// Lease breaks arrive as this signal, queued with the descriptor, at the watcher thread only.
int leaseSignal()
{
    return SIGRTMIN + 5;
}

struct LeaseWatch
{
    QMutex mutex;
    QHash<int, FileSnapshot::Private *> byFd;
    pid_t thread = 0; // 0 until started, -1 when it could not be
};

LeaseWatch &leaseWatch()
{
    static LeaseWatch *watch = new LeaseWatch; // outlives every snapshot, also at exit
    return *watch;
}

// Replaces the mapping at snapshot->address by an anonymous copy of its bytes. Called with
// the watch's mutex held.
void copyIntoMemory(FileSnapshot::Private *snapshot)
{
    if (!snapshot->mapped)
        return;
    const size_t size = snapshot->length;
    void *copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        qWarning() << "No memory to keep a cache file that is being changed:" << errnoText(errno);
    } else {
        std::memcpy(copy, snapshot->address, size);
        ::mprotect(copy, size, PROT_READ);
        if (::mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, snapshot->address)
            == MAP_FAILED) {
            qWarning() << "A cache file that is being changed could not be kept:"
                       << errnoText(errno);
            ::munmap(copy, size);
        } else {
            snapshot->mapped = false;
        }
    }
    ::fcntl(snapshot->fd, F_SETLEASE, F_UNLCK);
    ::close(snapshot->fd);
    snapshot->fd = -1;
}

void watchLeases(std::atomic<pid_t> *started)
{
    sigset_t leaseSignals;
    sigemptyset(&leaseSignals);
    sigaddset(&leaseSignals, leaseSignal());
    // A full signal queue makes the kernel fall back to SIGIO, without the descriptor.
    sigaddset(&leaseSignals, SIGIO);
    pthread_sigmask(SIG_BLOCK, &leaseSignals, nullptr);
    started->store(pid_t(::syscall(SYS_gettid)));
    for (;;) {
        siginfo_t info = {};
        const int signal = sigwaitinfo(&leaseSignals, &info);
        if (signal < 0)
            continue;
        LeaseWatch &watch = leaseWatch();
        QMutexLocker lock(&watch.mutex);
        if (signal == SIGIO) {
            for (FileSnapshot::Private *snapshot : std::as_const(watch.byFd))
                copyIntoMemory(snapshot);
            watch.byFd.clear();
        } else if (FileSnapshot::Private *snapshot = watch.byFd.take(info.si_fd)) {
            copyIntoMemory(snapshot);
        }
    }
}

// The watcher's thread id, started on first use; -1 when there is none.
pid_t leaseWatcher()
{
    LeaseWatch &watch = leaseWatch();
    if (watch.thread == 0) {
        std::atomic<pid_t> started {0};
        try {
            std::thread(watchLeases, &started).detach();
            while (started.load() == 0)
                std::this_thread::yield();
            watch.thread = started.load();
        } catch (const std::system_error &) {
            watch.thread = -1;
        }
    }
    return watch.thread;
}

// Takes a read lease on fd with breaks reported to the watcher. Called with the mutex held.
bool takeLease(int fd)
{
    const pid_t watcher = leaseWatcher();
    if (watcher <= 0)
        return false;
    const f_owner_ex owner = {F_OWNER_TID, watcher};
    return ::fcntl(fd, F_SETSIG, leaseSignal()) == 0 && ::fcntl(fd, F_SETOWN_EX, &owner) == 0
        && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

// Reads the whole file at fd into anonymous memory; false when it cannot.
bool readIntoMemory(int fd, FileSnapshot::Private &snapshot)
{
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_size <= 0)
        return true; // empty: no bytes, nothing to map
    const size_t size = size_t(status.st_size);
    void *buffer =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, static_cast<char *>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // cut short meanwhile: the bytes read are what there is
        done += size_t(got);
    }
    ::mprotect(buffer, size, PROT_READ);
    snapshot.address = buffer;
    snapshot.length = size;
    snapshot.size = qint64(done);
    return true;
}

} // namespace

FileSnapshot::FileSnapshot(std::unique_ptr<Private> data) : d(std::move(data))
{ }

FileSnapshot::~FileSnapshot()
{
    {
        LeaseWatch &watch = leaseWatch();
        QMutexLocker lock(&watch.mutex);
        if (d->fd >= 0) {
            watch.byFd.remove(d->fd);
            ::close(d->fd); // ends the lease
            d->fd = -1;
        }
    }
    if (d->address)
        ::munmap(d->address, d->length);
}

std::unique_ptr<FileSnapshot> FileSnapshot::open(const QString &path)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return nullptr;
    auto snapshot = std::make_unique<Private>();

    if (g_mappingEnabled.load()) {
        LeaseWatch &watch = leaseWatch();
        QMutexLocker lock(&watch.mutex);
        // The size is read under the lease: a truncation before it is seen, one after it
        // waits for our copy.
        struct stat status = {};
        if (takeLease(fd) && ::fstat(fd, &status) == 0 && status.st_size > 0) {
            void *address = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (address != MAP_FAILED) {
                snapshot->fd = fd;
                snapshot->address = address;
                snapshot->length = size_t(status.st_size);
                snapshot->size = qint64(status.st_size);
                snapshot->mapped = true;
                watch.byFd.insert(fd, snapshot.get());
                return std::unique_ptr<FileSnapshot>(new FileSnapshot(std::move(snapshot)));
            }
        }
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }

    const bool read = readIntoMemory(fd, *snapshot);
    ::close(fd);
    if (!read)
        return nullptr;
    return std::unique_ptr<FileSnapshot>(new FileSnapshot(std::move(snapshot)));
}

const char *FileSnapshot::data() const
{
    return d->address ? static_cast<const char *>(d->address) : "";
}

qint64 FileSnapshot::size() const
{
    return d->size;
}

bool FileSnapshot::isMapped() const
{
    LeaseWatch &watch = leaseWatch();
    QMutexLocker lock(&watch.mutex);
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
    struct stat existing = {};
    const bool copyMode =
        ::lstat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
        file.setFileName(name);
        // NewOnly is O_CREAT | O_EXCL, which never opens an existing entry, a link included.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (copyMode)
                ::fchmod(file.handle(), existing.st_mode & 07777);
            return true;
        }
        struct stat taken = {};
        if (::lstat(QFile::encodeName(name).constData(), &taken) != 0)
            break; // not a name taken by chance: the folder refuses new files
    }
    if (error)
        *error = file.errorString();
    return false;
}

bool replaceWithFile(QFile &file, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(file.fileName());
    const auto fail = [&](int code) {
        file.close();
        ::unlink(from.constData());
        if (error)
            *error = errnoText(code);
        return false;
    };
    if (!file.isOpen() || !file.flush())
        return fail(EIO);
    // Errors of a file system that cannot sync are no reason to keep the old file.
    if (::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    file.close();
    // rename() replaces the entry itself, whatever it is, and never follows a link there.
    if (::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
        return fail(errno);
    return true;
}

// ---- child processes ----

void endWithThisProgram(QProcess &process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec. The death signal follows the thread that
    // started the child, so children are started from the main thread, which lasts as long
    // as the program. A parent gone before the signal was asked for is seen by getppid().
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(143);
    });
}

} // namespace Platform
