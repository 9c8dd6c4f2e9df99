// The conversation without a window: what a question sends, what a reply reports, and how
// failures and a reset leave the history; against a fake chat-completions server.
#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "ai/chatsession.h"
#include "ai/shelfsources.h"
#include "data/biblemanager.h"
#include "data/preferences.h"
#include "support/fakechatserver.h"
#include "support/testutil.h"
#include "support/trickleserver.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using FieldMap = QMap<QString, QString>;
using Mode = FakeChatServer::Mode;
using AiMode = Preferences::AiMode;

namespace {

QStringList roles(const QJsonArray &messages)
{
    QStringList list;
    for (const QJsonValue &message : messages)
        list << message.toObject().value("role").toString();
    return list;
}

// What a session reported, in order: "busy", "idle", "answer" or "error".
struct Recorder
{
    explicit Recorder(ChatSession &session)
    {
        QObject::connect(&session, &ChatSession::busyChanged, &context,
                         [this](bool busy) { events << (busy ? "busy" : "idle"); });
        QObject::connect(&session, &ChatSession::answerReceived, &context,
                         [this](const QString &html, const FieldMap &fields, bool requested) {
                             events << "answer";
                             answerHtml = html;
                             prepFields = fields;
                             prepRequested = requested;
                         });
        QObject::connect(&session, &ChatSession::errorOccurred, &context,
                         [this](const QString &message, const QString &html) {
                             events << "error";
                             errorMessage = message;
                             errorHtml = html;
                         });
    }
    bool finished() const { return events.contains("answer") || events.contains("error"); }

    QStringList events;
    QString answerHtml;
    FieldMap prepFields;
    bool prepRequested = false;
    QString errorMessage;
    QString errorHtml;
    // Last, so it goes first: the connections end with the recorder, not with the session.
    QObject context;
};

} // namespace

class TestChatSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ask_sendsConversationAndReportsAnswer();
    void answer_checkedAgainstTheChosenTranslation();
    void ask_endpointAndHeadersPerModeAndKey_data();
    void ask_endpointAndHeadersPerModeAndKey();
    void ask_nothingWhenEmptyOrStillWaiting();
    void ask_onlineWithoutKey_errorAtOnceQuestionKept();
    void setupProblem_perMode_data();
    void setupProblem_perMode();
    void ownServer_askGoesToItsAddress_data();
    void ownServer_askGoesToItsAddress();
    void ownServer_checkTellsWhetherItAnswers();
    void failure_reportedAndQuestionKept_data();
    void failure_reportedAndQuestionKept();
    void reset_dropsAnswerOnItsWay();
    void deadline_tricklingServerGivenUp_data();
    void deadline_tricklingServerGivenUp();
    void destroyedWhileWaiting_reportsNothing();
    void shelf_passagesGoWithQuestionAndCitationsLink_data();
    void shelf_passagesGoWithQuestionAndCitationsLink();
    void shelf_namedVersesAndOpenChapterComeFirst_data();
    void shelf_namedVersesAndOpenChapterComeFirst();

private:
    FakeChatServer m_chat;
    // A tiny shelf: a verse, a commentary note and a dictionary entry on the new birth.
    QTemporaryDir m_shelfDir;
    std::unique_ptr<ShelfIndex> m_index;
};

void TestChatSession::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_chat.listen());

    QVERIFY(TestUtil::writeFile(
        m_shelfDir.filePath("bibles/EnglishKJBible.xml"),
        "<?xml version=\"1.0\"?><bible module=\"engTEST\" name=\"Test\"><book number=\"43\">"
        "<chapter number=\"3\"><verse number=\"3\">Except a man be born again, he cannot see the "
        "kingdom.</verse></chapter></book></bible>"));
    QVERIFY(TestUtil::writeFile(
        m_shelfDir.filePath("commentaries/Scofield.xml"),
        "<?xml version=\"1.0\"?><commentary module=\"Scofield\" name=\"Scofield Notes\">"
        "<entry book=\"43\" chapter=\"3\" verse=\"3\" to=\"3\" heading=\"New birth\">"
        "&lt;p&gt;Being born again is the regeneration of the heart.&lt;/p&gt;</entry>"
        "<entry book=\"43\" chapter=\"3\" verse=\"14\" to=\"16\">"
        "&lt;p&gt;The eternal love of the Father.&lt;/p&gt;</entry>"
        "<entry book=\"43\" chapter=\"1\" verse=\"1\" to=\"1\">"
        "&lt;p&gt;The eternal Word, the love of God made known.&lt;/p&gt;</entry>"
        "</commentary>"));
    QVERIFY(TestUtil::writeFile(m_shelfDir.filePath("dict/EASTON.xml"),
                                "<?xml version=\"1.0\"?><dictionary><item><title>Regeneration"
                                "</title><description>&lt;p&gt;The change of heart called the "
                                "new birth.&lt;/p&gt;</description></item></dictionary>"));
    ShelfIndex::Shelf shelf;
    shelf.bibleFolders = {m_shelfDir.filePath("bibles")};
    shelf.commentaryFolders = {m_shelfDir.filePath("commentaries")};
    shelf.dictionaryFolders = {m_shelfDir.filePath("dict")};
    m_index = std::make_unique<ShelfIndex>(m_shelfDir.filePath("index"));
    m_index->setShelf(shelf);
    QSignalSpy ready(m_index.get(), &ShelfIndex::ready);
    m_index->build();
    QVERIFY(ready.wait(60000));
}

void TestChatSession::init()
{
    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("An answer.");
    ChatRequest::setTestBaseUrl(m_chat.baseUrl());
    ChatRequest::setTestTransferTimeout(0);
}

void TestChatSession::cleanup()
{
    m_chat.releaseReply();
}

void TestChatSession::ask_sendsConversationAndReportsAnswer()
{
    ChatSession session;
    session.setAiMode(AiMode::Online);
    session.setApiKey("gsk_key");
    session.setOnlineModel("test-model");
    session.setMaxTokens(512);
    Recorder seen(session);
    const QString answer = "<SermonPrep><Topic>Love</Topic></SermonPrep>See 1 John 4:8.";
    m_chat.setAnswer(answer);

    QVERIFY(session.ask("Fill the sheet:\nwhat is <love>?", "John 4\n7 A woman of Samaria."));
    QVERIFY(session.isBusy());
    QCOMPARE(seen.events, QStringList {"busy"});
    QTRY_VERIFY(seen.finished());

    // The busy state ends before the answer is reported, so its receiver may ask again.
    QCOMPARE(seen.events, (QStringList {"busy", "idle", "answer"}));
    QVERIFY(!session.isBusy());
    QCOMPARE(seen.answerHtml, ChatReply::answerHtml("See 1 John 4:8."));
    QVERIFY(seen.answerHtml.contains("bible://1 John 4:8"));
    QCOMPARE(seen.prepFields, (FieldMap {{"topic", "Love"}}));
    QVERIFY(seen.prepRequested);

    const QJsonObject body = m_chat.lastRequest().json();
    QCOMPARE(body.value("model").toString(), QString("test-model"));
    QCOMPARE(body.value("max_tokens").toInt(), 512);
    const QJsonArray sent = body.value("messages").toArray();
    QCOMPARE(roles(sent), (QStringList {"system", "user"}));
    QCOMPARE(sent.at(0).toObject().value("content").toString(), ChatRequest::systemPrompt());
    QCOMPARE(sent.at(1).toObject().value("content").toString(),
             ChatRequest::userContent("Fill the sheet:<br>what is <love>?",
                                      "John 4\n7 A woman of Samaria."));

    // The history keeps the whole answer, tags included; the question keeps its line break.
    QCOMPARE(roles(session.history()), (QStringList {"system", "user", "assistant"}));
    QCOMPARE(session.history().last().toObject().value("content").toString(), answer);
    QCOMPARE(session.lastQuestion(), QString("Fill the sheet:\nwhat is <love>?"));
}

// The reply from the server is checked against the installed translation the panel chose.
void TestChatSession::answer_checkedAgainstTheChosenTranslation()
{
    QTemporaryDir bibles;
    QVERIFY(
        TestUtil::writeFile(bibles.filePath("EnglishKJBible.xml"), TestUtil::smallBible("KJV")));
    BibleManager::instance()->scanTranslations(bibles.path());
    const QString name = BibleManager::instance()->getTranslationNames().value(0);
    QVERIFY(!name.isEmpty());

    ChatSession session;
    session.setAiMode(AiMode::Online);
    session.setApiKey("gsk_key");
    session.setCheckedTranslation(name);
    Recorder seen(session);
    m_chat.setAnswer("John 3:2 is real, John 22:5 is not; \"KJV text of 43:3:1.\" (John 3:1) is "
                     "right, \"KJV words of 43:3:2.\" (John 3:2) is not.");
    QVERIFY(session.ask("Check these.", QString()));
    QTRY_VERIFY(seen.finished());
    QVERIFY(seen.answerHtml.contains("bible://John 3:2"));
    QCOMPARE(seen.answerHtml.count("(no such verse)"), 1);
    QVERIFY(seen.answerHtml.contains("John 22:5 <i>(no such verse)</i>"));
    QCOMPARE(seen.answerHtml.count("(not the words of " + name + ")"), 1);
}

void TestChatSession::ask_endpointAndHeadersPerModeAndKey_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("model"); // the model asked for without one set

    const QString groqDefault = Preferences::kDefaultOnlineModel;
    QTest::newRow("groq") << int(AiMode::Online) << "gsk_abc"
                          << QByteArray("/openai/v1/chat/completions") << groqDefault;
    QTest::newRow("openrouter") << int(AiMode::Online) << "sk-or-v1-abc"
                                << QByteArray("/api/v1/chat/completions") << groqDefault;
    QTest::newRow("openai key, its own endpoint and model")
        << int(AiMode::Online) << "sk-proj-abc" << QByteArray("/v1/chat/completions")
        << "gpt-4o-mini";
    QTest::newRow("local ignores the key")
        << int(AiMode::Local) << "gsk_abc" << QByteArray("/v1/chat/completions") << QString();
}

void TestChatSession::ask_endpointAndHeadersPerModeAndKey()
{
    QFETCH(int, mode);
    QFETCH(QString, key);
    QFETCH(QByteArray, path);

    ChatSession session;
    session.setAiMode(AiMode(mode));
    session.setApiKey(key);
    Recorder seen(session);
    QVERIFY(session.ask("Hello", QString()));
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.events.last(), QString("answer"));

    const bool online = mode == int(AiMode::Online);
    const FakeChatServer::Request request = m_chat.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("authorization"),
             online ? "Bearer " + key.toUtf8() : QByteArray());
    QCOMPARE(request.headers.value("http-referer"),
             online ? QByteArray("https://verantis.app") : QByteArray());
    QCOMPARE(request.headers.value("x-title"), online ? QByteArray("Verantis") : QByteArray());
    // Without a model of its own, the provider's default goes out; the local server gets none.
    QCOMPARE(request.json().contains("model"), online);
    if (online)
        QTEST(request.json().value("model").toString(), "model");
}

void TestChatSession::ask_nothingWhenEmptyOrStillWaiting()
{
    ChatSession session;
    session.setAiMode(AiMode::Online);
    session.setApiKey("gsk_key");
    Recorder seen(session);
    const qsizetype before = m_chat.requests().size();

    QVERIFY(!session.ask(QString(), QString()));
    QCOMPARE(roles(session.history()), QStringList {"system"});
    QVERIFY(seen.events.isEmpty());

    m_chat.setMode(Mode::Slow);
    m_chat.setAnswer("Patience.");
    QVERIFY(session.ask("First", QString()));
    QTRY_VERIFY(m_chat.hasHeldReply());
    QVERIFY(!session.ask("Second", QString()));
    QCOMPARE(roles(session.history()), (QStringList {"system", "user"}));
    QCOMPARE(session.lastQuestion(), QString("First"));

    m_chat.releaseReply();
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.events, (QStringList {"busy", "idle", "answer"}));
    QCOMPARE(m_chat.requests().size(), before + 1);
}

void TestChatSession::ask_onlineWithoutKey_errorAtOnceQuestionKept()
{
    ChatSession session;
    session.setAiMode(AiMode::Online);
    Recorder seen(session);
    const qsizetype before = m_chat.requests().size();

    // Nothing leaves and nothing is kept: the question stays with whoever asked it.
    QVERIFY(!session.ask("Anyone there?", QString()));
    QCOMPARE(seen.events, QStringList {"error"});
    QCOMPARE(seen.errorMessage, QString("No API key: add one on the settings tab"));
    QCOMPARE(seen.errorHtml,
             QString("<span style='color: #f48771;'><b>Error:</b> No API key: add "
                     "one on the settings tab</span>"));
    QVERIFY(!session.isBusy());
    QCOMPARE(roles(session.history()), QStringList {"system"});

    session.setApiKey("gsk_now");
    QVERIFY(session.ask("Now?", QString()));
    QTRY_VERIFY(seen.events.contains("answer"));
    QCOMPARE(m_chat.requests().size(), before + 1);
    const QJsonArray sent = m_chat.lastRequest().json().value("messages").toArray();
    QCOMPARE(roles(sent), (QStringList {"system", "user"}));
    QCOMPARE(sent.at(1).toObject().value("content").toString(), QString("Now?"));
}

void TestChatSession::setupProblem_perMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("agreed"); // the unencrypted address the user said yes to
    QTest::addColumn<QString>("problem");

    const QString unknownKey = "The API key is not sent: Verantis knows only keys that begin "
                               "with gsk_ (Groq), sk-or- (OpenRouter) and sk- (OpenAI)";
    const QString lan = "http://192.168.1.20:11434/v1/chat/completions";
    const QString unencrypted = "Nothing is sent to " + lan
        + ": it is not encrypted and not on this computer. Confirm it on the settings tab, or "
          "use an https:// address";
    QTest::newRow("local needs nothing here") << 0 << ""
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("online with a key") << 1 << "gsk_x"
                                       << ""
                                       << ""
                                       << "";
    QTest::newRow("online with an openai key") << 1 << "sk-proj-x"
                                               << ""
                                               << ""
                                               << "";
    QTest::newRow("online without a key") << 1 << ""
                                          << "http://localhost:8080/v1"
                                          << ""
                                          << "No API key: add one on the settings tab";
    QTest::newRow("online, key of an unknown company") << 1 << "pplx-abc"
                                                       << ""
                                                       << "" << unknownKey;
    QTest::newRow("online, anthropic key") << 1 << "sk-ant-api03-x"
                                           << ""
                                           << "" << unknownKey;
    QTest::newRow("own server, no key needed") << 2 << ""
                                               << "http://localhost:8080/v1"
                                               << ""
                                               << "";
    QTest::newRow("own server without address") << 2 << "gsk_x"
                                                << " "
                                                << ""
                                                << "No server address: add one on the settings tab";
    QTest::newRow("own server, not a web address")
        << 2 << ""
        << "file:///etc/passwd"
        << ""
        << "The server address \"file:///etc/passwd\" is not a web address such as "
           "http://localhost:8080/v1";
    QTest::newRow("own server, plain http on the network") << 2 << ""
                                                           << "http://192.168.1.20:11434/v1"
                                                           << "" << unencrypted;
    QTest::newRow("own server, another address agreed to")
        << 2 << ""
        << "http://192.168.1.20:11434/v1"
        << "http://192.168.1.21:11434/v1/chat/completions" << unencrypted;
    QTest::newRow("own server, plain http agreed to") << 2 << ""
                                                      << "192.168.1.20:11434/v1" << lan << "";
    QTest::newRow("own server, https on the network") << 2 << ""
                                                      << "https://192.168.1.20/v1"
                                                      << ""
                                                      << "";
    QTest::newRow("own server, plain http on this computer") << 2 << ""
                                                             << "http://127.0.0.1:11434/v1"
                                                             << ""
                                                             << "";
}

void TestChatSession::setupProblem_perMode()
{
    QFETCH(int, mode);
    QFETCH(QString, key);
    QFETCH(QString, address);
    QFETCH(QString, problem);

    ChatSession session;
    session.setAiMode(AiMode(mode));
    session.setApiKey(key);
    session.setServerAddress(address);
    session.setServerKey("own-server-secret");
    QFETCH(QString, agreed);
    session.setUnencryptedServer(agreed);
    QCOMPARE(session.setupProblem(), problem);
    if (problem.isEmpty())
        return;
    Recorder seen(session);
    const qsizetype before = m_chat.requests().size();
    QVERIFY(!session.ask("Hello?", QString()));
    QCOMPARE(seen.events, QStringList {"error"});
    QCOMPARE(seen.errorMessage, problem);
    QVERIFY(!seen.errorHtml.contains("<b>Error:</b> The server address \"file"));
    QCOMPARE(roles(session.history()), QStringList {"system"});
    // Not even the check whether a server answers goes out, key and all.
    QSignalSpy checked(&session, &ChatSession::ownServerChecked);
    session.checkOwnServer();
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.at(0).at(0).toBool(), false);
    QCOMPARE(checked.at(0).at(1).toString(), problem);
    QTest::qWait(50);
    QCOMPARE(m_chat.requests().size(), before);
}

void TestChatSession::ownServer_askGoesToItsAddress_data()
{
    QTest::addColumn<QString>("path"); // what the user types after host and port
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("sentPath");

    QTest::newRow("base address, no key, no model") << "/v1"
                                                    << ""
                                                    << "" << QByteArray("/v1/chat/completions");
    QTest::newRow("full address, key and model")
        << "/api/v1/chat/completions"
        << "local-secret"
        << "qwen2.5:7b" << QByteArray("/api/v1/chat/completions");
}

void TestChatSession::ownServer_askGoesToItsAddress()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, model);
    QFETCH(QByteArray, sentPath);

    ChatSession session;
    session.setAiMode(AiMode::OwnServer);
    // The cloud key never goes to the user's server.
    session.setApiKey("gsk_cloud_key");
    session.setServerAddress(m_chat.baseUrl().toString() + path);
    session.setServerKey(key);
    session.setServerModel(model);
    Recorder seen(session);
    m_chat.setAnswer("Read Romans 8:28.");

    QVERIFY(session.ask("Comfort?", QString()));
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.events, (QStringList {"busy", "idle", "answer"}));
    QVERIFY(seen.answerHtml.contains("bible://Romans 8:28"));
    const FakeChatServer::Request request = m_chat.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, sentPath);
    QCOMPARE(request.headers.value("authorization"),
             key.isEmpty() ? QByteArray() : "Bearer " + key.toUtf8());
    QCOMPARE(request.json().contains("model"), !model.isEmpty());
    QCOMPARE(request.json().value("model").toString(), model);
    QCOMPARE(roles(session.history()), (QStringList {"system", "user", "assistant"}));
}

void TestChatSession::ownServer_checkTellsWhetherItAnswers()
{
    ChatSession session;
    session.setAiMode(AiMode::OwnServer);
    session.setServerKey("local-secret");
    QSignalSpy checked(&session, &ChatSession::ownServerChecked);

    session.setServerAddress(m_chat.baseUrl().toString() + "/v1");
    session.checkOwnServer();
    QTRY_COMPARE(checked.size(), 1);
    QCOMPARE(checked.at(0).at(0).toBool(), true);
    QCOMPARE(m_chat.lastRequest().method, QByteArray("GET"));
    QCOMPARE(m_chat.lastRequest().path, QByteArray("/v1/models"));
    QCOMPARE(m_chat.lastRequest().headers.value("authorization"),
             QByteArray("Bearer local-secret"));

    // Any answer counts, even one refusing the request.
    m_chat.setMode(Mode::HttpError);
    session.setServerAddress(m_chat.baseUrl().toString() + "/v1/chat/completions");
    session.checkOwnServer();
    QTRY_COMPARE(checked.size(), 2);
    QCOMPARE(checked.at(1).at(0).toBool(), true);

    session.setServerAddress(FakeChatServer::refusedUrl().toString() + "/v1");
    session.checkOwnServer();
    QTRY_COMPARE(checked.size(), 3);
    QCOMPARE(checked.at(2).at(0).toBool(), false);
    QVERIFY(!checked.at(2).at(1).toString().isEmpty());

    session.setServerAddress("nonsense://");
    session.checkOwnServer();
    QCOMPARE(checked.size(), 4);
    QCOMPARE(checked.at(3).at(0).toBool(), false);
    QCOMPARE(checked.at(3).at(1).toString(), session.setupProblem());
    // A check is no chat request: nothing is busy, nothing is in the history.
    QVERIFY(!session.isBusy());
    QCOMPARE(roles(session.history()), QStringList {"system"});
}

void TestChatSession::failure_reportedAndQuestionKept_data()
{
    QTest::addColumn<int>("mode"); // -1: connection refused
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("error"); // part of the error message; null: reported as an answer
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("nextRoles");

    const QStringList unanswered {"system", "user", "user"};
    const QString timedOut =
        "The AI did not answer in time, so the request was stopped; please try again.";
    const QString tooLarge =
        "The AI's reply was far too large to be an answer, so it was not read.";
    const QString empty = "Error: Received empty response from AI server.";
    QTest::newRow("http 500 with body")
        << int(Mode::HttpError) << 0 << "server replied: Internal Server Error"
        << "<div style='background: #331111; padding: 10px; border: 1px solid #662222; "
           "font-family: monospace; "
           "font-size: 11px;'>{&quot;error&quot;:&quot;model exploded&quot;}</div>"
        << unanswered;
    QTest::newRow("refused") << -1 << 0 << "Connection refused"
                             << "<b>Error:</b> Connection refused" << unanswered;
    QTest::newRow("never answers") << int(Mode::Slow) << 300 << timedOut << timedOut << unanswered;
    QTest::newRow("stops halfway through the answer")
        << int(Mode::Stalls) << 300 << timedOut << timedOut << unanswered;
    QTest::newRow("too large, length announced")
        << int(Mode::TooLarge) << 0 << tooLarge << tooLarge << unanswered;
    QTest::newRow("too large, length not announced")
        << int(Mode::TooLargeUnannounced) << 0 << tooLarge << tooLarge << unanswered;
    QTest::newRow("not json") << int(Mode::NotJson) << 0 << QString() << empty << unanswered;
    QTest::newRow("no choices") << int(Mode::MissingChoices) << 0 << QString() << empty
                                << unanswered;
    QTest::newRow("empty content") << int(Mode::EmptyContent) << 0 << QString() << empty
                                   << QStringList {"system", "user", "assistant", "user"};
}

void TestChatSession::failure_reportedAndQuestionKept()
{
    QFETCH(int, mode);
    QFETCH(int, timeoutMs);
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QFETCH(QStringList, nextRoles);

    ChatSession session;
    session.setAiMode(AiMode::Online);
    session.setApiKey("gsk_key");
    ChatRequest::setTestTransferTimeout(timeoutMs);
    m_chat.setTooLargeBytes(ChatReply::kMaxReplyBytes + 1024 * 1024);
    if (mode < 0)
        ChatRequest::setTestBaseUrl(FakeChatServer::refusedUrl());
    else
        m_chat.setMode(Mode(mode));

    {
        Recorder seen(session);
        QVERIFY(session.ask("First question", QString()));
        QTRY_VERIFY(seen.finished());
        QVERIFY(!session.isBusy());
        if (error.isNull()) {
            QCOMPARE(seen.events, (QStringList {"busy", "idle", "answer"}));
            QCOMPARE(seen.answerHtml, ChatReply::answerHtml(shown));
        } else {
            QCOMPARE(seen.events, (QStringList {"busy", "idle", "error"}));
            QVERIFY2(seen.errorMessage.contains(error), qPrintable(seen.errorMessage));
            QVERIFY2(seen.errorHtml.startsWith("<br><span style='color: #f48771;'><b>Error:</b> "),
                     qPrintable(seen.errorHtml));
            QVERIFY2(seen.errorHtml.contains(shown), qPrintable(seen.errorHtml));
            // Nothing of an oversized reply is passed on.
            QVERIFY(seen.errorHtml.size() < 1000);
        }
    }

    // The next question goes out as usual, with the unanswered one before it.
    m_chat.releaseReply();
    ChatRequest::setTestBaseUrl(m_chat.baseUrl());
    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("Second answer.");
    Recorder seen(session);
    QVERIFY(session.ask("Second question", QString()));
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.answerHtml, ChatReply::answerHtml("Second answer."));
    QCOMPARE(roles(m_chat.lastRequest().json().value("messages").toArray()), nextRoles);
}

void TestChatSession::deadline_tricklingServerGivenUp_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");

    QTest::newRow("cloud, groq") << int(AiMode::Online) << "gsk_key"
                                 << "/openai/v1/chat/completions";
    QTest::newRow("cloud, openai") << int(AiMode::Online) << "sk-proj-key"
                                   << "/v1/chat/completions";
    QTest::newRow("own server") << int(AiMode::OwnServer) << ""
                                << "/v1/chat/completions";
    QTest::newRow("local server") << int(AiMode::Local) << ""
                                  << "/v1/chat/completions";
}

void TestChatSession::deadline_tricklingServerGivenUp()
{
    QFETCH(int, mode);
    QFETCH(QString, key);
    QFETCH(QString, path);
    TrickleServer trickle;
    QVERIFY(trickle.listen());
    ChatRequest::setTestBaseUrl(trickle.baseUrl());

    ChatSession session;
    session.setAiMode(AiMode(mode));
    session.setApiKey(key);
    session.setServerAddress(trickle.baseUrl().toString() + "/v1");
    // The wait for silence stays as it is: a byte arrives every few milliseconds.
    session.setRequestDeadline(400);
    Recorder seen(session);
    QVERIFY(session.ask("Are you there?", QString()));
    QTRY_VERIFY_WITH_TIMEOUT(seen.finished(), 5000);

    QCOMPARE(seen.events, (QStringList {"busy", "idle", "error"}));
    QCOMPARE(seen.errorMessage, ChatReply::timedOutText());
    QVERIFY(seen.errorHtml.contains(ChatReply::timedOutText()));
    QVERIFY(!session.isBusy());
    QCOMPARE(trickle.requestedPaths().value(0), path);
    QTRY_COMPARE(trickle.tricklingCount(), 0);
    QCOMPARE(roles(session.history()), (QStringList {"system", "user"}));
}

void TestChatSession::reset_dropsAnswerOnItsWay()
{
    ChatSession session;
    session.setAiMode(AiMode::Online);
    session.setApiKey("gsk_key");
    Recorder seen(session);
    m_chat.setMode(Mode::Slow);
    m_chat.setAnswer("Late answer.");
    QVERIFY(session.ask("Question before the reset", QString()));
    QTRY_VERIFY(m_chat.hasHeldReply());

    session.reset();
    QCOMPARE(seen.events, (QStringList {"busy", "idle"}));
    QVERIFY(!session.isBusy());
    QCOMPARE(roles(session.history()), QStringList {"system"});
    m_chat.releaseReply();

    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("Fresh answer.");
    QVERIFY(session.ask("Question after the reset", QString()));
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.events, (QStringList {"busy", "idle", "busy", "idle", "answer"}));
    QCOMPARE(seen.answerHtml, ChatReply::answerHtml("Fresh answer."));
    QCOMPARE(roles(m_chat.lastRequest().json().value("messages").toArray()),
             (QStringList {"system", "user"}));
    QCOMPARE(roles(session.history()), (QStringList {"system", "user", "assistant"}));
}

void TestChatSession::destroyedWhileWaiting_reportsNothing()
{
    auto session = std::make_unique<ChatSession>();
    session->setAiMode(AiMode::Online);
    session->setApiKey("gsk_key");
    QStringList events;
    connect(session.get(), &ChatSession::answerReceived, this, [&events] { events << "answer"; });
    connect(session.get(), &ChatSession::errorOccurred, this, [&events] { events << "error"; });
    m_chat.setMode(Mode::Slow);
    QVERIFY(session->ask("Still there?", QString()));
    QTRY_VERIFY(m_chat.hasHeldReply());

    session.reset();
    m_chat.releaseReply();
    // A later exchange on a new session runs through the event loop the old one would use.
    ChatSession next;
    next.setAiMode(AiMode::Online);
    next.setApiKey("gsk_key");
    Recorder seen(next);
    m_chat.setMode(Mode::Success);
    QVERIFY(next.ask("Hello", QString()));
    QTRY_VERIFY(seen.finished());
    QVERIFY(events.isEmpty());
}

void TestChatSession::shelf_passagesGoWithQuestionAndCitationsLink_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("useShelf");
    for (const AiMode mode : {AiMode::Local, AiMode::OwnServer, AiMode::Online}) {
        const QByteArray name = mode == AiMode::Local ? "local"
            : mode == AiMode::OwnServer               ? "own server"
                                                      : "online";
        QTest::newRow(name + ", shelf on") << int(mode) << true;
        QTest::newRow(name + ", shelf off") << int(mode) << false;
    }
}

// With the shelf in use the request holds the numbered passages of the shelf, never its verses,
// and the answer's citations of them link to the sources sent; without it the question goes
// out as it always did.
void TestChatSession::shelf_passagesGoWithQuestionAndCitationsLink()
{
    QFETCH(int, mode);
    QFETCH(bool, useShelf);
    ChatSession session;
    session.setAiMode(AiMode(mode));
    session.setApiKey("gsk_key");
    session.setServerAddress(m_chat.baseUrl().toString() + "/v1");
    session.setSourceProvider(
        [this](const QString &question) { return ShelfSources::find(*m_index, question); });
    session.setUsesShelf(useShelf);
    Recorder seen(session);
    m_chat.setAnswer("It is the new birth [1], as the dictionary says [2]; see also [3].");

    const QString question = "What is \"born again\" AND NOT regeneration?";
    QVERIFY(session.ask(question, QString()));
    QTRY_VERIFY(seen.finished());
    QCOMPARE(seen.events.last(), QString("answer"));
    const QString sent = m_chat.lastRequest()
                             .json()
                             .value("messages")
                             .toArray()
                             .at(1)
                             .toObject()
                             .value("content")
                             .toString();
    const QList<ShelfSource> sources = session.lastSources();
    if (!useShelf) {
        QCOMPARE(sent, question);
        QVERIFY(sources.isEmpty());
        QVERIFY(!seen.answerHtml.contains(ShelfSources::kSourceScheme));
        return;
    }

    QStringList titles;
    for (const ShelfSource &source : sources)
        titles << source.title;
    titles.sort();
    QCOMPARE(titles, (QStringList {"Easton: Regeneration", "Scofield: John 3:3"}));
    QCOMPARE(session.lastSourcesFrom(), 0);
    QVERIFY(sent.contains("[1] " + sources.at(0).title + "\n" + sources.at(0).text + "\n[2] "
                          + sources.at(1).title + "\n" + sources.at(1).text + "\n"));
    QVERIFY(sent.contains("cite each one you use by its number"));
    QVERIFY(sent.endsWith("\n---\n" + question));
    QVERIFY(!sent.contains("(KJV)"));

    QVERIFY(seen.answerHtml.contains("href=\"source:0\""));
    QVERIFY(seen.answerHtml.contains("href=\"source:1\""));
    QVERIFY(!seen.answerHtml.contains("source:2"));
    QVERIFY(seen.answerHtml.contains("see also [3]"));
    const ShelfSource *first = session.source(0);
    QVERIFY(first);
    QCOMPARE(first->title, sources.at(0).title);
    const ShelfSource &scofieldNote =
        sources.at(0).title.startsWith("Scofield") ? sources.at(0) : sources.at(1);
    // A short entry goes whole, as plain text.
    QCOMPARE(scofieldNote.text, QString("Being born again is the regeneration of the heart."));
    const ShelfIndex::Place scofield = scofieldNote.place;
    QCOMPARE(scofield.kind, ShelfIndex::Kind::Commentary);
    QCOMPARE(scofield.source, QString("Scofield Notes"));
    QCOMPARE(scofield.book, 43);
    QCOMPARE(scofield.verse, 3);

    // The next question's passages are numbered from [1] again and link to themselves.
    m_chat.setAnswer("Only [1].");
    QVERIFY(session.ask("Tell me about regeneration.", QString()));
    QTRY_COMPARE(seen.events.count("answer"), 2);
    QCOMPARE(session.lastSourcesFrom(), 2);
    QVERIFY(seen.answerHtml.contains("href=\"source:2\""));
    QCOMPARE(session.source(2)->title, session.lastSources().at(0).title);
    // A new conversation forgets them.
    session.reset();
    QVERIFY(!session.source(0));
}

void TestChatSession::shelf_namedVersesAndOpenChapterComeFirst_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("openChapter"); // of John; 0: none
    QTest::addColumn<QStringList>("titles"); // in order

    const QString john33 = "Scofield: John 3:3";
    const QString john316 = "Scofield: John 3:14-16";
    const QString john11 = "Scofield: John 1:1";
    // The verse's own notes, without the noise of its book's name as a word.
    QTest::newRow("a named verse") << "Explain John 3:16" << 0 << QStringList {john316};
    QTest::newRow("a verse no note is on") << "Explain John 3:10" << 0 << QStringList();
    QTest::newRow("named verse, then its words") << "What does John 3:3 say of the eternal love?"
                                                 << 0 << QStringList {john33, john316, john11};
    // Of the passages that match, the chapter in front comes first.
    QTest::newRow("open chapter 3") << "eternal love" << 3 << QStringList {john316, john11};
    QTest::newRow("open chapter 1") << "eternal love" << 1 << QStringList {john11, john316};
}

void TestChatSession::shelf_namedVersesAndOpenChapterComeFirst()
{
    QFETCH(QString, question);
    QFETCH(int, openChapter);
    QFETCH(QStringList, titles);
    BibleTranslation bible;
    Book john {43, QStringLiteral("John"), {}};
    for (int number = 1; number <= 3; ++number) {
        Chapter chapter {number, {}};
        for (int verse = 1; verse <= 20; ++verse)
            chapter.verses.append(Verse {verse, "Text."});
        john.chapters.append(chapter);
    }
    bible.books.append(john);

    QStringList found;
    for (const ShelfSource &source :
         ShelfSources::find(*m_index, question, &bible, {openChapter > 0 ? 43 : 0, openChapter}))
        found << source.title;
    QCOMPARE(found, titles);
}

QTEST_GUILESS_MAIN(TestChatSession)
#include "tst_chatsession.moc"
