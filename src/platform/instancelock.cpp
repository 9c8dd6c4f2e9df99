#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

namespace {

const char kLockFileName[] = ".verantis.lock";
const char kGuardSuffix[] = ".rmlock";
// A lock file is a few short lines; more than this is not one.
constexpr qint64 kMaxLockBytes = 4096;

QByteArray readLockFile(const QString &path)
{
    // Only a plain file is read: a pipe would block the start.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kMaxLockBytes) : QByteArray();
}

bool programMatches(const QString &candidate, const Platform::ProcessProgram &process,
                    Qt::CaseSensitivity nameCase)
{
    if (candidate.isEmpty())
        return false;
    return process.nameShortened ? candidate.startsWith(process.name, nameCase)
                                 : candidate.compare(process.name, nameCase) == 0;
}

} // namespace

InstanceLock::InstanceLock(const QString &folder)
    : m_filePath(QDir(folder).filePath(QLatin1String(kLockFileName))), m_lock(m_filePath)
{
    // Never stale by its age, since a copy may stay open for days; whether its owner still
    // runs is judged in takeOverStaleLock.
    m_lock.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::acquire()
{
    if (m_lock.isLocked())
        return Result::Acquired;
    if (clearOddEntry()) {
        if (m_lock.tryLock(0))
            return Result::Acquired;
        if (m_lock.error() == QLockFile::LockFailedError && takeOverStaleLock()
            && m_lock.tryLock(0))
            return Result::Acquired;
        if (m_lock.error() == QLockFile::LockFailedError)
            return Result::HeldByOther;
    }
    qWarning().noquote() << "Could not lock the notes folder:" << m_filePath;
    return Result::Unavailable;
}

bool InstanceLock::isLocked() const
{
    return m_lock.isLocked();
}

QString InstanceLock::lockFileName()
{
    return QLatin1String(kLockFileName);
}

// A link, pipe, socket or device where the lock belongs is none of ours, and reading a pipe
// would hang the start: it is removed (a link itself, never its target). False when
// something stays there that no lock can replace (a folder).
bool InstanceLock::clearOddEntry()
{
    const QFileInfo info(m_filePath);
    if (!info.isSymLink() && (!info.exists() || info.isFile()))
        return true;
    qWarning().noquote() << "Removing what is not a lock file at" << m_filePath;
    return QFile::remove(m_filePath);
}

bool InstanceLock::takeOverStaleLock()
{
    // Two copies starting at once must not both clear the lock and each take a new one: the
    // one clearing holds a short lock of its own meanwhile and looks again under it.
    QLockFile guard(m_filePath + QLatin1String(kGuardSuffix));
    if (!guard.tryLock(0))
        return false;
    const std::optional<Owner> owner = parseOwner(readLockFile(m_filePath));
    const Platform::ProcessProgram process =
        owner ? Platform::processProgram(owner->pid) : Platform::ProcessProgram();
    if (ownerHoldsLock(owner, here(), process))
        return false;
    // Refused while a live copy still holds the file open and locked, whatever it says.
    if (!m_lock.removeStaleLockFile())
        return false;
    if (owner)
        qWarning().noquote() << "Took over the notes folder lock of process" << owner->pid
                             << "(no running copy of Verantis)";
    else
        qWarning().noquote() << "Took over the notes folder from an unreadable lock file";
    return true;
}

std::optional<InstanceLock::Owner> InstanceLock::parseOwner(const QByteArray &contents)
{
    const QList<QByteArray> lines = contents.left(kMaxLockBytes).split('\n');
    bool ok = false;
    Owner owner;
    owner.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || owner.pid <= 0)
        return std::nullopt;
    owner.program = QString::fromUtf8(lines.value(1).trimmed());
    owner.hostName = QString::fromUtf8(lines.value(2).trimmed());
    owner.hostId = lines.value(3).trimmed();
    owner.bootId = lines.value(4).trimmed();
    return owner;
}

InstanceLock::Here InstanceLock::here()
{
    Here here;
    here.hostName = QSysInfo::machineHostName();
    here.hostId = QSysInfo::machineUniqueId();
    here.bootId = QSysInfo::bootUniqueId();
    here.program = Platform::processProgram(QCoreApplication::applicationPid()).name;
    here.nameCase = Platform::pathCaseSensitivity();
    return here;
}

bool InstanceLock::ownerHoldsLock(const std::optional<Owner> &owner, const Here &here,
                                  const Platform::ProcessProgram &process)
{
    if (!owner)
        return false;
    const bool sameHost = !owner->hostId.isEmpty() && !here.hostId.isEmpty()
        ? owner->hostId == here.hostId
        : owner->hostName.isEmpty()
            || owner->hostName.compare(here.hostName, Qt::CaseInsensitive) == 0;
    if (!sameHost)
        return true;
    // Made before this machine last started: its copy is gone whatever runs under its id.
    if (!owner->bootId.isEmpty() && !here.bootId.isEmpty() && owner->bootId != here.bootId)
        return false;
    if (!process.running)
        return false;
    // A process the system will not name may be a copy of ours: it keeps the folder.
    if (process.name.isEmpty())
        return true;
    // The program that wrote the lock, or this one under another id; anything else got the
    // id after the copy that made the lock had gone.
    return programMatches(owner->program, process, here.nameCase)
        || programMatches(here.program, process, here.nameCase);
}
