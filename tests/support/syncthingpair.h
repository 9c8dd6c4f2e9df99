#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <memory>

class QNetworkAccessManager;
class QProcess;
class QTemporaryDir;

// Two real Syncthing daemons on this machine that share one folder, standing in for two
// machines (an office and a home) syncing the notes folder. Everything stays on 127.0.0.1:
// no discovery, relays, NAT traversal, usage or crash reports, no upgrades. Ports are picked
// at run time, so suites can run in parallel. Every wait is bounded in time and in count.
class SyncthingPair : public QObject
{
    Q_OBJECT

public:
    // The folder each side shares; created when missing.
    SyncthingPair(const QString &folderA, const QString &folderB, QObject *parent = nullptr);
    ~SyncthingPair() override;

    // The syncthing program, or empty when it is not installed.
    static QString executable();

    // Generates both homes, starts both daemons and waits until each is connected to the
    // other. False with errorString() when syncthing is missing or does not come up.
    bool start();
    // True once both sides are idle, need nothing, hold the same global state and have
    // stayed so for a short quiet spell (long enough for the file watchers to see a write
    // made just before). False with errorString() after timeoutMs.
    bool waitUntilInSync(int timeoutMs);
    // Scans the shared folder on both sides now; returns when the scans are done.
    bool rescan();
    // Shuts both daemons down through their REST interface, killing any that does not exit
    // within a few seconds. Safe to call more than once.
    void stop();

    QString errorString() const { return m_error; }
    QString folderId() const;
    // The running daemons' process ids (empty once stopped), for checks that none is left.
    QList<qint64> processIds() const;
    // The daemon's recent output, for a failing test's message.
    QString recentOutput(int side) const;

private:
    struct Daemon
    {
        QString name;
        QString home;
        QString folder;
        QString deviceId;
        QString apiKey;
        quint16 guiPort = 0;
        quint16 syncPort = 0;
        QProcess *process = nullptr;
        QByteArray output;
    };
    struct Reply
    {
        bool ok = false;
        int status = 0;
        QByteArray body;
        QString error;
    };

    bool startOnce(QString *error);
    bool prepareHome(Daemon &daemon, QString *error);
    bool editConfig(const Daemon &daemon, QString *error) const;
    bool launch(Daemon &daemon, QString *error);
    bool waitUntilAnswering(QString *error);
    bool introduce(Daemon &daemon, const Daemon &peer, QString *error);
    bool shareFolder(Daemon &daemon, const Daemon &peer, QString *error);
    bool waitUntilConnected(QString *error);
    bool runTool(const QStringList &arguments, const QString &home, QByteArray *output,
                 QString *error) const;
    Reply call(Daemon &daemon, const QByteArray &verb, const QString &path,
               const QUrlQuery &query = {}, int timeoutMs = 5000, const QByteArray &body = {});
    QString describe(const Daemon &daemon) const;
    void stopDaemon(Daemon &daemon);

    Daemon m_daemons[2];
    std::unique_ptr<QTemporaryDir> m_homes;
    QNetworkAccessManager *m_network = nullptr;
    QString m_error;
};
