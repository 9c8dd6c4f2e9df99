#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A chat-completions server on 127.0.0.1 for the tests, answering every POST the way the
// chosen mode says, and every GET with a list of one model. It stands in for the local model server
// and the cloud providers.
class FakeChatServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Success, // 200 with choices[0].message.content = answer()
        HttpError, // 500 with errorBody()
        NotJson, // 200 with an HTML page
        MissingChoices, // 200 with a JSON object without "choices"
        EmptyContent, // 200 with an empty content
        Slow, // holds the reply until releaseReply(), then answers as Success
        Stalls, // sends the headers and half the body, then nothing more
        TooLarge, // 200 with an answer of tooLargeBytes(), its length announced
        TooLargeUnannounced, // the same without a length; the body ends when the connection does
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QJsonObject json() const;
    };

    explicit FakeChatServer(QObject *parent = nullptr);
    ~FakeChatServer() override = default;

    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>", to be handed to ChatRequest::setTestBaseUrl.
    QUrl baseUrl() const;
    // A loopback URL on which nothing listens: connections are refused.
    static QUrl refusedUrl();

    void setMode(Mode mode) { m_mode = mode; }
    void setAnswer(const QString &answer) { m_answer = answer; }
    void setErrorBody(const QByteArray &body) { m_errorBody = body; }
    // Size of the answer in the TooLarge modes.
    void setTooLargeBytes(qint64 bytes) { m_tooLargeBytes = bytes; }
    QByteArray errorBody() const { return m_errorBody; }

    QList<Request> requests() const { return m_requests; }
    Request lastRequest() const { return m_requests.isEmpty() ? Request() : m_requests.last(); }
    bool hasHeldReply() const { return !m_held.isNull(); }
    // Sends the reply held back in Slow mode.
    void releaseReply();

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, Mode mode);
    void respondTooLarge(QTcpSocket *socket, bool announceLength);

    QTcpServer m_server;
    Mode m_mode = Mode::Success;
    QString m_answer = QStringLiteral("An answer.");
    QByteArray m_errorBody = QByteArrayLiteral("{\"error\":\"model exploded\"}");
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QPointer<QTcpSocket> m_held;
    qint64 m_tooLargeBytes = 3 * 1024 * 1024;
};
