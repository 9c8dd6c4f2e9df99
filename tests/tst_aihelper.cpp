// The AI panel with real widgets against stand-ins: a fake chat-completions server inside
// the test and a fake local model server executable started through the real launch path.
#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "ai/serverlaunch.h"
#include "ai/shelfsources.h"
#include "data/biblemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "platform/platform.h"
#include "platform/serverrecord.h"
#include "support/fakechatserver.h"
#include "support/testutil.h"
#include "views/aihelper.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>

using FieldMap = QMap<QString, QString>;
using Mode = FakeChatServer::Mode;

namespace {

// Text the panel appends while a request is out. Tests check that the transcript ends with it
// right after asking, and that it is gone once an answer or an error has arrived.
const char kWaiting[] = "AI is thinking...";
// Shown for replies that carry no usable answer; the failure rows for non-JSON bodies, missing
// choices and empty content all expect it.
const char kEmptyAnswer[] = "Error: Received empty response from AI server.";

// Uses the path the build defines when there is one, otherwise the build's binary folder plus the
// platform's executable suffix. Tests that need the file skip when it does not exist.
QString fakeServerExecutable()
{
#ifdef VERANTIS_FAKE_LLAMA_SERVER
    return QStringLiteral(VERANTIS_FAKE_LLAMA_SERVER);
#else
    return QStringLiteral(VERANTIS_BIN_DIR "/fake_llama_server") + Platform::executableSuffix();
#endif
}

// The panel and the widgets a user touches.
struct Panel
{
    // Declared first because members initialise in declaration order: each widget pointer below
    // looks up a child of ai by object name. A renamed object name leaves that pointer null, and
    // the first test touching it crashes instead of failing.
    AiHelper ai;
    QTextBrowser *display = ai.findChild<QTextBrowser *>("aiChatDisplay");
    QTextEdit *input = ai.findChild<QTextEdit *>("aiInput");
    QPushButton *send = ai.findChild<QPushButton *>("aiSendButton");
    QPushButton *status = ai.findChild<QPushButton *>("aiStatusButton");
    QLabel *statusLine = ai.findChild<QLabel *>("aiStatusLabel");
    QLabel *contextLine = ai.findChild<QLabel *>("aiContextLabel");

    // Plain text drops anchors, so links are checked separately through allLinks and links.
    QString transcript() const { return display->toPlainText(); }
    // Goes through the same path a user takes: it fills the box and clicks Send. Answers arrive
    // asynchronously, so callers wait with QTRY macros.
    void ask(const QString &question)
    {
        input->setPlainText(question);
        send->click();
    }
    // The key is set before the mode. Mode 1 is the value aiMode() reports after Online
    // preferences are applied. Passing an empty key drives the missing-key path.
    void goOnline(const QString &key = QStringLiteral("gsk_test"))
    {
        ai.setApiKey(key);
        ai.setAiMode(1);
    }
    // The scripture links (the example questions are links too).
    QStringList links() const { return allLinks().filter(QRegularExpression("^bible://")); }
    // Walks every block and every fragment in document order and keeps each non-empty anchor href.
    // Duplicates are kept, so a source that is both cited and listed shows up twice.
    QStringList allLinks() const
    {
        QStringList hrefs;
        for (QTextBlock block = display->document()->begin(); block.isValid();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString href = it.fragment().charFormat().anchorHref();
                if (!href.isEmpty())
                    hrefs << href;
            }
        }
        return hrefs;
    }
    // Finds the first occurrence of the text and moves the cursor one character into it, so the
    // returned point lies inside the found text rather than on its edge. If the text is absent, it
    // returns (-1,-1).
    QPoint pointOf(const QString &text) const
    {
        QTextCursor cursor = display->document()->find(text);
        if (cursor.isNull())
            return QPoint(-1, -1);
        cursor.setPosition(cursor.selectionStart() + 1);
        return display->cursorRect(cursor).center();
    }
};

// Lists the files in the AI folder that match ServerRecord's filters. The local-server test
// expects exactly one while the server runs and none after it stops.
QStringList serverRecords(const QString &aiFolder)
{
    return QDir(aiFolder).entryList(ServerRecord::fileNameFilters(), QDir::Files);
}

// Gives the role of each message in order, so tests can see how the conversation history grew
// between requests.
QStringList roles(const QJsonArray &messages)
{
    QStringList list;
    for (const QJsonValue &message : messages)
        list << message.toObject().value("role").toString();
    return list;
}

// Gives the content of the final message in the request, which is the user turn the panel built. A
// missing field yields an empty string.
QString lastContent(const FakeChatServer::Request &request)
{
    return request.json().value("messages").toArray().last().toObject().value("content").toString();
}

} // namespace

// The fixture's directories and chat server last for the whole run; only the program folder is
// remade before each test. init resets the server's mode and answer, and cleanup releases any
// reply a test left held.
class TestAiHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshPanel_localStoppedAndSendDoesNothing();
    void onlineMode_greetsAndEnablesSend();
    void question_answerShownWithLinksAndContextSent();
    void onlineRequest_carriesTheOneDefaultModel();
    void applyPreferences_setsAiValuesAndClearsChat();
    void failureThenSuccess_errorShownAndNoWaitingLine_data();
    void failureThenSuccess_errorShownAndNoWaitingLine();
    void slowReply_waitingLineAndSendOffUntilAnswer();
    void clearWhileWaiting_lateAnswerDropped();
    void noApiKey_errorLineAndSendStaysOn();
    void questionThatCannotLeave_staysInTheBox_data();
    void questionThatCannotLeave_staysInTheBox();
    void ownServer_statusSaysWhetherItAnswers();
    void ownServer_notSetUpSaysWhatIsMissing();
    void sendButton_looksDisabledWhenDisabled();
    void exampleClick_fillsQuestionWithInstalledTranslations();
    void setUpHint_namesASectionOfTheHelpPage();
    void prepSheetAnswer_emitsFieldMap_data();
    void prepSheetAnswer_emitsFieldMap();
    void bibleLinkClick_emitsReference();
    void hover_previewsLinkedReference();
    void links_exampleFillsQuestionOthersIgnored();
    void copyActions_takeWholeTranscript();
    void shelf_sourcesListedAndCitationsOpenThem();
    void contextLine_data();
    void contextLine();

    void localServer_startAnswerStop_data();
    void localServer_startAnswerStop();
    void localServer_missingExecutableShowsStartError();
    void localServer_fallbackLineSurvivesClearChatWhileStarting();

private:
    // Lays out a program folder with the fake server in AI (beside it or one level up).
    QString installFakeServer(bool oneLevelUp, bool vulkanMissing);

    // Made the current directory and the notes folder in initTestCase, so files the panel writes
    // land in a throwaway place.
    QTemporaryDir m_home;
    QTemporaryDir m_bibles;
    // PATH is pointed at this empty folder, so a server installed on the machine is never found by
    // the PATH search.
    QTemporaryDir m_emptyPath;
    // Listens once for the whole run. Tests read back each request it received, including those
    // from earlier tests, which is why some tests count requests before acting.
    FakeChatServer m_chat;
    // Held through a unique_ptr so that init can replace it; the previous temporary folder is
    // deleted when it is replaced.
    std::unique_ptr<QTemporaryDir> m_programRoot;
};

void TestAiHelper::initTestCase()
{
    // Redirects QStandardPaths' writable locations to test-specific ones, so settings and data
    // written during the run stay out of the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid() && m_bibles.isValid());
    QVERIFY(QDir::setCurrent(m_home.path()));
    NotesFolder::use(m_home.path());
    QVERIFY(m_chat.listen());
    // Only the servers a test puts somewhere are found.
    QVERIFY(m_emptyPath.isValid());
    qputenv("PATH", m_emptyPath.path().toLocal8Bit());

    // Chapters are counted by position, so Romans needs its first seven too.
    QByteArray romans;
    // Every chapter from 1 to 7 gets verses 1 and 10, and chapter 8 then holds verse 28. Both
    // translation files share these opening chapters.
    for (int chapter = 1; chapter <= 7; ++chapter)
        romans += "<chapter number=\"" + QByteArray::number(chapter)
            + "\"><verse number=\"1\">x</verse><verse number=\"10\">x</verse></chapter>";
    // The two translations word Romans 8:28 differently: only the second contains "for those who
    // love God". That lets the hover test tell which translation a preview came from.
    QVERIFY(TestUtil::writeFile(
        m_bibles.filePath("EnglishKJBible.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible><book number=\"45\">" + romans
            + "<chapter number=\"8\"><verse number=\"28\">And we know that all things "
              "work together for good.</verse></chapter></book></bible>\n"));
    QVERIFY(TestUtil::writeFile(
        m_bibles.filePath("World English Bible.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible><book number=\"45\">" + romans
            + "<chapter number=\"8\"><verse number=\"28\">We know that all things work "
              "together for good for those who love God.</verse></chapter></book></bible>\n"));
    // Scanned once, so example questions name these translations and verse previews can be
    // resolved from them.
    BibleManager::instance()->scanTranslations(m_bibles.path());
}

void TestAiHelper::init()
{
    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("An answer.");
    ChatRequest::setTestBaseUrl(m_chat.baseUrl());
    // Each test starts with this value. Only the failure rows that wait on a silent or stalled
    // server set a short timeout instead.
    ChatRequest::setTestTransferTimeout(0);
    // A program folder without any AI folder, so no test can reach a real server.
    m_programRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_programRoot->filePath("app")));
    // The program folder is the "app" subfolder, so the server search covers app/AI and the AI
    // folder one level up. The fresh-panel message lists both.
    ServerLaunch::setTestProgramDir(m_programRoot->filePath("app"));
}

// Hiding the tooltip keeps a hover test's tooltip from making the next test's visibility checks
// start out true. Releasing the reply frees the chat server if a Slow test left one held.
void TestAiHelper::cleanup()
{
    QToolTip::hideText();
    m_chat.releaseReply();
}

// Copies the executable as llama-server with the platform suffix and writes a model file beside
// it. It returns an empty string if any step fails, and callers verify the result is not empty.
QString TestAiHelper::installFakeServer(bool oneLevelUp, bool vulkanMissing)
{
    // The two choices are the two places the panel searches: app/AI next to the program, or AI one
    // level above it.
    const QString aiFolder = m_programRoot->filePath(oneLevelUp ? "AI" : "app/AI");
    const QString target = aiFolder + "/llama-server" + Platform::executableSuffix();
    if (!QDir().mkpath(aiFolder) || !QFile::copy(fakeServerExecutable(), target)
        || !TestUtil::writeFile(aiFolder + "/Llama-3.2-3B-Instruct-Q4_K_M.gguf", "model"))
        return QString();
    // With this marker present, the tests expect the CPU-fallback status line once the server
    // runs.
    if (vulkanMissing && !TestUtil::writeFile(aiFolder + "/fake_llama_vulkan", "1"))
        return QString();
    return aiFolder;
}

void TestAiHelper::freshPanel_localStoppedAndSendDoesNothing()
{
    // Local mode is the default. With no server installed, the panel is Stopped and Send is
    // disabled.
    Panel p;
    // No server anywhere: the panel says where it looked before the button is pressed.
    QCOMPARE(p.transcript(),
             QString("Conversation reset. Biblical Study Assistant initialized.\n\n"
                     "Note: The AI server is currently stopped. Please press the Stopped "
                     "button at the top to start the assistant.\n")
                 + "No AI server found: looked for " + ServerLaunch::serverFileName() + " in "
                 + m_programRoot->filePath("app/AI") + " and " + m_programRoot->filePath("AI")
                 + " and on the PATH. " + ServerLaunch::setUpHelpHint());
    QCOMPARE(p.status->text(), QString("Stopped"));
    QCOMPARE(p.statusLine->text(), QString("AI Helper Offline"));
    QVERIFY(!p.send->isEnabled());

    // Even when reached some other way, sending without a running server does nothing.
    p.input->setPlainText("Explain John 3:16");
    // Calling sendMessage directly bypasses the disabled button. The question must stay in the box
    // and no request may leave.
    p.ai.sendMessage();
    QCOMPARE(p.input->toPlainText(), QString("Explain John 3:16"));
    QVERIFY(!p.transcript().contains("Explain"));
    QVERIFY(m_chat.requests().isEmpty());
}

void TestAiHelper::onlineMode_greetsAndEnablesSend()
{
    // The greeting lists the example questions. Their translation names come from the scanned
    // files, and King James Version comes first here.
    Panel p;
    p.goOnline();
    QCOMPARE(p.transcript(),
             QString("Cloud AI is active and ready.\nTry these examples:\n"
                     "\u2022 Compare John 3:16 in King James Version and World English Bible\n"
                     "\u2022 Word study on 'agape' in John 3:16\n"
                     "\u2022 Fill in the sermon prep sheet for Ezekiel 36:22-24\n"
                     "\u2022 Give me some cross references for 2 Timothy 3:16"));
    QVERIFY(p.links().isEmpty());
    QVERIFY(p.send->isEnabled());
    QCOMPARE(p.status->text(), QString("Online Active"));
    QCOMPARE(p.statusLine->text(), QString("Using Cloud AI Engine"));
    // Going online never starts the local server.
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
}

void TestAiHelper::question_answerShownWithLinksAndContextSent()
{
    Panel p;
    p.goOnline();
    p.ai.setOnlineModel("test-model");
    p.ai.setAiMaxTokens(512);
    // The owner answers the context request at once, as the main window does.
    connect(&p.ai, &AiHelper::aiRequestingContext, &p.ai,
            [&p] { p.ai.setContextText("  John 4\n7 There cometh a woman of Samaria.  "); });
    m_chat.setAnswer("See 1 John 4:8 and Romans 5:8-10.\n\nGod is love.");

    // The newline and the angle brackets test how the question is carried to the server and how it
    // is shown.
    p.ask("What is love?\nAnd <grace>?");
    QTRY_VERIFY(p.transcript().contains("God is love."));

    QCOMPARE(m_chat.requests().size(), 1);
    const FakeChatServer::Request request = m_chat.lastRequest();
    QCOMPARE(request.path, QByteArray("/openai/v1/chat/completions"));
    QCOMPARE(request.json().value("model").toString(), QString("test-model"));
    QCOMPARE(request.json().value("max_tokens").toInt(), 512);
    QCOMPARE(roles(request.json().value("messages").toArray()), (QStringList {"system", "user"}));
    QCOMPARE(
        request.json().value("messages").toArray().first().toObject().value("content").toString(),
        ChatRequest::systemPrompt());
    // The newline reaches the server as <br>, built by ChatRequest::userContent together with the
    // trimmed context.
    QCOMPARE(lastContent(request),
             ChatRequest::userContent("What is love?<br>And <grace>?",
                                      "John 4\n7 There cometh a woman of Samaria."));

    // The question as typed (markup shown as text), the answer with its two links.
    QVERIFY(p.transcript().contains("You:\nWhat is love?\nAnd <grace>?\nAI Helper:\n\n"
                                    "See 1 John 4:8 and Romans 5:8-10.\nGod is love."));
    QVERIFY(!p.transcript().contains(kWaiting));
    QCOMPARE(p.links(), (QStringList {"bible://1 John 4:8", "bible://Romans 5:8-10"}));
    QVERIFY(p.input->toPlainText().isEmpty());
    QVERIFY(p.send->isEnabled());
    // The context line joins lines with a space and ends with "..."; the contextLine cases show
    // the cut at 40 characters.
    QCOMPARE(p.contextLine->text(),
             QString("Context: John 4 7 There cometh a woman of Samaria..."));
}

void TestAiHelper::onlineRequest_carriesTheOneDefaultModel()
{
    Panel p;
    p.goOnline();
    p.ask("Hello");
    QTRY_VERIFY(p.transcript().contains("An answer."));
    // No model was set, so the request names the default from Preferences.
    QCOMPARE(m_chat.lastRequest().json().value("model").toString(),
             QString(Preferences::kDefaultOnlineModel));
}

void TestAiHelper::applyPreferences_setsAiValuesAndClearsChat()
{
    Panel p;
    Preferences online;
    online.aiMaxTokens = 2048;
    // Flipping whatever the current value is proves that applyPreferences took the value,
    // whichever default the panel started with.
    online.lowRam = !p.ai.lowRamMode();
    online.aiMode = Preferences::AiMode::Online;
    online.apiKey = "sk-or-v1-key";
    online.onlineModel = "model-y";
    online.aiFontSize = 30; // the sidebar sets the panel's font size
    p.ai.applyPreferences(online);

    QVERIFY(p.transcript().startsWith("Cloud AI is active and ready.\nTry these examples:"));
    QCOMPARE(p.status->text(), QString("Online Active"));
    QVERIFY(p.send->isEnabled());
    QCOMPARE(p.ai.aiMode(), 1);
    QCOMPARE(p.ai.aiMaxTokens(), 2048);
    QCOMPARE(p.ai.lowRamMode(), online.lowRam);
    // Still 14 although the preferences say 30, which shows applyPreferences leaves the font size
    // alone.
    QCOMPARE(p.ai.fontSize(), 14);

    p.ask("Hello");
    QTRY_VERIFY(p.transcript().contains("An answer."));
    FakeChatServer::Request request = m_chat.lastRequest();
    // With this key the request goes to /api/v1/chat/completions, whereas the gsk_ key in the
    // earlier test went to /openai/v1/chat/completions. The key is sent as a Bearer authorization
    // header.
    QCOMPARE(request.path, QByteArray("/api/v1/chat/completions"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer sk-or-v1-key"));
    QCOMPARE(request.json().value("model").toString(), QString("model-y"));
    QCOMPARE(request.json().value("max_tokens").toInt(), 2048);

    // Back to the local server: the chat and the conversation start over.
    Preferences local = online;
    local.aiMode = Preferences::AiMode::Local;
    local.lowRam = !online.lowRam;
    p.ai.applyPreferences(local);
    QVERIFY(p.transcript().startsWith("Conversation reset. Biblical Study Assistant initialized."));
    QCOMPARE(p.status->text(), QString("Stopped"));
    QVERIFY(!p.send->isEnabled());
    QCOMPARE(p.ai.lowRamMode(), local.lowRam);

    // Back online after the reset, the history holds only the system prompt and the new question;
    // "Hello" and its answer are gone.
    p.ai.applyPreferences(online);
    p.ask("Again");
    QTRY_VERIFY(p.transcript().contains("An answer."));
    QCOMPARE(roles(m_chat.lastRequest().json().value("messages").toArray()),
             (QStringList {"system", "user"}));
}

void TestAiHelper::failureThenSuccess_errorShownAndNoWaitingLine_data()
{
    // Modes are FakeChatServer::Mode values cast to int. -1 points the request at a refused
    // address instead of setting a mode.
    QTest::addColumn<int>("mode"); // -1: connection refused
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("nextRoles");

    // A failed exchange leaves its question in the history with no assistant turn, so the next
    // request carries two user turns. The empty-content row keeps an assistant turn instead.
    const QStringList unanswered {"system", "user", "user"};
    const QString timedOut =
        "\nError: The AI did not answer in time, so the request was stopped; please try again.";
    const QString tooLarge =
        "\nError: The AI's reply was far too large to be an answer, so it was not read.";
    // For an HTTP error, the server's body text itself is expected in the transcript.
    QTest::newRow("http 500 with body")
        << int(Mode::HttpError) << 0 << "{\"error\":\"model exploded\"}" << unanswered;
    QTest::newRow("refused") << -1 << 0 << "\nError: Connection refused" << unanswered;
    // Only the rows that wait on the server set a 300 ms transfer timeout, so they fail fast with
    // the timed-out message.
    QTest::newRow("never answers") << int(Mode::Slow) << 300 << timedOut << unanswered;
    QTest::newRow("stops halfway through the answer")
        << int(Mode::Stalls) << 300 << timedOut << unanswered;
    QTest::newRow("too large, length announced")
        << int(Mode::TooLarge) << 0 << tooLarge << unanswered;
    QTest::newRow("too large, length not announced")
        << int(Mode::TooLargeUnannounced) << 0 << tooLarge << unanswered;
    QTest::newRow("not json") << int(Mode::NotJson) << 0 << kEmptyAnswer << unanswered;
    QTest::newRow("no choices") << int(Mode::MissingChoices) << 0 << kEmptyAnswer << unanswered;
    QTest::newRow("empty content") << int(Mode::EmptyContent) << 0 << kEmptyAnswer
                                   << QStringList {"system", "user", "assistant", "user"};
}

void TestAiHelper::failureThenSuccess_errorShownAndNoWaitingLine()
{
    QFETCH(int, mode);
    QFETCH(int, timeoutMs);
    QFETCH(QString, shown);
    QFETCH(QStringList, nextRoles);

    ChatRequest::setTestTransferTimeout(timeoutMs);
    // One mebibyte over ChatReply's cap, so both too-large rows really exceed it.
    m_chat.setTooLargeBytes(ChatReply::kMaxReplyBytes + 1024 * 1024);
    Panel p;
    p.goOnline();
    // The refused row redirects the base URL before asking. The other rows switch the server's
    // mode.
    if (mode < 0)
        ChatRequest::setTestBaseUrl(FakeChatServer::refusedUrl());
    else
        m_chat.setMode(Mode(mode));

    const QString before = p.transcript();
    p.ask("First question");
    // The waiting line is appended synchronously by the click, before any reply.
    QVERIFY(p.transcript().endsWith(kWaiting));
    // Waits until the transcript has grown past its starting point and the waiting line has been
    // replaced.
    QTRY_VERIFY(p.transcript().size() > before.size() && !p.transcript().contains(kWaiting));
    QVERIFY2(p.transcript().contains(shown), qPrintable(p.transcript().right(300)));
    if (mode == int(Mode::HttpError))
        QVERIFY(p.transcript().contains("\nError: "));
    // Nothing of an oversized reply reaches the transcript.
    QVERIFY(p.transcript().size() < 2000);
    QVERIFY(p.send->isEnabled());

    // Frees a reply held by the Slow row, and restores the server and URL, so the second question
    // gets a normal answer.
    m_chat.releaseReply();
    ChatRequest::setTestBaseUrl(m_chat.baseUrl());
    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("Second answer.");
    p.ask("Second question");
    QTRY_VERIFY(p.transcript().contains("Second answer."));
    // Case-insensitive, so no form of the waiting text remains after a success that follows a
    // failure.
    QVERIFY(!p.transcript().contains(kWaiting, Qt::CaseInsensitive));
    QCOMPARE(roles(m_chat.lastRequest().json().value("messages").toArray()), nextRoles);
}

void TestAiHelper::slowReply_waitingLineAndSendOffUntilAnswer()
{
    Panel p;
    p.goOnline();
    m_chat.setMode(Mode::Slow);
    m_chat.setAnswer("Patience is a fruit.");
    p.ask("Slow one");
    // Waiting until the server holds the reply guarantees the request is in flight before the
    // waiting state is checked.
    QTRY_VERIFY(m_chat.hasHeldReply());
    QVERIFY(p.transcript().endsWith(kWaiting));
    QVERIFY(!p.send->isEnabled());

    m_chat.releaseReply();
    QTRY_VERIFY(p.transcript().contains("Patience is a fruit."));
    QVERIFY(!p.transcript().contains(kWaiting));
    QVERIFY(p.send->isEnabled());
}

void TestAiHelper::clearWhileWaiting_lateAnswerDropped()
{
    Panel p;
    p.goOnline();
    m_chat.setMode(Mode::Slow);
    m_chat.setAnswer("Late answer.");
    p.ask("Question before the reset");
    QTRY_VERIFY(m_chat.hasHeldReply());

    // Clearing while a request is pending must reset the transcript and re-enable Send at once.
    p.ai.findChild<QPushButton *>("aiClearButton")->click();
    QVERIFY(p.transcript().startsWith("Cloud AI is active and ready."));
    QVERIFY(p.send->isEnabled());
    // The late reply is released only after the clear. The panel must drop it rather than append
    // it to the new conversation.
    m_chat.releaseReply();

    m_chat.setMode(Mode::Success);
    m_chat.setAnswer("Fresh answer.");
    p.ask("Question after the reset");
    QTRY_VERIFY(p.transcript().contains("Fresh answer."));
    QVERIFY(!p.transcript().contains("Late answer."));
    QVERIFY(!p.transcript().contains("Question before the reset"));
    // The history sent after the clear holds only the new question, not the one asked before the
    // reset.
    QCOMPARE(roles(m_chat.lastRequest().json().value("messages").toArray()),
             (QStringList {"system", "user"}));
}

void TestAiHelper::noApiKey_errorLineAndSendStaysOn()
{
    Panel p;
    // An empty key leaves online mode unable to send.
    p.goOnline(QString());
    // Without a key nothing can be asked: not shown as active, Send off.
    QCOMPARE(p.status->text(), QString("No API Key"));
    QCOMPARE(p.statusLine->text(), QString("No API key: add one on the settings tab"));
    QVERIFY(!p.send->isEnabled());
    QVERIFY(p.transcript().startsWith("No API key: add one on the settings tab\n"));
    QVERIFY(p.transcript().contains("\"AI set-up\""));

    // Requests from earlier tests stay recorded in the shared server, so the count is compared
    // rather than tested for zero.
    const qsizetype before = m_chat.requests().size();
    p.input->setPlainText("Anyone there?");
    p.ai.sendMessage();
    QCOMPARE(p.input->toPlainText(), QString("Anyone there?"));
    QVERIFY(!p.transcript().contains(kWaiting));
    QVERIFY(!p.transcript().contains("Anyone there?"));
    QCOMPARE(m_chat.requests().size(), before);

    // A key makes it ready; the question still in the box goes alone.
    p.ai.setApiKey("gsk_now");
    QCOMPARE(p.status->text(), QString("Online Active"));
    QVERIFY(p.send->isEnabled());
    p.send->click();
    QTRY_VERIFY(p.transcript().contains("An answer."));
    const QJsonArray messages = m_chat.lastRequest().json().value("messages").toArray();
    QCOMPARE(roles(messages), (QStringList {"system", "user"}));
    // The user turn is the question exactly as typed, with no earlier attempt in front of it.
    QCOMPARE(messages.at(1).toObject().value("content").toString(), QString("Anyone there?"));
    QVERIFY(p.input->toPlainText().isEmpty());
}

void TestAiHelper::questionThatCannotLeave_staysInTheBox_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown"); // the line the transcript ends with; empty: nothing

    // Mode values follow the row names: 0 is local, 1 online, 2 own server. An empty expected line
    // means the transcript must stay exactly as it was.
    QTest::newRow("local, server stopped") << 0 << ""
                                           << "";
    QTest::newRow("online without key") << 1 << "" << ServerLaunch::setUpHelpHint();
    QTest::newRow("own server without address") << 2 << "" << ServerLaunch::setUpHelpHint();
    // An address that is not a web address counts as not set up, just like an empty one.
    QTest::newRow("own server, address no web address")
        << 2 << "mailto:me@example.org" << ServerLaunch::setUpHelpHint();
}

void TestAiHelper::questionThatCannotLeave_staysInTheBox()
{
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QString, shown);

    Panel p;
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode(mode);
    preferences.serverAddress = address;
    p.ai.applyPreferences(preferences);
    QVERIFY(!p.send->isEnabled());
    const QString before = p.transcript();
    const qsizetype requests = m_chat.requests().size();

    p.input->setPlainText("Kept for later");
    // Called directly, since the disabled button cannot be clicked.
    p.ai.sendMessage();
    QCOMPARE(p.input->toPlainText(), QString("Kept for later"));
    QCOMPARE(m_chat.requests().size(), requests);
    QVERIFY(!p.transcript().contains("Kept for later"));
    if (shown.isEmpty())
        QCOMPARE(p.transcript(), before);
    else
        QVERIFY(p.transcript().endsWith(shown));
}

void TestAiHelper::ownServer_statusSaysWhetherItAnswers()
{
    Panel p;
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode::OwnServer;
    // The address includes /v1, and requests go to /v1/chat/completions under it.
    preferences.serverAddress = m_chat.baseUrl().toString() + "/v1";
    preferences.serverModel = "fake-model";
    // A cloud key is set, yet own-server requests must carry no authorization header.
    preferences.apiKey = "gsk_cloud_only";
    p.ai.applyPreferences(preferences);
    const QString host = "127.0.0.1:" + QString::number(m_chat.port());

    // Checking is shown synchronously right after applying; the result of the check arrives later.
    QCOMPARE(p.status->text(), QString("Checking..."));
    QTRY_COMPARE(p.status->text(), QString("Reachable"));
    QCOMPARE(p.statusLine->text(), "Answers at " + host);
    QVERIFY(p.transcript().startsWith("Using your own server at " + m_chat.baseUrl().toString()
                                      + "/v1/chat/completions\nTry these examples:"));
    QVERIFY(p.send->isEnabled());

    m_chat.setAnswer("Look at Romans 8:28.");
    p.ask("Comfort?");
    QTRY_VERIFY(p.transcript().contains("Look at Romans 8:28."));
    const FakeChatServer::Request request = m_chat.lastRequest();
    QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(request.json().value("model").toString(), QString("fake-model"));
    QVERIFY(!request.headers.contains("authorization"));
    QCOMPARE(p.links(), QStringList {"bible://Romans 8:28"});

    // A server that is not there: said in the status and the transcript. The button asks
    // again and never starts a server of ours.
    preferences.serverAddress = FakeChatServer::refusedUrl().toString();
    p.ai.applyPreferences(preferences);
    QTRY_COMPARE(p.status->text(), QString("No Answer"));
    QVERIFY(p.statusLine->text().startsWith("No answer at 127.0.0.1:"));
    QVERIFY(p.transcript().contains(" does not answer ("));
    QVERIFY(p.transcript().endsWith("). Start it, or check its address on the settings tab."));
    QVERIFY(p.send->isEnabled());
    // Clicking the status button only checks again. The local server stays Stopped, nothing is
    // logged, and a second "does not answer" line is appended.
    p.status->click();
    QCOMPARE(p.status->text(), QString("Checking..."));
    QTRY_COMPARE(p.status->text(), QString("No Answer"));
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
    QVERIFY(!p.transcript().contains("Logging server output"));
    QCOMPARE(p.transcript().count(" does not answer ("), 2);
}

void TestAiHelper::ownServer_notSetUpSaysWhatIsMissing()
{
    Panel p;
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode::OwnServer;
    p.ai.applyPreferences(preferences);
    // With no address, the status says Not Set Up and the transcript holds only the
    // missing-address line and the help hint.
    QCOMPARE(p.status->text(), QString("Not Set Up"));
    QCOMPARE(p.statusLine->text(), QString("No server address: add one on the settings tab"));
    QVERIFY(!p.send->isEnabled());
    QCOMPARE(p.transcript(),
             "No server address: add one on the settings tab\n" + ServerLaunch::setUpHelpHint());
    // Clicking while not set up changes nothing and never starts the local server.
    p.status->click();
    QCOMPARE(p.status->text(), QString("Not Set Up"));
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
}

void TestAiHelper::sendButton_looksDisabledWhenDisabled()
{
    Panel p;
    p.ai.resize(500, 600);
    p.ai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.ai));
    p.goOnline();
    QVERIFY(p.send->isEnabled());
    // Grabbed once enabled and once disabled from the same shown window, so only the enabled state
    // differs between the images.
    const QImage enabled = p.send->grab().toImage();
    p.send->setEnabled(false);
    const QImage disabled = p.send->grab().toImage();
    // The face of the button, away from its text.
    const QPoint face(4, 4);
    QVERIFY(enabled.pixelColor(face) != disabled.pixelColor(face));
    // Disabled must look darker or less saturated at that pixel, not merely different.
    QVERIFY(disabled.pixelColor(face).lightness() < enabled.pixelColor(face).lightness()
            || disabled.pixelColor(face).saturation() < enabled.pixelColor(face).saturation());
}

void TestAiHelper::exampleClick_fillsQuestionWithInstalledTranslations()
{
    Panel p;
    p.ai.resize(700, 600);
    p.ai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.ai));
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode::Online;
    preferences.apiKey = "gsk_test";
    // The translation chosen for quotations is named first.
    preferences.quotationTranslation = "World English Bible";
    p.ai.applyPreferences(preferences);
    // Four links, one for each example question.
    QCOMPARE(p.allLinks().size(), 4);

    // The translation chosen for quotations is named first, reversing the order in the plain
    // online greeting.
    const QString compare = "Compare John 3:16 in World English Bible and King James Version";
    // Clicking the example link fills the input with the whole question.
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, p.pointOf(compare));
    QCOMPARE(p.input->toPlainText(), compare);
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, p.pointOf("Word study"));
    QCOMPARE(p.input->toPlainText(), QString("Word study on 'agape' in John 3:16"));
}

void TestAiHelper::prepSheetAnswer_emitsFieldMap_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<FieldMap>("fields"); // empty: nothing emitted
    QTest::addColumn<bool>("requested");

    // Tagged fields come before the visible text, which is all the transcript should show.
    const QString example = "<SermonPrep><Scripture>Ezekiel 36:22-24</Scripture>"
                            "<Point1>God acts for His name</Point1></SermonPrep>"
                            "Here is the outline you requested...";
    // Tag names are expected lowercased in the emitted map: Scripture becomes scripture, Point1
    // becomes point1.
    const FieldMap fields {{"scripture", "Ezekiel 36:22-24"}, {"point1", "God acts for His name"}};
    // The flag says whether the question asked for the sheet. "PREPARE" in capitals and "Fill the
    // sheet" count as asking, "Explain" does not. Fields are emitted either way.
    QTest::newRow("asked for the sheet")
        << "Please PREPARE an outline" << example << fields << true;
    QTest::newRow("not asked") << "Explain John 3:16" << example << fields << false;
    // Opening and closing tags differ in case, so no pair is read and nothing is emitted.
    QTest::newRow("no valid pair")
        << "Fill the sheet"
        << "<SermonPrep><Topic>Grace</topic></SermonPrep>Here is the outline you requested..."
        << FieldMap() << true;
}

void TestAiHelper::prepSheetAnswer_emitsFieldMap()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(FieldMap, fields);
    QFETCH(bool, requested);

    Panel p;
    p.goOnline();
    QSignalSpy prep(&p.ai, &AiHelper::requestUpdateSermonPrep);
    m_chat.setAnswer(answer);
    p.ask(question);
    QTRY_VERIFY(p.transcript().contains("Here is the outline you requested..."));

    // Emitted exactly once when fields were found, never otherwise.
    QCOMPARE(prep.size(), fields.isEmpty() ? 0 : 1);
    if (!fields.isEmpty()) {
        QCOMPARE(prep.at(0).at(0).value<FieldMap>(), fields);
        QCOMPARE(prep.at(0).at(1).toBool(), requested);
    }
    // The tags are stripped from what is shown, so the answer ends with its visible text only.
    QVERIFY(p.transcript().endsWith("AI Helper:\n\nHere is the outline you requested..."));
    // The reference inside the stripped tags does not become a link.
    QVERIFY(p.links().isEmpty());
    // The history keeps the whole answer, tags included.
    p.ask("Thanks");
    // Index 2 is the assistant turn after system and user. It must equal the raw answer with its
    // tags.
    QTRY_COMPARE(m_chat.lastRequest()
                     .json()
                     .value("messages")
                     .toArray()
                     .at(2)
                     .toObject()
                     .value("content")
                     .toString(),
                 answer);
}

void TestAiHelper::setUpHint_namesASectionOfTheHelpPage()
{
    QVERIFY(ServerLaunch::setUpHelpHint().startsWith("See \"AI set-up\" in Help > Help"));
    // Reads the help page from the resources and converts it to plain text for the checks.
    QFile page(":/help.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QTextDocument help;
    help.setHtml(QString::fromUtf8(page.readAll()));
    const QString text = help.toPlainText();
    // The section title stands on a line of its own, matching the name the hint points to.
    QVERIFY(text.contains("\nAI set-up\n"));
    // Each of the three ways is explained there.
    for (const char *words :
         {"llama-server", ".gguf", "PATH", "API Key", "No API key: add one on the settings tab",
          "My own server", "http://localhost:8080/v1"})
        QVERIFY2(text.contains(QLatin1String(words)), words);
}

void TestAiHelper::bibleLinkClick_emitsReference()
{
    Panel p;
    p.ai.resize(500, 600);
    p.ai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.ai));
    p.goOnline();
    m_chat.setAnswer("Read 1 John 4:8 and Romans 5:8-10 today.");
    p.ask("Love?");
    QTRY_VERIFY(p.transcript().contains("today."));

    QSignalSpy clicked(&p.ai, &AiHelper::bibleReferenceClicked);
    // Clicked in reverse document order. The signal order follows the clicks, which shows each
    // click emits its own reference.
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, p.pointOf("Romans 5:8-10"));
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, p.pointOf("1 John 4:8"));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(0).at(0).toString(), QString("Romans 5:8-10"));
    QCOMPARE(clicked.at(1).at(0).toString(), QString("1 John 4:8"));
    // The transcript stays where it is.
    QVERIFY(p.display->source().isEmpty());
    QVERIFY(p.transcript().contains("today."));
}

void TestAiHelper::hover_previewsLinkedReference()
{
    Panel p;
    p.ai.resize(500, 600);
    p.ai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.ai));
    // Previews come from the translation chosen for quotations, not the sidebar's.
    p.ai.setCurrentTranslation("King James Version");
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode::Online;
    preferences.apiKey = "gsk_test";
    preferences.quotationTranslation = "World English Bible";
    p.ai.applyPreferences(preferences);
    QCOMPARE(p.ai.previewTranslation(), QString("World English Bible"));
    // Jude 1:99 is not in the scanned files, while Romans 8:28 is.
    m_chat.setAnswer("Hold on to Romans 8:28 and Jude 1:99 in hard days.");
    p.ask("Comfort?");
    QTRY_VERIFY(p.transcript().contains("hard days."));
    QWidget *viewport = p.display->viewport();

    // A reference the store cannot resolve shows nothing.
    QTest::mouseMove(viewport, p.pointOf("Jude 1:99"));
    QVERIFY(!QToolTip::isVisible());

    QTest::mouseMove(viewport, p.pointOf("Romans 8:28"));
    QTRY_VERIFY(QToolTip::isVisible());
    const QString preview =
        BibleManager::instance()->getVersePreview("World English Bible", "Romans 8:28");
    QVERIFY(preview.contains("for those who love God"));
    QCOMPARE(QToolTip::text(),
             QString("<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; "
                     "padding: 10px; "
                     "max-width: 400px;'><b style='color: #569cd6;'>Romans 8:28 (World English "
                     "Bible)</b><br/><br/>")
                 + preview + "</div>");

    // Moving onto plain text hides the tooltip.
    QTest::mouseMove(viewport, p.pointOf("hard days"));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestAiHelper::links_exampleFillsQuestionOthersIgnored()
{
    Panel p;
    p.goOnline();
    const QString before = p.transcript();
    QSignalSpy clicked(&p.ai, &AiHelper::bibleReferenceClicked);

    emit p.display->anchorClicked(QUrl("example://agape"));
    QCOMPARE(p.input->toPlainText(), QString("agape"));
    QCOMPARE(p.input->textCursor().position(), 5);

    p.input->setPlainText("typed");
    emit p.display->anchorClicked(QUrl("https://example.com/bible://John"));
    emit p.display->anchorClicked(QUrl("prev"));
    QCOMPARE(p.input->toPlainText(), QString("typed"));
    QCOMPARE(p.transcript(), before);
    QVERIFY(clicked.isEmpty());
}

void TestAiHelper::shelf_sourcesListedAndCitationsOpenThem()
{
    Panel p;
    p.ai.resize(500, 700);
    p.ai.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.ai));
    auto *useShelf = p.ai.findChild<QCheckBox *>("aiUseShelfCheck");
    // The shelf box starts checked.
    QVERIFY(useShelf && useShelf->isChecked() && p.ai.usesShelf());
    p.goOnline();
    // On in every mode, and a new mode leaves it as it is.
    QVERIFY(useShelf->isChecked());

    // One commentary place and one dictionary place, so both kinds of Place reach the signal.
    ShelfSource scofield;
    scofield.title = "Scofield: John 3:3";
    scofield.text = "Being born again is the regeneration of the heart.";
    scofield.words = "regeneration";
    scofield.place.kind = ShelfIndex::Kind::Commentary;
    scofield.place.source = "Scofield Notes";
    scofield.place.book = 43;
    scofield.place.chapter = 3;
    scofield.place.verse = 3;
    ShelfSource easton;
    easton.title = "Easton: Regeneration";
    easton.text = "The change of heart called the new birth.";
    easton.place.kind = ShelfIndex::Kind::Dictionary;
    easton.place.source = "Easton";
    easton.place.key = "regeneration";
    QStringList asked;
    // Records every question the provider is asked, to prove it is called once per sent question
    // and not at all when the box is off.
    p.ai.setSourceProvider([&](const QString &question) {
        asked << question;
        return QList<ShelfSource> {scofield, easton};
    });

    // The answer cites [1] and [2], which were sent, and [9], which no source was sent under.
    m_chat.setAnswer("Born of the Spirit [1]; see [2] and [9].");
    p.ask("What is regeneration?");
    QTRY_VERIFY(p.transcript().contains("[9]."));
    QCOMPARE(asked, QStringList {"What is regeneration?"});
    QVERIFY(
        p.transcript().contains("Sources sent: [1] Scofield: John 3:3, [2] Easton: Regeneration"));
    // Each source goes into the user content as its number and title, followed by its text on the
    // next line.
    QVERIFY(lastContent(m_chat.lastRequest()).contains("[1] Scofield: John 3:3\n" + scofield.text));
    // Citation [n] maps to source:n-1. Each source appears once in the sources list and once as a
    // citation, giving four links.
    QCOMPARE(p.allLinks().filter(QRegularExpression("^source:")),
             (QStringList {"source:0", "source:1", "source:0", "source:1"}));

    // The citations in the answer open the sources, and so do the names in the list.
    const auto pointInAnswer = [&p](const QString &text) {
        const QTextCursor answer = p.display->document()->find("AI Helper:");
        QTextCursor cursor = p.display->document()->find(text, answer);
        cursor.setPosition(cursor.selectionStart() + 1);
        return p.display->cursorRect(cursor).center();
    };
    QSignalSpy opened(&p.ai, &AiHelper::shelfPlaceRequested);
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, pointInAnswer("[1]"));
    QCOMPARE(opened.size(), 1);
    const auto place = opened.at(0).at(0).value<ShelfIndex::Place>();
    QCOMPARE(place.kind, ShelfIndex::Kind::Commentary);
    QCOMPARE(place.source, QString("Scofield Notes"));
    QCOMPARE(QList<int>({place.book, place.chapter, place.verse}), QList<int>({43, 3, 3}));
    // The signal's second argument is the source's words field.
    QCOMPARE(opened.at(0).at(1).toString(), QString("regeneration"));
    // Clicking the source's name in the list opens the same place as its citation.
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, p.pointOf("Easton: Regeneration"));
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(1).at(0).value<ShelfIndex::Place>().key, QString("regeneration"));
    // A number no source was sent under is plain text.
    QTest::mouseClick(p.display->viewport(), Qt::LeftButton, {}, pointInAnswer("[9]"));
    QCOMPARE(opened.size(), 2);

    // Hovering a citation shows the passage sent.
    QTest::mouseMove(p.display->viewport(), pointInAnswer("[2]"));
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(easton.text));

    // Off: the question goes alone and nothing is listed under it.
    QSignalSpy toggled(&p.ai, &AiHelper::useShelfToggled);
    useShelf->click();
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    m_chat.setAnswer("Alone [1].");
    p.ask("And faith?");
    QTRY_VERIFY(p.transcript().contains("Alone [1]."));
    // The provider is not asked again, and the user content is the bare question.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(lastContent(m_chat.lastRequest()), QString("And faith?"));
    QCOMPARE(p.transcript().count("Sources sent:"), 1);
    // Links from the earlier answer remain; no new source links are added.
    QCOMPARE(p.allLinks().filter(QRegularExpression("^source:")).size(), 4);

    // Preferences leave the box alone: the panel's choice is the newer one.
    Preferences preferences;
    preferences.aiMode = Preferences::AiMode::Online;
    preferences.apiKey = "gsk_test";
    // Applying preferences leaves the unchecked box as the panel set it.
    p.ai.applyPreferences(preferences);
    QVERIFY(!p.ai.usesShelf());
}

void TestAiHelper::copyActions_takeWholeTranscript()
{
    Panel p;
    p.goOnline();
    auto *toClipboard = p.ai.findChild<QPushButton *>("aiCopyButton");
    auto *toSermon = p.ai.findChild<QPushButton *>("aiCopyToSermonButton");
    QSignalSpy sermon(&p.ai, &AiHelper::requestAppendToSermon);

    // The greeting transcript, which the sermon button must send whole.
    const QString first = p.transcript();
    toSermon->click();
    QCOMPARE(sermon.size(), 1);
    QCOMPARE(sermon.at(0).at(0).toString(), first);
    // A note is appended after sending, so later transcripts include it.
    QVERIFY(p.transcript().endsWith("\nSent to Sermon Builder."));

    toClipboard->click();
    QVERIFY(p.transcript().endsWith("\nChat history copied to clipboard."));
    // The second copy takes the transcript that now includes the first copy's note, showing each
    // copy takes the whole current transcript.
    toClipboard->click();
    QVERIFY(QGuiApplication::clipboard()->text().contains("Chat history copied to clipboard."));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(first));

    // An empty transcript: nothing to copy, no note.
    p.display->clear();
    QGuiApplication::clipboard()->setText("untouched");
    toSermon->click();
    toClipboard->click();
    QCOMPARE(sermon.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
    QVERIFY(p.transcript().isEmpty());
}

void TestAiHelper::contextLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("stored");

    // Blank text stores nothing and shows the no-context line.
    QTest::newRow("blank") << " \n \n "
                           << "No active tab context"
                           << "";
    QTest::newRow("short") << "Grace"
                           << "Context: Grace..."
                           << "Grace";
    // Lines are joined with a space and cut to 40 characters before "..." is added: "Genesis 1 "
    // is 10 characters, and "In the beginning God created t" is the other 30.
    QTest::newRow("lines joined, cut at 40")
        << "Genesis 1\nIn the beginning God created the heaven and the earth."
        << "Context: Genesis 1 In the beginning God created t..."
        << "Genesis 1\nIn the beginning God created the heaven and the earth.";
    // The label shows markup as literal text, and the stored text keeps it unchanged.
    QTest::newRow("markup stays text") << "<b>bold</b>"
                                       << "Context: <b>bold</b>..."
                                       << "<b>bold</b>";
}

void TestAiHelper::contextLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, stored);

    Panel p;
    // Setting non-empty text first proves the blank case clears it rather than merely starting
    // empty.
    p.ai.setContextText("something first");
    p.ai.setContextText(text);
    QCOMPARE(p.contextLine->text(), line);
    QCOMPARE(p.ai.contextText(), stored);
    // The two styles tell an empty context apart from a set one.
    QCOMPARE(p.contextLine->styleSheet(),
             stored.isEmpty() ? QString("color: #9d9d9d; font-size: 10px; font-style: italic;")
                              : QString("color: #569cd6; font-size: 10px; font-weight: bold;"));
}

void TestAiHelper::localServer_startAnswerStop_data()
{
    QTest::addColumn<bool>("oneLevelUp");
    QTest::addColumn<bool>("vulkanMissing");
    QTest::addColumn<QString>("runningLine");

    // The second row combines the one-level-up location with the marker that expects the
    // CPU-fallback line in orange.
    QTest::newRow("beside the program") << false << false << "AI Helper Ready";
    QTest::newRow("one level up, Vulkan missing") << true << true << "Running (CPU Fallback)";
}

void TestAiHelper::localServer_startAnswerStop()
{
    QFETCH(bool, oneLevelUp);
    QFETCH(bool, vulkanMissing);
    QFETCH(QString, runningLine);

    // The launch path needs the real built executable; without it the test skips instead of
    // failing.
    if (!QFile::exists(fakeServerExecutable()))
        QSKIP("fake_llama_server is not built (tests/fakeserver.cmake not included)");
    const QString aiFolder = installFakeServer(oneLevelUp, vulkanMissing);
    QVERIFY(!aiFolder.isEmpty());
    // Chat requests are also pointed at this address, so a question in local mode reaches the
    // started server.
    const QUrl local = FakeChatServer::refusedUrl(); // a free port for the server to take
    ChatRequest::setTestBaseUrl(local);

    {
        Panel p;
        // Low-RAM mode is turned off; the test then expects no --mlock among the arguments.
        p.ai.setLowRamMode(false);
        // The click starts the launch synchronously: Starting, with Send off, before the server
        // answers.
        p.status->click();
        QCOMPARE(p.ai.state(), LocalServer::Starting);
        QCOMPARE(p.status->text(), QString("Starting..."));
        QCOMPARE(p.statusLine->text(), QString("Initializing AI Model..."));
        QVERIFY(!p.send->isEnabled());

        // Waits up to 20 s for the started process to be reported as Running.
        QTRY_COMPARE_WITH_TIMEOUT(p.ai.state(), LocalServer::Running, 20000);
        QCOMPARE(p.status->text(), QString("Running"));
        QCOMPARE(p.statusLine->text(), runningLine);
        QCOMPARE(p.statusLine->styleSheet(),
                 vulkanMissing ? QString("color: #ff9800; font-weight: bold;") : QString());
        QVERIFY(p.send->isEnabled());
        QCOMPARE(p.transcript().contains("GPU Acceleration Unavailable"), vulkanMissing);
        QVERIFY(
            p.transcript().contains("Logging server output to: " + aiFolder + "/ai_server.log"));
        QVERIFY(p.transcript().contains("Starting AI Server..."));
        QVERIFY(p.transcript().contains("Mode Active"));
        QVERIFY(p.transcript().contains("HTTP server listening"));
        // Exactly one record file exists while the server runs.
        QCOMPARE(serverRecords(aiFolder).size(), 1);

        // The launched executable leaves its arguments in a file in the AI folder, one per line.
        const QStringList arguments =
            QString::fromUtf8(TestUtil::readFile(aiFolder + "/fake_llama_args.txt")).split('\n');
        QCOMPARE(arguments.mid(0, 4),
                 (QStringList {"-m", aiFolder + "/Llama-3.2-3B-Instruct-Q4_K_M.gguf", "--port",
                               QString::number(local.port())}));
        QVERIFY(!arguments.contains("--mlock"));

        // A question in local mode reaches the started server.
        p.ask("Who is my neighbour?");
        QTRY_VERIFY(
            p.transcript().contains("Local answer to \"Who is my neighbour?\": see John 3:16."));
        QVERIFY(p.links().contains("bible://John 3:16"));

        // Clicking while running stops the server at once, without an error line, and removes its
        // record file.
        p.status->click();
        QCOMPARE(p.ai.state(), LocalServer::Stopped);
        QCOMPARE(p.status->text(), QString("Stopped"));
        QVERIFY(!p.send->isEnabled());
        QVERIFY(p.transcript().contains("AI Server stopped."));
        QVERIFY(!p.transcript().contains("Error starting AI Server"));
        QVERIFY(serverRecords(aiFolder).isEmpty());
    }

    // Read after the Panel's scope has ended, so the log is checked once the panel has been
    // destroyed.
    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    // Each launch opens the log with a header line, followed by the hardware line and the full
    // launch command.
    QVERIFY(log.startsWith("\n--- ["));
    QVERIFY(log.contains("] STARTING AI SERVER ---\nHardware: "));
    QVERIFY(log.contains("Launch Command: " + aiFolder + "/llama-server"
                         + Platform::executableSuffix() + " -m " + aiFolder
                         + "/Llama-3.2-3B-Instruct-Q4_K_M.gguf --port "));
    // Every chunk of output is logged with its time stamp.
    QVERIFY(log.contains("] build: fake llama-server"));
    QVERIFY(log.contains("main: HTTP server listening on 127.0.0.1:"));
}

void TestAiHelper::localServer_missingExecutableShowsStartError()
{
    // An AI folder with a model but without the server: nothing is launched, and the panel
    // says where it looked.
    QVERIFY(QDir().mkpath(m_programRoot->filePath("AI")));
    // A model without the executable, placed one level up where the search looks.
    QVERIFY(TestUtil::writeFile(m_programRoot->filePath("AI/phi-3.gguf"), "model"));
    const QString problem = "No AI server found: looked for " + ServerLaunch::serverFileName()
        + " in " + m_programRoot->filePath("app/AI") + " and " + m_programRoot->filePath("AI")
        + " and on the PATH. " + ServerLaunch::setUpHelpHint();
    Panel p;
    p.status->click();
    // Nothing starts; the state stays Stopped and no "Error starting" line appears.
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
    QVERIFY(p.transcript().endsWith(problem));
    QVERIFY(!p.transcript().contains("Error starting AI Server"));
    QCOMPARE(p.status->text(), QString("Stopped"));
    QVERIFY(!p.send->isEnabled());

    // A second try behaves the same, and nothing was logged.
    p.status->click();
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
    // Three copies of the message: one from construction and one from each of the two clicks.
    QCOMPARE(p.transcript().count(problem), 3);
    QCOMPARE(p.transcript().count("Logging server output to:"), 0);
    // With nothing launched, no log file is created.
    QVERIFY(!QFile::exists(m_programRoot->filePath("AI/ai_server.log")));
}

// The fallback line depends on what this launch reported, not on the status line's text at
// the moment the server listens: clearing the chat meanwhile redraws that line.
void TestAiHelper::localServer_fallbackLineSurvivesClearChatWhileStarting()
{
    if (!QFile::exists(fakeServerExecutable()))
        QSKIP("fake_llama_server is not built (tests/fakeserver.cmake not included)");
    // Installed beside the program with the marker that leads to the CPU-fallback lines.
    const QString aiFolder = installFakeServer(false, true);
    QVERIFY(!aiFolder.isEmpty());
    // The server keeps loading until this file goes.
    QVERIFY(TestUtil::writeFile(aiFolder + "/fake_llama_hold", "1"));
    // No chat request is sent in this test; the address still gives the server a port nobody uses.
    ChatRequest::setTestBaseUrl(FakeChatServer::refusedUrl());

    Panel p;
    p.status->click();
    // The server stays loading while the hold file exists, so the intermediate fallback status can
    // be seen.
    QTRY_COMPARE_WITH_TIMEOUT(p.statusLine->text(), QString("CPU Mode (Vulkan failed)"), 20000);
    // Clearing the chat while starting redraws the status line back to the initializing text.
    p.ai.findChild<QPushButton *>("aiClearButton")->click();
    QCOMPARE(p.ai.state(), LocalServer::Starting);
    QCOMPARE(p.statusLine->text(), QString("Initializing AI Model..."));

    // Removing the hold file lets the server finish loading.
    QVERIFY(QFile::remove(aiFolder + "/fake_llama_hold"));
    QTRY_COMPARE_WITH_TIMEOUT(p.ai.state(), LocalServer::Running, 20000);
    // The fallback line still appears when the server listens, even though the clear replaced the
    // earlier status text.
    QCOMPARE(p.statusLine->text(), QString("Running (CPU Fallback)"));
    QCOMPARE(p.statusLine->styleSheet(), QString("color: #ff9800; font-weight: bold;"));
    p.status->click();
    QCOMPARE(p.ai.state(), LocalServer::Stopped);
}

// QTEST_MAIN creates the application object and runs the private slots: initTestCase first, then
// each test wrapped in init and cleanup.
QTEST_MAIN(TestAiHelper)
#include "tst_aihelper.moc"
