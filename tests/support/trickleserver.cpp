/*
 * Serves local HTTP for tests that need a reply which never finishes. Each connection's bytes
 * collect in m_pending until the blank line that ends the headers arrives. The path from the
 * request line is then recorded. A path given to setImmediate gets its body at once, with a
 * length, and the socket closes. Any other path gets headers without a length, then one blank per
 * timer tick. Accepted sockets are children of the QTcpServer, which is how tricklingCount finds
 * them, and the "trickling" property marks those left waiting.
 */
#include "support/trickleserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Dynamic property name set on a socket once it has been given a trickle reply; later reads from
// that socket are thrown away.
const char kTrickling[] = "trickling";

} // namespace

TrickleServer::TrickleServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TrickleServer::onNewConnection);
}

TrickleServer::~TrickleServer() = default;

bool TrickleServer::listen()
{
    // Port 0 lets the system choose a free port; baseUrl reads it back, so listen must come first.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TrickleServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void TrickleServer::setImmediate(const QString &path, const QByteArray &body)
{
    m_immediate.insert(path, body);
}

int TrickleServer::tricklingCount() const
{
    int count = 0;
    // A socket whose peer has left stays a child until its deleteLater runs, so only connected
    // ones are counted.
    for (const QTcpSocket *socket : m_server->findChildren<QTcpSocket *>()) {
        if (socket->property(kTrickling).toBool()
            && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

void TrickleServer::onNewConnection()
{
    // One newConnection signal can cover several waiting connections, so all of them are taken
    // here.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Removes a half-read header buffer when its socket is deleted, so m_pending never keeps a
        // pointer to a gone socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
    }
}

void TrickleServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property(kTrickling).toBool()) {
        socket->readAll(); // the rest of a request body, of no interest
        return;
    }
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    // A request is handled only once the blank line ending its headers has come; until then its
    // bytes just accumulate.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Second blank-separated word of the first line: "GET /a HTTP/1.1" gives "/a"; a line without
    // a blank gives an empty path.
    const QString path =
        QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
    m_pending.remove(socket);
    m_requested << path;

    if (m_immediate.contains(path)) {
        const QByteArray body = m_immediate.value(path);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }

    socket->setProperty(kTrickling, true);
    // No length: the body would end with the connection, which never comes. (An announced
    // length would give the reply away as too large for a small file.)
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                  "Connection: close\r\n\r\n");
    // Blanks: the start of any JSON document, so nothing fails before the end would come.
    auto *tick = new QTimer(socket);
    connect(tick, &QTimer::timeout, socket, [socket] {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(" ", 1);
    });
    // The timer is a child of the socket, so the ticks stop when the socket is deleted after
    // disconnecting.
    tick->start(m_intervalMs);
}
