#include "platform/instancelock.h"

#include <QDebug>
#include <QDir>

namespace {

const char kLockFileName[] = ".verantis.lock";

} // namespace

InstanceLock::InstanceLock(const QString &folder)
    : m_filePath(QDir(folder).filePath(QLatin1String(kLockFileName))), m_lock(m_filePath)
{
    // A lock is stale only when the copy that made it is gone, never because of its age: a
    // copy may stay open for days.
    m_lock.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::acquire()
{
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return Result::Acquired;
    if (m_lock.error() == QLockFile::LockFailedError)
        return Result::HeldByOther;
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
