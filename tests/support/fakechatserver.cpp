/*
 * Parses each HTTP request that arrives on a loopback socket, records it in m_requests, emits
 * requestReceived, then answers according to the current mode. Bytes collect per socket in
 * m_buffers until the blank line after the headers and Content-Length bytes of body are in, and a
 * socket's entry is dropped when the socket is destroyed. GET requests get the model list unless
 * the mode is HttpError. Other requests go through respond or respondTooLarge, except in Slow
 * mode, where the socket waits in m_held until releaseReply, and in Stalls, where only part of the
 * body is written.
 */
#include "support/fakechatserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

// respond only ever produces 200 or 500, so these two phrases cover every status this file sends.
QByteArray reasonPhrase(int status)
{
    return status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Internal Server Error");
}

// Builds the compact chat-completion JSON whose choices[0].message.content is the given text; it
// serves the normal answer, the empty-content mode and the oversized answer.
QByteArray completion(const QString &content)
{
    QJsonObject message {{"role", "assistant"}, {"content", content}};
    QJsonObject choice {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    QJsonObject root {
        {"id", "chatcmpl-fake"}, {"object", "chat.completion"}, {"choices", QJsonArray {choice}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

QJsonObject FakeChatServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeChatServer::FakeChatServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeChatServer::onNewConnection);
}

// Port 0 lets the system pick a free port, so port() and baseUrl() are meaningful only after this
// returns true.
bool FakeChatServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeChatServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeChatServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeChatServer::refusedUrl()
{
    // Binds a free port and closes it again at once, so nothing listens on the returned URL's
    // port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Answers the held socket as a success; m_held is a QPointer, so a socket that disconnected and
// was deleted meanwhile reads as null and nothing is sent.
void FakeChatServer::releaseReply()
{
    if (m_held)
        respond(m_held, Mode::Success);
    m_held = nullptr;
}

void FakeChatServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Drops the buffer of a deleted socket, so m_buffers keeps no entries for dead pointers.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void FakeChatServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Until the blank line that ends the headers arrives, the bytes wait in the buffer for the
    // next readyRead.
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing Content-Length gives 0, so a request without a body completes once the headers are
    // in. Example: headers ending at offset 120 with length 30 wait until the buffer holds 154
    // bytes.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Clearing the buffer means any later bytes on this socket start a new request.
    buffer.clear();
    m_requests << request;
    emit requestReceived();

    if (request.method == "GET" && m_mode != Mode::HttpError) {
        // The model list, which servers of this kind also answer.
        const QByteArray list =
            R"({"object":"list","data":[{"id":"fake-model","object":"model"}]})";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(list.size()) + "\r\nConnection: close\r\n\r\n" + list);
        socket->disconnectFromHost();
        return;
    }

    if (m_mode == Mode::Slow) {
        // The reply waits here; a newer request in Slow mode replaces the held socket and leaves
        // the older one unanswered.
        m_held = socket;
        return;
    }
    if (m_mode == Mode::Stalls) {
        // Content-Length announces the whole body, but only half is written and the connection
        // stays open, so the client waits for bytes that never come.
        const QByteArray body = completion(m_answer);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
        return;
    }
    if (m_mode == Mode::TooLarge || m_mode == Mode::TooLargeUnannounced)
        respondTooLarge(socket, m_mode == Mode::TooLarge);
    else
        respond(socket, m_mode);
}

void FakeChatServer::respondTooLarge(QTcpSocket *socket, bool announceLength)
{
    // The content is m_tooLargeBytes letters 'a' inside the JSON wrapper; with the default of 3 *
    // 1024 * 1024 the content alone is 3,145,728 bytes.
    const QByteArray body = completion(QString(m_tooLargeBytes, QLatin1Char('a')));
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Without Content-Length the client can find the body's end only when the connection closes.
    if (announceLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void FakeChatServer::respond(QTcpSocket *socket, Mode mode)
{
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
    // Modes that are handled elsewhere still fall through to the normal answer here, so the switch
    // covers every enumerator.
    switch (mode) {
    case Mode::Success:
    case Mode::Slow:
    case Mode::Stalls:
    case Mode::TooLarge:
    case Mode::TooLargeUnannounced:
        body = completion(m_answer);
        break;
    case Mode::HttpError:
        status = 500;
        body = m_errorBody;
        break;
    case Mode::NotJson:
        type = "text/html";
        body = "<html><body>Bad gateway</body></html>";
        break;
    case Mode::MissingChoices:
        body = R"({"id":"chatcmpl-fake","object":"chat.completion"})";
        break;
    case Mode::EmptyContent:
        body = completion(QString());
        break;
    }
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += body;
    socket->write(response);
    socket->disconnectFromHost();
}
