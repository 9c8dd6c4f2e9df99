#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// How a question becomes a chat-completions request: the system prompt, the context of the
// open tab, the trimmed history, and the endpoint, headers and body for the chosen engine.
namespace ChatRequest {

enum class Provider { Local, Groq, OpenRouter };

// The first message of every conversation.
QString systemPrompt();
QJsonObject message(const QString &role, const QString &content);

// The user message: the question alone, or wrapped with the open tab's text, of which only
// the last 6000 characters are sent.
QString userContent(const QString &question, const QString &context);

// Appends the user message and keeps the system message plus the 10 most recent messages.
void appendAndTrim(QJsonArray &history, const QJsonObject &userMessage);

// Local mode (0) talks to our own server; online, the key's prefix picks the provider and
// every other key goes to Groq.
Provider providerFor(int aiMode, const QString &apiKey);
QUrl endpoint(Provider provider);
// Port the local server is started on and reached at.
int localPort();

// How long a request may go without any data arriving before it is given up. The local
// server sends nothing until its whole answer is written, which on a slow computer takes
// minutes, so it gets longer than the cloud services.
int transferTimeoutMs(Provider provider);

// URL, headers and transfer timeout; the key only ever goes into the Authorization header.
QNetworkRequest buildRequest(Provider provider, const QString &apiKey);
QByteArray buildBody(const QJsonArray &history, int maxTokens, Provider provider,
                     const QString &onlineModel);

// Tests point every endpoint at a fake server on the loopback interface; the path of each
// endpoint is kept. An empty URL restores the real endpoints.
void setTestBaseUrl(const QUrl &baseUrl);
// Tests shorten the transfer timeout of every request; 0 restores the real ones.
void setTestTransferTimeout(int ms);

} // namespace ChatRequest
