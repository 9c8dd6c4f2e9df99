#pragma once

#include "platform/secretstore.h"

#include <QString>

namespace QKeychain {
class Job;
}

// The system keychain through QtKeychain (Secret Service or KWallet on Linux, the
// Credential Manager on Windows). Never falls back to a plain-text file.
//
// QtKeychain works asynchronously; each call here waits for its job in a local event loop
// that leaves user input alone, for at most timeoutMs. A keychain that does not answer in
// time (a hung service, an unlock prompt left open) is treated as unavailable for the rest
// of the run, so the program stalls at most once.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(const QString &service = QStringLiteral("Verantis"),
                                 int timeoutMs = 10000);
    ~KeychainSecretStore() override = default;

    QString service() const { return m_service; }

    bool available() override;
    ReadResult read(const QString &name) override;
    Status write(const QString &name, const QString &secret) override;
    Status remove(const QString &name) override;

private:
    enum class Reach { Unknown, Answers, Silent };

    // Starts the job and waits for it; fills secret for read jobs.
    Status run(QKeychain::Job *job, QString *secret = nullptr);

    QString m_service;
    int m_timeoutMs = 10000;
    Reach m_reach = Reach::Unknown;
};
