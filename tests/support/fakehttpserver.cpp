/*
 * Serves fixed routes to requests on a loopback port. Each connection's bytes collect in m_pending
 * until the headers end. The path from the request line is then recorded and looked up in
 * m_routes, and reply writes status, headers and body and closes. A route's delayMs defers the
 * reply through a timer instead.
 */
#include "support/fakehttpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Statuses not listed still get the phrase "Status", so a route may use any number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeHttpServer::setRoute(const QString &path, const Route &route)
{
    m_routes.insert(path, route);
}

void FakeHttpServer::setRoute(const QString &path, int status, const QByteArray &body)
{
    Route route;
    route.status = status;
    route.body = body;
    setRoute(path, route);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Removes a deleted socket's partial request, so m_pending holds no dead pointers.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    // Only the headers are awaited; any body is ignored, since the reply depends on the path
    // alone.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    // "GET /path HTTP/1.1"
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // Dropping the buffer and the readyRead connection means later bytes on this connection are
    // never parsed, keeping one request per connection.
    m_pending.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QString path = QString::fromLatin1(requestLine.value(1));
    m_requested << path;

    // value() of an unknown path gives a default Route whose delayMs is 0, so unknown paths answer
    // at once.
    const int delay = m_routes.value(path).delayMs;
    if (delay <= 0) {
        reply(socket, path);
        return;
    }
    // The socket may disconnect and be deleted during the delay; the QPointer is then null and the
    // reply is skipped.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(delay, this, [this, guarded, path] {
        if (guarded)
            reply(guarded, path);
    });
}

void FakeHttpServer::reply(QTcpSocket *socket, const QString &path)
{
    Route route;
    // Example: a request for a path with no route gets "HTTP/1.1 404 Not Found" and the nine-byte
    // body "not found".
    if (m_routes.contains(path)) {
        route = m_routes.value(path);
    } else {
        route.status = 404;
        route.body = "not found";
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    if (route.sendContentLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    socket->write(head);
    socket->write(route.body);
    socket->disconnectFromHost();
}
