#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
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

} // namespace Platform
