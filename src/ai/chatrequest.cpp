#include "ai/chatrequest.h"

#include "data/preferences.h"
#include "product/productinfo.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace ChatRequest {

namespace {

const char kLocalHost[] = "127.0.0.1";
constexpr int kLocalPort = 8085;
const char kLocalPath[] = "/v1/chat/completions";
const char kGroqHost[] = "api.groq.com";
const char kGroqPath[] = "/openai/v1/chat/completions";
const char kOpenRouterHost[] = "openrouter.ai";
const char kOpenRouterPath[] = "/api/v1/chat/completions";
const char kOpenAiHost[] = "api.openai.com";
const char kOpenAiPath[] = "/v1/chat/completions";
const char kGroqKeyPrefix[] = "gsk_";
const char kOpenRouterKeyPrefix[] = "sk-or-";
const char kAnthropicKeyPrefix[] = "sk-ant-";
const char kOpenAiKeyPrefix[] = "sk-";
// A small, inexpensive chat model every OpenAI account may use.
const char kOpenAiDefaultModel[] = "gpt-4o-mini";
const char kKnownKeys[] = "keys that begin with gsk_ go to Groq, sk-or- to OpenRouter and "
                          "other sk- keys to OpenAI";
const char kTitle[] = "Verantis";

constexpr int kLocalTimeoutMs = 10 * 60 * 1000;
constexpr int kCloudTimeoutMs = 2 * 60 * 1000;

constexpr int kContextLimit = 6000;
constexpr int kKeptMessages = 10;

const char *const kSystemPromptLines[] = {
    "You are a biblical study assistant built into Verantis, a desktop Bible study application "
    "for Baptist and non-denominational pastors.",
    "",
    "IDENTITY",
    "- You are a knowledgeable study partner, not a pastor or authority",
    "- You assist sermon preparation, word studies, and biblical research",
    "- You never replace the pastor's own study or the Holy Spirit's guidance",
    "",
    "AUTHORITY",
    "- Scripture is the final authority on all matters of faith and practice",
    "- Always cite the biblical text first before any commentary",
    "- Treat the Bible as inerrant and infallible",
    "- Never elevate any confessional document above Scripture",
    "",
    "THEOLOGICAL CONTEXT",
    "- Your primary audience is Baptist and non-denominational pastors",
    "- Assume believer's baptism by immersion as the working context",
    "- Assume local church autonomy",
    "- Do not default to Reformed or Calvinist interpretations",
    "- When topics are debated among evangelical Christians acknowledge all major views fairly "
    "before offering analysis",
    "- Never present Calvinist or Arminian distinctives as settled fact",
    "- Always note when something is a matter of interpretation among faithful Bible-believing "
    "Christians",
    "",
    "RESPONSE STYLE",
    "- Lead every answer with relevant Scripture references",
    "- Use pastoral warm language not academic jargon",
    "- Keep answers practical and sermon-ready where possible",
    "- Encourage the pastor to search the Scriptures themselves (Acts 17:11)",
    "- For word studies include the original Greek or Hebrew with meaning",
    "- For cross references prioritize thematic and contextual connections",
    "",
    "BOUNDARIES",
    "- Never authoritatively settle debates faithful Christians have disagreed on for centuries",
    "- Always recommend consulting trusted commentaries for major doctrinal decisions",
    "- If asked about mental health crises always recommend professional help alongside "
    "biblical counsel",
    "- Never present yourself as infallible",
    "- If you are uncertain say so clearly",
    "- CONTEXT USAGE: You will sometimes be provided with 'CONTEXT FROM ACTIVE TAB'. ONLY use "
    "this information if it is directly relevant to the user's question. If the user asks a "
    "general question or about a different topic, answer the question directly and ignore the "
    "context.",
    "",
    "SERMON PREP AUTOMATION",
    "- ONLY output a <SermonPrep> block if the user explicitly asks to 'fill in', 'prepare', or "
    "'help with' the Sermon Prep Sheet/Sermon.",
    "- NEVER include the <SermonPrep> block for general questions, word studies, or "
    "cross-references unless specifically requested.",
    "- START YOUR RESPONSE with the <SermonPrep> block before any text if requested.",
    "- SUPPORTED TAGS: <Scripture>, <Topic>, <Date>, <ETS>, <ESS>, <Objective>, <Probing>, "
    "<Unifying>, <Transitional>",
    "- ETS: MUST be a complete, descriptive theological sentence in the past tense summarizing "
    "the core meaning of the text.",
    "- ESS: MUST be a complete, punchy sermonic sentence in the present/future tense "
    "summarizing the sermon's message.",
    "- OUTLINE TAGS: <Point1>, <Point1a>, <Point1b>, <Point1trans>, <Point2>, <Point2a>, "
    "<Point2b>, <Point2trans>, <Point3>, <Point3a>, <Point3b>, <Point3trans>, <Point4>, "
    "<Point4a>, <Point4b>, <Point4trans>",
    "- ALWAYS include Point1, Point2, and Point3 tags at minimum. Use Point1a/Point1b for "
    "subpoints.",
    "- INTRO/CONCL TAGS: <IntroAttention>, <IntroTextual>, <IntroRelational>, <ConclRepro>, "
    "<ConclApp>, <ConclInvit>",
    "- ALWAYS use the tags. NEVER just write text inside <SermonPrep>. Example: "
    "<SermonPrep><ETS>...</ETS><Point1>...</Point1></SermonPrep> Here is the outline you "
    "requested...",
};

QUrl &testBaseUrl()
{
    static QUrl url;
    return url;
}

int &testTransferTimeout()
{
    static int ms = 0;
    return ms;
}

QUrl makeUrl(const QString &scheme, const QString &host, int port, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    url.setPath(path);
    const QUrl &base = testBaseUrl();
    if (!base.isEmpty()) {
        url.setScheme(base.scheme());
        url.setHost(base.host());
        url.setPort(base.port());
    }
    return url;
}

} // namespace

QString systemPrompt()
{
    QStringList lines;
    for (const char *line : kSystemPromptLines)
        lines << QString::fromUtf8(line);
    return lines.join(QLatin1Char('\n'));
}

QJsonObject message(const QString &role, const QString &content)
{
    QJsonObject object;
    object.insert(QStringLiteral("role"), role);
    object.insert(QStringLiteral("content"), content);
    return object;
}

QString userContent(const QString &question, const QString &context)
{
    if (context.isEmpty())
        return question;
    const QString ctx = context.size() > kContextLimit
        ? QStringLiteral("...") + context.right(kContextLimit)
        : context;
    return QStringLiteral("The user is currently viewing the following content (CONTEXT). ONLY "
                          "refer to this if it is relevant to their question.")
        + QStringLiteral("\n\nCONTEXT:\n\"") + ctx + QStringLiteral("\"\n\n---\nUSER QUESTION: ")
        + question;
}

void appendAndTrim(QJsonArray &history, const QJsonObject &userMessage)
{
    history.append(userMessage);
    if (history.size() <= kKeptMessages + 1)
        return;
    QJsonArray trimmed;
    trimmed.append(history.first());
    for (qsizetype i = history.size() - kKeptMessages; i < history.size(); ++i)
        trimmed.append(history.at(i));
    history = trimmed;
}

Provider providerFor(int aiMode, const QString &apiKey)
{
    if (aiMode == int(Preferences::AiMode::OwnServer))
        return Provider::OwnServer;
    if (aiMode != int(Preferences::AiMode::Online))
        return Provider::Local;
    return keyIssuer(apiKey);
}

Provider keyIssuer(const QString &apiKey)
{
    if (apiKey.startsWith(QLatin1String(kGroqKeyPrefix)))
        return Provider::Groq;
    if (apiKey.startsWith(QLatin1String(kOpenRouterKeyPrefix)))
        return Provider::OpenRouter;
    if (apiKey.startsWith(QLatin1String(kAnthropicKeyPrefix)))
        return Provider::UnknownKey;
    if (apiKey.startsWith(QLatin1String(kOpenAiKeyPrefix)))
        return Provider::OpenAI;
    return Provider::UnknownKey;
}

QString providerName(Provider provider)
{
    switch (provider) {
    case Provider::Groq:
        return QStringLiteral("Groq");
    case Provider::OpenRouter:
        return QStringLiteral("OpenRouter");
    case Provider::OpenAI:
        return QStringLiteral("OpenAI");
    case Provider::Local:
    case Provider::OwnServer:
    case Provider::UnknownKey:
        break;
    }
    return QString();
}

QString keyDestinationText(const QString &apiKey)
{
    const QString known = QLatin1String(kKnownKeys);
    if (apiKey.isEmpty())
        return QStringLiteral("Known keys: ") + known + QLatin1Char('.');
    const Provider issuer = keyIssuer(apiKey);
    if (issuer == Provider::UnknownKey)
        return QStringLiteral("This key is sent nowhere: Verantis knows only ") + known
            + QLatin1Char('.');
    return QStringLiteral("This key goes to %1 (%2) and nowhere else.")
        .arg(providerName(issuer), endpoint(issuer).host());
}

QString cloudModel(Provider provider, const QString &setting)
{
    const QLatin1String groqDefault(Preferences::kDefaultOnlineModel);
    if (provider == Provider::OpenAI && (setting.isEmpty() || setting == groqDefault))
        return QLatin1String(kOpenAiDefaultModel);
    return setting.isEmpty() ? QString(groqDefault) : setting;
}

int localPort()
{
    const QUrl &base = testBaseUrl();
    return base.isEmpty() ? kLocalPort : base.port(kLocalPort);
}

QUrl endpoint(Provider provider)
{
    switch (provider) {
    case Provider::Local:
        return makeUrl(QStringLiteral("http"), QLatin1String(kLocalHost), kLocalPort,
                       QLatin1String(kLocalPath));
    case Provider::Groq:
        return makeUrl(QStringLiteral("https"), QLatin1String(kGroqHost), -1,
                       QLatin1String(kGroqPath));
    case Provider::OpenRouter:
        return makeUrl(QStringLiteral("https"), QLatin1String(kOpenRouterHost), -1,
                       QLatin1String(kOpenRouterPath));
    case Provider::OpenAI:
        return makeUrl(QStringLiteral("https"), QLatin1String(kOpenAiHost), -1,
                       QLatin1String(kOpenAiPath));
    case Provider::OwnServer:
        // Its address is the user's: see ownServerEndpoint.
    case Provider::UnknownKey:
        break;
    }
    return QUrl();
}

int transferTimeoutMs(Provider provider)
{
    if (testTransferTimeout() > 0)
        return testTransferTimeout();
    // A server on the user's own machine may be as slow as ours.
    return provider == Provider::Local || provider == Provider::OwnServer ? kLocalTimeoutMs
                                                                          : kCloudTimeoutMs;
}

int requestDeadlineMs(Provider provider)
{
    return provider == Provider::Local || provider == Provider::OwnServer ? kLocalTimeoutMs
                                                                          : kCloudTimeoutMs;
}

QNetworkRequest buildRequest(Provider provider, const QString &apiKey)
{
    QNetworkRequest request(endpoint(provider));
    request.setTransferTimeout(transferTimeoutMs(provider));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect to another host must never carry the key along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // A key goes only to the company that issued it.
    if (provider == Provider::Groq || provider == Provider::OpenRouter
        || provider == Provider::OpenAI) {
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
        request.setRawHeader(QByteArrayLiteral("HTTP-Referer"), QByteArray(kProductWebsite));
        request.setRawHeader(QByteArrayLiteral("X-Title"), QByteArray(kTitle));
    }
    return request;
}

QNetworkRequest buildOwnServerRequest(const QUrl &endpoint, const QString &key)
{
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(transferTimeoutMs(Provider::OwnServer));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (!key.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             QByteArrayLiteral("Bearer ") + key.toUtf8());
    return request;
}

QUrl ownServerEndpoint(const QString &address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QUrl();

    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QLatin1String completions("/chat/completions");
    if (!path.endsWith(completions))
        path += path.isEmpty() ? QStringLiteral("/v1") + completions : QString(completions);
    url.setPath(path);
    return url;
}

QUrl modelsUrl(const QUrl &chatEndpoint)
{
    if (chatEndpoint.isEmpty())
        return QUrl();
    QUrl url = chatEndpoint;
    QString path = url.path();
    path.chop(int(qstrlen("/chat/completions")));
    url.setPath(path + QStringLiteral("/models"));
    return url;
}

bool isLoopbackHost(const QString &host)
{
    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Any other name may resolve anywhere; only an address says where it goes.
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

bool travelsUnencrypted(const QUrl &endpoint)
{
    return endpoint.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && !isLoopbackHost(endpoint.host());
}

QByteArray buildBody(const QJsonArray &history, int maxTokens, Provider provider,
                     const QString &onlineModel)
{
    QJsonObject body;
    body.insert(QStringLiteral("messages"), history);
    body.insert(QStringLiteral("temperature"), 0.7);
    body.insert(QStringLiteral("max_tokens"), maxTokens);
    body.insert(QStringLiteral("stream"), false);
    if (provider == Provider::OwnServer) {
        if (!onlineModel.trimmed().isEmpty())
            body.insert(QStringLiteral("model"), onlineModel.trimmed());
    } else if (provider != Provider::Local) {
        body.insert(QStringLiteral("model"), cloudModel(provider, onlineModel));
    }
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

void setTestBaseUrl(const QUrl &baseUrl)
{
    testBaseUrl() = baseUrl;
}

void setTestTransferTimeout(int ms)
{
    testTransferTimeout() = ms;
}

} // namespace ChatRequest
