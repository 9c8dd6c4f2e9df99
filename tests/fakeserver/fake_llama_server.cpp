// Stand-in for the local model server in the tests: it takes the launch arguments the panel
// passes, reports start-up as the panel expects, then answers chat completions on --port
// until it is asked to end. Everything goes to standard error, in order, as the real server
// logs.
//
// In its working directory (the AI folder) it writes the arguments it got to
// "fake_llama_args.txt", and when a file "fake_llama_vulkan" is there it reports that
// Vulkan 1.2 is missing before it starts listening. While a file "fake_llama_hold" is there
// it keeps loading and does not listen yet, so tests can act while the server starts.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void say(FILE *stream, const QByteArray &line)
{
    std::fputs(line.constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

extern "C" void onTerminate(int)
{
#ifdef Q_OS_UNIX
    static const char bye[] = "fake llama-server: shutting down\n";
    (void)!::write(2, bye, sizeof(bye) - 1);
    ::_exit(0);
#else
    std::_Exit(0);
#endif
}

QByteArray completion(const QJsonObject &request)
{
    const QJsonArray messages = request.value(QStringLiteral("messages")).toArray();
    const QString question = messages.isEmpty()
        ? QString()
        : messages.last().toObject().value(QStringLiteral("content")).toString();
    QJsonObject message {
        {"role", "assistant"},
        {"content", QStringLiteral("Local answer to \"%1\": see John 3:16.").arg(question)}};
    QJsonObject choice {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return QJsonDocument(
               QJsonObject {{"object", "chat.completion"}, {"choices", QJsonArray {choice}}})
        .toJson(QJsonDocument::Compact);
}

class Server : public QObject
{
public:
    bool listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Server::onConnection);
        return m_server.listen(QHostAddress::LocalHost, port);
    }

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const bool chat = buffer.startsWith("POST /v1/chat/completions ");
        const QByteArray body = chat
            ? completion(QJsonDocument::fromJson(buffer.mid(end + 4, length)).object())
            : QByteArray(R"({"error":"not found"})");
        m_buffers.remove(socket);
        socket->write((chat ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArray("Content-Type: application/json\r\nContent-Length: ")
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);

    const QStringList arguments = app.arguments().mid(1);
    QFile record(QStringLiteral("fake_llama_args.txt"));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        record.write(arguments.join(QLatin1Char('\n')).toUtf8());
    record.close();

    const int portIndex = arguments.indexOf(QStringLiteral("--port"));
    const quint16 port = quint16(arguments.value(portIndex + 1).toUInt());
    if (portIndex < 0 || port == 0) {
        say(stderr, "error: --port missing");
        return 2;
    }

    say(stderr, "build: fake llama-server for the Verantis tests");
    say(stderr,
        "main: loading model '"
            + arguments.value(arguments.indexOf(QStringLiteral("-m")) + 1).toUtf8() + "'");
    if (QFile::exists(QStringLiteral("fake_llama_vulkan")))
        say(stderr, "ggml_vulkan: Vulkan 1.2 required, continuing on the CPU");

    Server server;
    const auto listen = [&server, port] {
        if (!server.listen(port)) {
            say(stderr, "error: could not bind port " + QByteArray::number(port));
            return false;
        }
        say(stderr, "main: HTTP server listening on 127.0.0.1:" + QByteArray::number(port));
        return true;
    };
    const QString hold = QStringLiteral("fake_llama_hold");
    if (!QFile::exists(hold))
        return listen() ? app.exec() : 1;

    say(stderr, "main: still loading");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (QFile::exists(hold))
            return;
        poll.stop();
        if (!listen())
            app.exit(1);
    });
    poll.start(20);
    return app.exec();
}
