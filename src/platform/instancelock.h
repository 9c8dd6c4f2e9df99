#pragma once

#include <QLockFile>
#include <QString>

// Lets only one copy of the program work on a notes folder at a time: two copies would each
// rewrite the notes from memory and lose the other's. The lock is a file in that folder;
// one left behind by a copy that crashed is taken over, since its owner no longer runs.
class InstanceLock
{
public:
    enum class Result {
        Acquired, // this copy holds the folder
        HeldByOther, // another running copy does
        Unavailable, // no lock can be made there (a read-only folder): nothing to guard
    };

    explicit InstanceLock(const QString &folder);
    ~InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Never waits: a second start is answered at once.
    Result acquire();
    bool isLocked() const;
    QString filePath() const { return m_filePath; }

    static QString lockFileName();

private:
    QString m_filePath;
    QLockFile m_lock;
};
