#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: each GET path answers with a fixed status
// and body; unknown paths answer 404. One request per connection, closed after the reply.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        // Without a length the body ends when the connection closes.
        bool sendContentLength = true;
        // Holds the reply back this long, for tests that act while a request is open.
        int delayMs = 0;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on any free port; false when that fails.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;

    void setRoute(const QString &path, const Route &route);
    void setRoute(const QString &path, int status, const QByteArray &body);
    // Paths of the requests answered so far, in order.
    QStringList requestedPaths() const { return m_requested; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void reply(QTcpSocket *socket, const QString &path);

    QTcpServer *m_server = nullptr;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QStringList m_requested;
};
