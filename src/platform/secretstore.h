#pragma once

#include <QHash>
#include <QString>

#include <memory>

// Where secrets such as the cloud API key are kept: the system keychain in the program, an
// in-memory map in tests. Secrets never go to a settings file, a log or a debug line.
//
// Calls are synchronous and return once the store has answered or given up. A keychain
// that needs no prompt answers at once; see KeychainSecretStore for the time limit.
class SecretStore
{
public:
    enum class Status {
        Ok, // done (for read: the secret was there)
        NotFound, // read only: the store works but holds no such secret
        Unavailable, // no store answered; nothing was kept
        Failed, // the store answered but refused or failed (access denied, ...)
    };

    struct ReadResult
    {
        Status status = Status::Unavailable;
        QString secret; // empty unless status is Ok
    };

    virtual ~SecretStore() = default;

    // Whether secrets written here outlive this run. Decided by the first call that reaches
    // the store (or a probe, when nothing has been asked yet) and updated by later calls.
    virtual bool available() = 0;

    virtual ReadResult read(const QString &name) = 0;
    virtual Status write(const QString &name, const QString &secret) = 0;
    // Removing a secret that is not there counts as done.
    virtual Status remove(const QString &name) = 0;

    // The name the cloud API key is kept under.
    static QString apiKeyName() { return QStringLiteral("cloudApiKey"); }
    // The name the key of the user's own model server is kept under.
    static QString serverKeyName() { return QStringLiteral("ownServerKey"); }

    // The system keychain under the service "Verantis" (unavailable in builds without
    // QtKeychain).
    static std::unique_ptr<SecretStore> createSystemStore();
};

// Secrets in memory for tests; setAvailable(false) stands in for a machine without a
// keychain service.
class MemorySecretStore : public SecretStore
{
public:
    MemorySecretStore() = default;
    ~MemorySecretStore() override = default;

    void setAvailable(bool available) { m_available = available; }

    bool available() override { return m_available; }
    ReadResult read(const QString &name) override;
    Status write(const QString &name, const QString &secret) override;
    Status remove(const QString &name) override;

private:
    QHash<QString, QString> m_secrets;
    bool m_available = true;
};
