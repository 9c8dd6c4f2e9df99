#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// An HTTP server on 127.0.0.1 that answers but never finishes: the headers go out at once
// and the body follows one byte per tick, to end with a connection that is never closed, so
// a client waiting only for silence waits for good. It stands in for a server that sends one byte a
// second. Paths given to setImmediate answer at once instead (the checksum before an installer).
class TrickleServer : public QObject
{
    Q_OBJECT

public:
    explicit TrickleServer(QObject *parent = nullptr);
    ~TrickleServer() override;

    bool listen();
    // "http://127.0.0.1:<port>", without a trailing slash.
    QUrl baseUrl() const;

    void setIntervalMs(int ms) { m_intervalMs = ms; }
    void setImmediate(const QString &path, const QByteArray &body);

    // Paths of the requests received so far, in order.
    QStringList requestedPaths() const { return m_requested; }
    // Connections still being fed a byte at a time.
    int tricklingCount() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    int m_intervalMs = 20;
    QHash<QString, QByteArray> m_immediate;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QStringList m_requested;
};
