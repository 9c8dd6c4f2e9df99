#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <optional>

// Lets only one copy of the program work on a notes folder at a time: two copies would each
// rewrite the notes from memory and lose the other's. The lock is a file in that folder;
// one whose owner no longer runs is taken over, and so is one that names no owner at all
// (left empty or garbled by a power cut), so a damaged lock never shuts the user out.
class InstanceLock
{
public:
    enum class Result {
        Acquired, // this copy holds the folder
        HeldByOther, // another running copy does
        Unavailable, // no lock can be made there (a read-only folder): nothing to guard
    };

    // The owner a lock file names, one line each as QLockFile writes them: process id,
    // program name, host name, host id, boot id (the last two absent in old files).
    struct Owner
    {
        qint64 pid = 0;
        QString program;
        QString hostName;
        QByteArray hostId;
        QByteArray bootId;
    };
    // This copy, to compare an owner with.
    struct Here
    {
        QString hostName;
        QByteArray hostId;
        QByteArray bootId;
        QString program;
        Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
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

    // The owner named by the start of a lock file; empty when it names none (an empty file,
    // garbage, no positive process id).
    static std::optional<Owner> parseOwner(const QByteArray &contents);
    static Here here();
    // Whether a lock with this owner still keeps the folder, given what runs under its
    // process id now. A lock from another machine is kept: whether its copy runs cannot be
    // seen from here.
    static bool ownerHoldsLock(const std::optional<Owner> &owner, const Here &here,
                               const Platform::ProcessProgram &process);

private:
    bool clearOddEntry();
    bool takeOverStaleLock();

    QString m_filePath;
    QLockFile m_lock;
};
