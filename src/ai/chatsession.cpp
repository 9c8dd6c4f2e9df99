#include "ai/chatsession.h"

#include "ai/chatreply.h"
#include "ai/chatrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const char kNoKeyMessage[] = "Online AI selected but no API Key provided in Settings.";
const char16_t kNoKeyError[] = u"<span style='color: #f44336;'><b>Error:</b> %1</span>";

// Set on a reply stopped for its size, so its end is not taken for a timeout.
const char kTooLargeProperty[] = "verantisTooLarge";

} // namespace

ChatSession::ChatSession(QObject *parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &ChatSession::onReplyFinished);
    m_history.append(ChatRequest::message(QStringLiteral("system"), ChatRequest::systemPrompt()));
}

ChatSession::~ChatSession()
{
    // An aborted reply finishes at once; nothing may be reported from a session half gone.
    m_network->disconnect(this);
    dropPendingReply();
}

bool ChatSession::ask(const QString &question, const QString &context)
{
    if (question.isEmpty() || isBusy())
        return false;
    m_lastQuestion = question;

    // The question goes out as shown, its line breaks as "<br>".
    QString sent = question;
    sent.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    ChatRequest::appendAndTrim(
        m_history,
        ChatRequest::message(QStringLiteral("user"), ChatRequest::userContent(sent, context)));

    const int mode = int(m_aiMode);
    const ChatRequest::Provider provider = ChatRequest::providerFor(mode, m_apiKey);
    if (provider != ChatRequest::Provider::Local && m_apiKey.isEmpty()) {
        const QString message = QString::fromLatin1(kNoKeyMessage);
        emit errorOccurred(message, QString::fromUtf16(kNoKeyError).arg(message));
        return true;
    }

    const QNetworkRequest request = ChatRequest::buildRequest(provider, m_apiKey);
    m_pendingReply = m_network->post(
        request, ChatRequest::buildBody(m_history, m_maxTokens, provider, m_onlineModel));
    connect(m_pendingReply, &QNetworkReply::downloadProgress, this, &ChatSession::onReplyProgress);
    emit busyChanged(true);
    return true;
}

void ChatSession::reset()
{
    const bool wasBusy = isBusy();
    // An answer still on its way belongs to the conversation being thrown away.
    dropPendingReply();
    m_history = QJsonArray();
    m_history.append(ChatRequest::message(QStringLiteral("system"), ChatRequest::systemPrompt()));
    if (wasBusy)
        emit busyChanged(false);
}

void ChatSession::onReplyProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || !ChatReply::exceedsReplyLimit(bytesReceived, bytesTotal))
        return;
    reply->setProperty(kTooLargeProperty, true);
    reply->abort();
}

void ChatSession::onReplyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (reply != m_pendingReply) {
        // Dropped by a reset of the conversation.
        reply->deleteLater();
        return;
    }
    m_pendingReply = nullptr;
    reply->deleteLater();
    emit busyChanged(false);

    const QNetworkReply::NetworkError error = reply->error();
    if (reply->property(kTooLargeProperty).toBool()) {
        const QString message = ChatReply::tooLargeText();
        emit errorOccurred(message, ChatReply::errorHtml(message, QByteArray()));
        return;
    }
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nothing else stops the reply still awaited: a reset drops it before aborting.
        const QString message = ChatReply::timedOutText();
        emit errorOccurred(message, ChatReply::errorHtml(message, QByteArray()));
        return;
    }
    if (error != QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        const QString message = reply->errorString();
        emit errorOccurred(message, ChatReply::errorHtml(message, body));
        return;
    }

    const ChatReply::Content content = ChatReply::parseReply(reply->readAll());
    QString answer = content.answer;
    // The whole answer, tags included, goes back with the next question.
    if (content.wellFormed)
        m_history.append(ChatRequest::message(QStringLiteral("assistant"), answer));
    if (answer.isEmpty())
        answer = ChatReply::emptyAnswerText();

    const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
    emit answerReceived(ChatReply::answerHtml(prep.shownText), prep.fields,
                        ChatReply::asksForPrepSheet(m_lastQuestion));
}

void ChatSession::dropPendingReply()
{
    QNetworkReply *reply = m_pendingReply;
    m_pendingReply = nullptr;
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}
