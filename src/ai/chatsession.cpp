#include "ai/chatsession.h"

#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "data/biblemanager.h"
#include "style/palette.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace {

const char kNoKeyMessage[] = "No API key: add one on the settings tab";
const char kUnknownKeyMessage[] =
    "The API key is not sent: Verantis knows only keys that begin with gsk_ (Groq), sk-or- "
    "(OpenRouter) and sk- (OpenAI)";
const char kUnencryptedMessage[] =
    "Nothing is sent to %1: it is not encrypted and not on this computer. Confirm it on the "
    "settings tab, or use an https:// address";
const char kNoAddressMessage[] = "No server address: add one on the settings tab";
const char kBadAddressMessage[] =
    "The server address \"%1\" is not a web address such as http://localhost:8080/v1";
const char16_t kSetupError[] = u"<span style='color: " THEME_ERROR ";'><b>Error:</b> %1</span>";

// A server that does not answer this quickly is reported as not answering.
constexpr int kCheckTimeoutMs = 5000;

// Set on a reply stopped for its size, so its end is not taken for a timeout.
const char kTooLargeProperty[] = "verantisTooLarge";

// Stops the reply once it has run this long in all, however steadily data keeps coming; it
// then ends like one that timed out.
void setDeadline(QNetworkReply *reply, int ms)
{
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(ms);
}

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
    dropPendingCheck();
}

QString ChatSession::setupProblem() const
{
    switch (m_aiMode) {
    case Preferences::AiMode::Online:
        if (m_apiKey.isEmpty())
            return QString::fromLatin1(kNoKeyMessage);
        if (ChatRequest::keyIssuer(m_apiKey) == ChatRequest::Provider::UnknownKey)
            return QString::fromLatin1(kUnknownKeyMessage);
        return QString();
    case Preferences::AiMode::OwnServer: {
        if (m_serverAddress.trimmed().isEmpty())
            return QString::fromLatin1(kNoAddressMessage);
        const QUrl endpoint = ChatRequest::ownServerEndpoint(m_serverAddress);
        if (endpoint.isEmpty())
            return QString::fromLatin1(kBadAddressMessage).arg(m_serverAddress.trimmed());
        if (ChatRequest::travelsUnencrypted(endpoint) && endpoint.toString() != m_unencryptedServer)
            return QString::fromLatin1(kUnencryptedMessage).arg(endpoint.toString());
        return QString();
    }
    case Preferences::AiMode::Local:
        break;
    }
    return QString();
}

void ChatSession::checkOwnServer()
{
    dropPendingCheck();
    const QUrl url = ChatRequest::modelsUrl(ChatRequest::ownServerEndpoint(m_serverAddress));
    // The check carries the key too, so it goes only where a question may.
    const QString problem = setupProblem();
    if (url.isEmpty() || !problem.isEmpty()) {
        emit ownServerChecked(false, problem);
        return;
    }
    QNetworkRequest request = ChatRequest::buildOwnServerRequest(url, m_serverKey);
    request.setTransferTimeout(kCheckTimeoutMs);
    // The check has its own receivers; the manager's finished belongs to chat replies.
    QNetworkReply *reply = m_network->get(request);
    setDeadline(reply,
                m_deadlineMs > 0 ? std::min(m_deadlineMs, kCheckTimeoutMs) : kCheckTimeoutMs);
    m_pendingCheck = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &ChatSession::onCheckAnswered);
    connect(reply, &QNetworkReply::finished, this, &ChatSession::onCheckFinished);
}

void ChatSession::onCheckAnswered()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_pendingCheck
        || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    // Any answer at all will do; the body is never read.
    dropPendingCheck();
    emit ownServerChecked(true, QString());
}

void ChatSession::onCheckFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_pendingCheck)
        return;
    const bool answered = reply->error() == QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QString detail = answered ? QString() : reply->errorString();
    dropPendingCheck();
    emit ownServerChecked(answered, detail);
}

void ChatSession::dropPendingCheck()
{
    QNetworkReply *reply = m_pendingCheck;
    m_pendingCheck = nullptr;
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool ChatSession::ask(const QString &question, const QString &context)
{
    if (question.isEmpty() || isBusy())
        return false;
    if (const QString problem = setupProblem(); !problem.isEmpty()) {
        emit errorOccurred(problem, QString::fromUtf16(kSetupError).arg(problem.toHtmlEscaped()));
        return false;
    }
    m_lastQuestion = question;

    // The question goes out as shown, its line breaks as "<br>".
    QString sent = question;
    sent.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    m_lastSourcesFrom = int(m_sources.size());
    if (m_usesShelf && m_sourceProvider)
        m_sources += m_sourceProvider(question);
    ChatRequest::appendAndTrim(
        m_history,
        ChatRequest::message(
            QStringLiteral("user"),
            ShelfSources::withSources(ChatRequest::userContent(sent, context), lastSources())));

    const ChatRequest::Provider provider = ChatRequest::providerFor(int(m_aiMode), m_apiKey);
    const bool own = provider == ChatRequest::Provider::OwnServer;
    const QNetworkRequest request = own
        ? ChatRequest::buildOwnServerRequest(ChatRequest::ownServerEndpoint(m_serverAddress),
                                             m_serverKey)
        : ChatRequest::buildRequest(provider, m_apiKey);
    m_pendingReply = m_network->post(request,
                                     ChatRequest::buildBody(m_history, m_maxTokens, provider,
                                                            own ? m_serverModel : m_onlineModel));
    connect(m_pendingReply, &QNetworkReply::downloadProgress, this, &ChatSession::onReplyProgress);
    setDeadline(m_pendingReply,
                m_deadlineMs > 0 ? m_deadlineMs : ChatRequest::requestDeadlineMs(provider));
    emit busyChanged(true);
    return true;
}

void ChatSession::reset()
{
    const bool wasBusy = isBusy();
    // An answer still on its way belongs to the conversation being thrown away.
    dropPendingReply();
    m_history = QJsonArray();
    m_sources.clear();
    m_lastSourcesFrom = 0;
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
    const BibleTranslation *checkedAgainst = m_checkedTranslation.isEmpty()
        ? nullptr
        : BibleManager::instance()->getTranslation(m_checkedTranslation);
    // The citations point at the passages sent with this question.
    const QString html =
        ShelfSources::linkCitations(ChatReply::answerHtml(prep.shownText, checkedAgainst),
                                    m_lastSourcesFrom, int(m_sources.size()) - m_lastSourcesFrom);
    emit answerReceived(html, prep.fields, ChatReply::asksForPrepSheet(m_lastQuestion));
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
