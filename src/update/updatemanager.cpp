#include "update/updatemanager.h"

#include "update/updaterules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace {

// The maker's release server; the one place it is named.
const char kDefaultBaseUrl[] = "https://verantis.app/releases";
const char kInstallerFileName[] = "Verantis_Update.exe";

// The version and checksum files are one line; anything much larger is not one of them.
constexpr qint64 kSmallReplyLimit = 64 * 1024;
const char kTooLargeProperty[] = "verantisTooLarge";

bool startDetached(const QString &program)
{
    return QProcess::startDetached(program, QStringList());
}

bool tooLarge(const QNetworkReply *reply)
{
    return reply->property(kTooLargeProperty).toBool();
}

// Every request we stop ourselves is either disconnected first or marked, so a cancelled
// reply that reaches a handler ran out of time.
bool timedOut(const QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError;
}

// Stops the reply once it has run this long in all, however steadily data keeps coming; it
// then ends like one that timed out.
void setDeadline(QNetworkReply *reply, int ms)
{
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(ms);
}

const char kNoAnswer[] = "the server did not answer in time.";
const char kInstallerTooLarge[] =
    "Download failed: the update is larger than any installer of ours.";

} // namespace

UpdateManager::UpdateManager(const QString &currentVersion, QObject *parent)
    : QObject(parent),
      m_currentVersion(currentVersion),
      m_baseUrl(QString::fromLatin1(kDefaultBaseUrl)),
      m_starter(&startDetached),
      m_networkManager(new QNetworkAccessManager(this)),
      m_rateTimer(new QTimer(this))
{
    connect(m_rateTimer, &QTimer::timeout, this, &UpdateManager::checkDownloadRate);
}

// Out of line so the file and folder types are complete where they are destroyed.
UpdateManager::~UpdateManager() = default;

void UpdateManager::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
}

void UpdateManager::setInstallerStarter(InstallerStarter starter)
{
    m_starter = starter ? std::move(starter) : InstallerStarter(&startDetached);
}

void UpdateManager::setLimits(const Limits &limits)
{
    m_limits = limits;
}

void UpdateManager::checkForUpdates()
{
    emit checkStarted();

    QNetworkRequest request(QUrl(UpdateRules::versionFileUrl(m_baseUrl)));
    request.setTransferTimeout(m_limits.checkTimeoutMs);
    QNetworkReply *reply = m_networkManager->get(request);
    setDeadline(reply, m_limits.checkDeadlineMs);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateManager::onSmallReplyProgress);
    connect(reply, &QNetworkReply::finished, this, &UpdateManager::onVersionFetched);
}

void UpdateManager::onVersionFetched()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();

    if (tooLarge(reply)) {
        emit errorOccurred(QStringLiteral("Could not reach update server: ")
                           + QStringLiteral("the version file is too large."));
        return;
    }
    if (timedOut(reply)) {
        emit errorOccurred(QStringLiteral("Could not reach update server: ")
                           + QLatin1String(kNoAnswer));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit errorOccurred(QStringLiteral("Could not reach update server: ")
                           + reply->errorString());
        return;
    }

    m_latestVersion = UpdateRules::parseVersionFile(reply->readAll());
    if (!m_latestVersion.isEmpty() && !UpdateRules::isVersionNumber(m_latestVersion)) {
        // An error page or a portal's login page, say: not a version to compare with.
        emit errorOccurred(QStringLiteral("The update server's version file does not hold a "
                                          "version number."));
        return;
    }
    if (UpdateRules::isUpdate(m_currentVersion, m_latestVersion)) {
        m_downloadUrl = UpdateRules::installerUrl(m_baseUrl, m_latestVersion);
        emit updateAvailable(m_latestVersion, m_downloadUrl);
    } else {
        emit noUpdateFound();
    }
}

void UpdateManager::onSmallReplyProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (bytesReceived > kSmallReplyLimit || bytesTotal > kSmallReplyLimit) {
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    }
}

void UpdateManager::startDownload(const QString &url)
{
    // Only one download at a time: a new one replaces one still running.
    cancelDownload();
    m_downloadUrl = url;

    // A private folder (owner-only on Unix) rather than a fixed name in the shared
    // temporary folder, so nobody else can swap the installer before it is started.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        emit errorOccurred(QStringLiteral("Could not create temporary file for download."));
        return;
    }
    auto file = std::make_unique<QFile>(dir->filePath(QString::fromLatin1(kInstallerFileName)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit errorOccurred(QStringLiteral("Could not create temporary file for download."));
        return;
    }
    m_tempDir = std::move(dir);
    m_file = std::move(file);
    m_writeFailed = false;
    m_installerTooLarge = false;
    m_expectedDigest.clear();

    // The checksum comes first: without it nothing would be started, so there is no
    // point fetching the installer.
    QNetworkRequest request(QUrl(UpdateRules::checksumUrl(url)));
    request.setTransferTimeout(m_limits.checkTimeoutMs);
    m_checksumReply = m_networkManager->get(request);
    setDeadline(m_checksumReply, m_limits.checkDeadlineMs);
    connect(m_checksumReply, &QNetworkReply::downloadProgress, this,
            &UpdateManager::onSmallReplyProgress);
    connect(m_checksumReply, &QNetworkReply::finished, this, &UpdateManager::onChecksumFetched);
}

void UpdateManager::onChecksumFetched()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply != m_checksumReply)
        return;
    m_checksumReply = nullptr;

    if (!tooLarge(reply) && timedOut(reply)) {
        failDownload(QStringLiteral("Could not verify the update: ") + QLatin1String(kNoAnswer));
        return;
    }
    if (!tooLarge(reply) && reply->error() != QNetworkReply::NoError) {
        failDownload(QStringLiteral("Could not verify the update: ") + reply->errorString());
        return;
    }
    m_expectedDigest =
        tooLarge(reply) ? QByteArray() : UpdateRules::parseChecksumFile(reply->readAll());
    if (m_expectedDigest.isEmpty()) {
        failDownload(QStringLiteral("Could not verify the update: the published checksum is "
                                    "not valid."));
        return;
    }
    requestInstaller();
}

void UpdateManager::requestInstaller()
{
    QNetworkRequest request {QUrl(m_downloadUrl)};
    request.setTransferTimeout(m_limits.downloadTimeoutMs);
    m_downloadReply = m_networkManager->get(request);
    connect(m_downloadReply, &QNetworkReply::readyRead, this, &UpdateManager::onDownloadReadyRead);
    connect(m_downloadReply, &QNetworkReply::downloadProgress, this,
            &UpdateManager::onDownloadProgress);
    connect(m_downloadReply, &QNetworkReply::finished, this, &UpdateManager::onDownloadFinished);
    m_downloadClock.start();
    // Looked at about once a second, and often enough for the short grace times of tests.
    m_rateTimer->start(std::clamp(m_limits.downloadGraceMs / 4, 10, 1000));
}

void UpdateManager::checkDownloadRate()
{
    if (!m_downloadReply) {
        m_rateTimer->stop();
        return;
    }
    const qint64 received = (m_file ? m_file->pos() : 0) + m_downloadReply->bytesAvailable();
    if (!UpdateRules::downloadTooSlow(m_downloadClock.elapsed(), received, m_limits.downloadGraceMs,
                                      m_limits.downloadMinBytesPerSecond))
        return;
    m_rateTimer->stop();
    // Ends like a download whose server went silent.
    m_downloadReply->abort();
}

bool UpdateManager::writePending(QNetworkReply *reply)
{
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return true;
    return m_file && m_file->write(chunk) == chunk.size();
}

void UpdateManager::onDownloadReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_downloadReply || m_writeFailed || m_installerTooLarge)
        return;
    if (m_file && tooLargeInstaller(m_file->pos() + reply->bytesAvailable())) {
        m_installerTooLarge = true;
        reply->abort();
        return;
    }
    // Written as it arrives, so the installer never has to fit in memory.
    if (!writePending(reply)) {
        m_writeFailed = true;
        reply->abort();
    }
}

void UpdateManager::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!m_downloadReply || sender() != m_downloadReply)
        return;
    // An announced length says so before a byte is written.
    if (!m_installerTooLarge && tooLargeInstaller(std::max(bytesReceived, bytesTotal))) {
        m_installerTooLarge = true;
        m_downloadReply->abort();
        return;
    }
    const int percentage = UpdateRules::downloadPercentage(bytesReceived, bytesTotal);
    if (percentage >= 0)
        emit progressUpdated(percentage);
}

void UpdateManager::onDownloadFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply != m_downloadReply)
        return;
    m_downloadReply = nullptr;
    m_rateTimer->stop();

    if (m_writeFailed) {
        failDownload(QStringLiteral("Could not save the downloaded update."));
        return;
    }
    if (m_installerTooLarge) {
        failDownload(QLatin1String(kInstallerTooLarge));
        return;
    }
    if (timedOut(reply)) {
        failDownload(QStringLiteral("Download failed: ") + QLatin1String(kNoAnswer));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failDownload(QStringLiteral("Download failed: ") + reply->errorString());
        return;
    }
    if (tooLargeInstaller(m_file->pos() + reply->bytesAvailable())) {
        failDownload(QLatin1String(kInstallerTooLarge));
        return;
    }
    if (!writePending(reply) || !m_file->flush()) {
        failDownload(QStringLiteral("Could not save the downloaded update."));
        return;
    }
    const QString filePath = m_file->fileName();
    m_file->close();

    // Verify what is on disk, in the folder only we can write to.
    QFile written(filePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!written.open(QIODevice::ReadOnly) || !hash.addData(&written)) {
        failDownload(QStringLiteral("Could not save the downloaded update."));
        return;
    }
    written.close();
    if (hash.result().toHex() != m_expectedDigest) {
        failDownload(QStringLiteral("The downloaded update does not match its published "
                                    "checksum."));
        return;
    }
    QFile::setPermissions(filePath,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The folder now belongs to this hand-over alone; a download started while the owner
    // shows its message cannot touch it.
    std::unique_ptr<QTemporaryDir> dir = std::move(m_tempDir);
    m_file.reset();

    QPointer<UpdateManager> self(this);
    emit downloadFinished(filePath);
    if (!self)
        return;

    if (!m_starter(filePath)) {
        emit errorOccurred(QStringLiteral("Could not start the installer."));
        return; // the folder and its installer go with dir
    }
    // The running installer may still need its own file.
    dir->setAutoRemove(false);
    emit installerStarted();
}

void UpdateManager::failDownload(const QString &error)
{
    cancelDownload();
    emit errorOccurred(error);
}

void UpdateManager::cancelDownload()
{
    for (QNetworkReply *reply : {m_checksumReply.data(), m_downloadReply.data()}) {
        if (!reply)
            continue;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_checksumReply = nullptr;
    m_downloadReply = nullptr;
    m_rateTimer->stop();
    m_file.reset();
    m_tempDir.reset(); // removes the partial file with its folder
    m_expectedDigest.clear();
    m_writeFailed = false;
    m_installerTooLarge = false;
}

bool UpdateManager::tooLargeInstaller(qint64 bytes) const
{
    return bytes > m_limits.maxInstallerBytes;
}
