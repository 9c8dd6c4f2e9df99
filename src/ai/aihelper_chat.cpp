// The chat exchange of the AI panel: a question becomes a request, a reply a transcript entry.
#include "ai/aihelper.h"

#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "platform/platform.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>

namespace {

const char16_t kLowMemoryWarning[] =
    u"<div style='background-color: #3e2723; padding: 10px; border-radius: 4px; border-left: 4px "
    u"solid #f44336; color: #ffcc80; margin-bottom: 10px;'><b>\u26A0\uFE0F Hardware Warning:</b> "
    u"Your system has %1GB RAM. Local AI requires at least 8GB to run at a usable speed. We "
    u"recommend switching to <b>Online AI</b> in Settings for a better experience.</div>";
const char16_t kNoKeyError[] =
    u"<span style='color: #f44336;'><b>Error:</b> Online AI selected but no API Key provided in "
    u"Settings.</span>";

constexpr int kLowMemoryGB = 7;
constexpr int kScrollIntoAnswer = 100;

// Set on a reply stopped for its size, so its end is not taken for a timeout.
const char kTooLargeProperty[] = "verantisTooLarge";

// Shown once per run of the program, whichever panel sends first.
bool lowMemoryWarningShown = false;

} // namespace

void AiHelper::setAiMode(int mode)
{
    m_aiMode = mode;
    updateState(m_state);
    resetChat();
}

void AiHelper::setApiKey(const QString &key)
{
    m_apiKey = key;
}

void AiHelper::setOnlineModel(const QString &model)
{
    m_onlineModel = model;
}

void AiHelper::setAiMaxTokens(int tokens)
{
    m_aiMaxTokens = tokens;
}

void AiHelper::sendMessage()
{
    emit aiRequestingContext();

    QString question = m_input->toPlainText().trimmed();
    if (question.isEmpty())
        return;
    if (m_aiMode == 0 && m_state != Running)
        return;
    // One exchange at a time: the button is off until the answer is in.
    if (m_pendingReply)
        return;
    m_lastQuestion = question;

    if (!lowMemoryWarningShown && m_aiMode == 0) {
        // Only the memory figure is needed here, so the adapter query is not run again.
        quint64 totalBytes = 0;
        const int ramGB = Platform::globalMemoryStatus(&totalBytes, nullptr)
                              ? ServerLaunch::ramGbFromBytes(totalBytes)
                              : 0;
        if (ramGB <= kLowMemoryGB) {
            appendHtml(QString::fromUtf16(kLowMemoryWarning).arg(ramGB));
            lowMemoryWarningShown = true;
        }
    }

    appendHtml(ChatReply::questionHtml(question));
    question.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString content = ChatRequest::userContent(question, m_contextText);

    appendHtml(ChatReply::waitingLineHtml());
    scrollToBottom();
    m_input->clear();
    m_sendButton->setEnabled(false);

    ChatRequest::appendAndTrim(m_history, ChatRequest::message(QStringLiteral("user"), content));

    const ChatRequest::Provider provider = ChatRequest::providerFor(m_aiMode, m_apiKey);
    if (provider != ChatRequest::Provider::Local && m_apiKey.isEmpty()) {
        ChatReply::removeWaitingLine(m_chatDisplay->document());
        appendHtml(QString::fromUtf16(kNoKeyError));
        // The online look is the same in every state; a local server that may be running
        // keeps its true state, so a later switch to local mode does not start a second one.
        updateState(m_state);
        return;
    }

    const QNetworkRequest request = ChatRequest::buildRequest(provider, m_apiKey);
    m_pendingReply = m_network->post(
        request, ChatRequest::buildBody(m_history, m_aiMaxTokens, provider, m_onlineModel));
    connect(m_pendingReply, &QNetworkReply::downloadProgress, this, &AiHelper::onReplyProgress);
}

void AiHelper::onReplyProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || !ChatReply::exceedsReplyLimit(bytesReceived, bytesTotal))
        return;
    reply->setProperty(kTooLargeProperty, true);
    reply->abort();
}

void AiHelper::onReplyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (reply != m_pendingReply) {
        // Dropped by a reset of the chat.
        reply->deleteLater();
        return;
    }
    m_pendingReply = nullptr;

    m_sendButton->setEnabled(m_aiMode == 1 || m_state == Running);
    QScrollBar *bar = m_chatDisplay->verticalScrollBar();
    const int mark = bar->maximum();

    const QNetworkReply::NetworkError error = reply->error();
    if (reply->property(kTooLargeProperty).toBool()) {
        ChatReply::removeWaitingLine(m_chatDisplay->document());
        appendHtml(ChatReply::errorHtml(ChatReply::tooLargeText(), QByteArray()));
    } else if (error == QNetworkReply::OperationCanceledError
               || error == QNetworkReply::TimeoutError) {
        // Nothing else stops the reply still awaited: a reset drops it before aborting.
        ChatReply::removeWaitingLine(m_chatDisplay->document());
        appendHtml(ChatReply::errorHtml(ChatReply::timedOutText(), QByteArray()));
    } else if (error != QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        ChatReply::removeWaitingLine(m_chatDisplay->document());
        appendHtml(ChatReply::errorHtml(reply->errorString(), body));
    } else {
        const ChatReply::Content content = ChatReply::parseReply(reply->readAll());
        QString answer = content.answer;
        if (content.wellFormed) {
            m_history.append(ChatRequest::message(QStringLiteral("assistant"), answer));
        }
        if (answer.isEmpty())
            answer = ChatReply::emptyAnswerText();

        ChatReply::removeWaitingLine(m_chatDisplay->document());

        const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
        if (prep.found && !prep.fields.isEmpty())
            emit requestUpdateSermonPrep(prep.fields, ChatReply::asksForPrepSheet(m_lastQuestion));

        appendHtml(ChatReply::answerHtml(prep.shownText));
    }

    bar->setValue(mark + kScrollIntoAnswer);
    reply->deleteLater();
}

void AiHelper::dropPendingReply()
{
    QNetworkReply *reply = m_pendingReply;
    m_pendingReply = nullptr;
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}
