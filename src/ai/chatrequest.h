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

// UnknownKey: online with a key no known company issued; it is sent nowhere.
enum class Provider { Local, Groq, OpenRouter, OwnServer, OpenAI, UnknownKey };

// The first message of every conversation.
QString systemPrompt();
QJsonObject message(const QString &role, const QString &content);

// The user message: the question alone, or wrapped with the open tab's text, of which only
// the last 6000 characters are sent.
QString userContent(const QString &question, const QString &context);

// Appends the user message and keeps the system message plus the 10 most recent messages.
void appendAndTrim(QJsonArray &history, const QJsonObject &userMessage);

// Local mode (0) talks to the server we start, mode 2 to the user's own server; online, the
// key goes to the company that issued it (keyIssuer), and nowhere when that is unknown.
Provider providerFor(int aiMode, const QString &apiKey);
// The issuer by the key's prefix, as typed (case and blanks count): "gsk_" Groq, "sk-or-"
// OpenRouter, "sk-ant-" (Anthropic, whose API this is not) none, any other "sk-" OpenAI.
Provider keyIssuer(const QString &apiKey);
// "Groq", "OpenRouter", "OpenAI"; empty for the others.
QString providerName(Provider provider);
// One line for the settings tab: where a key goes, or that it goes nowhere and which keys
// are known.
QString keyDestinationText(const QString &apiKey);
QUrl endpoint(Provider provider);
// The model asked for: the setting, or the provider's default when it is empty. The Groq
// model that is the setting's default means nothing to OpenAI, which gets its own.
QString cloudModel(Provider provider, const QString &setting);
// Port the local server is started on and reached at.
int localPort();

// How long a request may go without any data arriving before it is given up. The local
// server sends nothing until its whole answer is written, which on a slow computer takes
// minutes, so it gets longer than the cloud services.
int transferTimeoutMs(Provider provider);
// How long a request may take in all, however steadily a server keeps sending: the same
// figures as totals, so a server trickling bytes cannot keep a question open for good.
int requestDeadlineMs(Provider provider);

// URL, headers and transfer timeout; the key only ever goes into the Authorization header.
QNetworkRequest buildRequest(Provider provider, const QString &apiKey);
// The same for the user's own server at endpoint; without a key no Authorization is sent.
QNetworkRequest buildOwnServerRequest(const QUrl &endpoint, const QString &key);
// model: the cloud model (the default one when empty), or the own server's model (left out
// when empty: a server with one model needs none).
QByteArray buildBody(const QJsonArray &history, int maxTokens, Provider provider,
                     const QString &model);

// The chat-completions address of a server the user runs: a base address such as
// "http://localhost:8080/v1" gets "/chat/completions", a bare host "/v1/chat/completions",
// a full ".../chat/completions" stays; without a scheme "http://" is assumed. An empty URL
// when the text is no usable http(s) address.
QUrl ownServerEndpoint(const QString &address);
// Where such a server lists its models, which tells whether it answers at all.
QUrl modelsUrl(const QUrl &chatEndpoint);
// A host that is this computer: "localhost", 127.x.x.x or ::1. Names that merely start like
// one ("127.0.0.1.example.com") are not.
bool isLoopbackHost(const QString &host);
// Whatever goes to this address (questions, a key) can be read on the way: plain http:// to
// another computer.
bool travelsUnencrypted(const QUrl &endpoint);

// Tests point every endpoint at a fake server on the loopback interface; the path of each
// endpoint is kept. An empty URL restores the real endpoints.
void setTestBaseUrl(const QUrl &baseUrl);
// Tests shorten the transfer timeout of every request; 0 restores the real ones.
void setTestTransferTimeout(int ms);

} // namespace ChatRequest
