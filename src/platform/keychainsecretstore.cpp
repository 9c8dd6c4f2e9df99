#include "platform/keychainsecretstore.h"

#ifdef VERANTIS_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#endif

#include <QDebug>

namespace {

// Asked for when nothing has reached the keychain yet; it need not exist.
const char kProbeName[] = "availability-probe";

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs)
{ }

bool KeychainSecretStore::available()
{
    if (m_reach == Reach::Unknown)
        read(QString::fromLatin1(kProbeName));
    return m_reach == Reach::Answers;
}

#ifdef VERANTIS_HAVE_KEYCHAIN

SecretStore::ReadResult KeychainSecretStore::read(const QString &name)
{
    ReadResult result;
    if (m_reach == Reach::Silent)
        return result;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(name);
    result.status = run(job, &result.secret);
    if (result.status != Status::Ok)
        result.secret.clear();
    return result;
}

SecretStore::Status KeychainSecretStore::write(const QString &name, const QString &secret)
{
    if (m_reach == Reach::Silent)
        return Status::Unavailable;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(name);
    job->setTextData(secret);
    return run(job);
}

SecretStore::Status KeychainSecretStore::remove(const QString &name)
{
    if (m_reach == Reach::Silent)
        return Status::Unavailable;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(name);
    const Status status = run(job);
    return status == Status::NotFound ? Status::Ok : status;
}

SecretStore::Status KeychainSecretStore::run(QKeychain::Job *job, QString *secret)
{
    // Declared before the loop: the connection below dies with the loop, so a job that
    // finishes after we gave up never touches these.
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QEventLoop loop;

    // QtKeychain would otherwise keep the secret in a plain settings file.
    job->setInsecureFallback(false);
    // The job deletes itself once it has finished, also when that is after our time limit.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        error = done->error();
        errorText = done->errorString();
        if (secret && error == QKeychain::NoError)
            *secret = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    job->start();
    if (!finished) {
        timer.start(m_timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!finished) {
        qWarning() << "Keychain did not answer within" << m_timeoutMs << "ms; secrets are kept"
                   << "for this session only.";
        m_reach = Reach::Silent;
        return Status::Unavailable;
    }

    switch (error) {
    case QKeychain::NoError:
        m_reach = Reach::Answers;
        return Status::Ok;
    case QKeychain::EntryNotFound:
        m_reach = Reach::Answers;
        return Status::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        m_reach = Reach::Answers;
        qWarning() << "Keychain refused:" << errorText;
        return Status::Failed;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    // Error texts name the service and the entry, never the secret.
    if (m_reach != Reach::Answers) {
        m_reach = Reach::Silent;
        qWarning() << "No system keychain available:" << errorText;
        return Status::Unavailable;
    }
    qWarning() << "Keychain error:" << errorText;
    return Status::Failed;
}

#else // no QtKeychain in this build

SecretStore::ReadResult KeychainSecretStore::read(const QString &)
{
    m_reach = Reach::Silent;
    return ReadResult();
}

SecretStore::Status KeychainSecretStore::write(const QString &, const QString &)
{
    m_reach = Reach::Silent;
    return Status::Unavailable;
}

SecretStore::Status KeychainSecretStore::remove(const QString &)
{
    m_reach = Reach::Silent;
    return Status::Unavailable;
}

#endif
