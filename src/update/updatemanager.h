#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;
class QTimer;

// Checks the release server for another version, downloads its installer into a private
// temporary folder, verifies it against the published SHA-256 checksum and starts it.
// Reports only through signals; the owner decides how to show them.
class UpdateManager : public QObject
{
    Q_OBJECT

public:
    // Starts the installer detached; true when it is running.
    using InstallerStarter = std::function<bool(const QString &program)>;

    // How long each request may go without data arriving and how long it may take in all,
    // and the largest installer accepted. Tests make them small.
    struct Limits
    {
        int checkTimeoutMs = 15 * 1000; // the version and checksum files
        int checkDeadlineMs = 30 * 1000; // the same, in all
        int downloadTimeoutMs = 60 * 1000;
        // The installer may be large, so it has no total; once the grace time has passed it
        // must have come at least this fast on average.
        int downloadGraceMs = 30 * 1000;
        qint64 downloadMinBytesPerSecond = 20 * 1024;
        qint64 maxInstallerBytes = qint64(512) * 1024 * 1024;
    };

    explicit UpdateManager(const QString &currentVersion, QObject *parent = nullptr);
    ~UpdateManager() override;

    void checkForUpdates();
    void startDownload(const QString &url);

    // The release server's base address; tests point it at a local server.
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &baseUrl);
    // Tests replace the detached start so nothing is ever run.
    void setInstallerStarter(InstallerStarter starter);
    Limits limits() const { return m_limits; }
    void setLimits(const Limits &limits);

    QString latestVersion() const { return m_latestVersion; }

signals:
    void checkStarted();
    void updateAvailable(const QString &newVersion, const QString &downloadUrl);
    void noUpdateFound();
    void progressUpdated(int percentage);
    // The installer is downloaded and verified; it is started right after this returns.
    void downloadFinished(const QString &filePath);
    void errorOccurred(const QString &error);
    // The installer runs; the program may close now.
    void installerStarted();

private slots:
    void onVersionFetched();
    void onChecksumFetched();
    void onSmallReplyProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadReadyRead();
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadFinished();
    void checkDownloadRate();

private:
    void requestInstaller();
    void cancelDownload();
    void failDownload(const QString &error);
    bool writePending(QNetworkReply *reply);
    bool tooLargeInstaller(qint64 bytes) const;

    QString m_currentVersion;
    QString m_latestVersion;
    QString m_downloadUrl;
    QString m_baseUrl;
    InstallerStarter m_starter;
    Limits m_limits;

    QNetworkAccessManager *m_networkManager = nullptr;
    QTimer *m_rateTimer = nullptr;
    QElapsedTimer m_downloadClock;

    // The download in progress; the file lives in the private folder and goes first.
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QFile> m_file;
    QPointer<QNetworkReply> m_checksumReply;
    QPointer<QNetworkReply> m_downloadReply;
    QByteArray m_expectedDigest;
    bool m_writeFailed = false;
    bool m_installerTooLarge = false;
};
