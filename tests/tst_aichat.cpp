// The rules of the AI assistant that need no window: requests, replies, server launch and
// the memory line.
#include "ai/answercheck.h"
#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "ai/serverlaunch.h"
#include "ai/shelfsources.h"
#include "data/biblemanager.h"
#include "platform/meminfo.h"
#include "platform/platform.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using ChatRequest::Provider;
using FieldMap = QMap<QString, QString>;

class TestAiChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void systemPrompt_is49LinesWithoutTrailingBreak();
    void request_urlAndHeadersFollowModeAndKeyPrefix_data();
    void request_urlAndHeadersFollowModeAndKeyPrefix();
    void body_carriesHistoryLimitsAndModelOnlyOnline_data();
    void body_carriesHistoryLimitsAndModelOnlyOnline();
    void userContent_wrapsContextAndCapsItAt6000_data();
    void userContent_wrapsContextAndCapsItAt6000();
    void history_sixthQuestionKeepsSystemAndLastTen();

    void parseReply_readsFirstChoiceMessageContent_data();
    void parseReply_readsFirstChoiceMessageContent();
    void sermonPrep_extractsFieldsAndHidesBlock_data();
    void sermonPrep_extractsFieldsAndHidesBlock();
    void sermonPrep_fullBlockShowsOnlyTheSentence();
    void sermonPrep_manyUnclosedTagsInHugeReply();
    void asksForPrepSheet_data();
    void asksForPrepSheet();
    void linkReferences_makesOneLinkPerReference();
    void answerHtml_escapesMarkupAndMakesParagraphs();
    void answerCheck_marksMissingVersesAndMisquotes_data();
    void answerCheck_marksMissingVersesAndMisquotes();
    void answerHtml_marksFindingsAndKeepsLinks();
    void errorHtml_escapesServerBody();
    void removeWaitingLine_removesOnlyTheWaitingParagraph();
    void replyLimit_data();
    void replyLimit();

    void shelfSources_chooseBoundsAndTrims_data();
    void shelfSources_chooseBoundsAndTrims();
    void shelfSources_queryWordsArePlainWords_data();
    void shelfSources_queryWordsArePlainWords();
    void shelfSources_numberedIntoTheQuestion();
    void shelfSources_citationsLinkOnlySourcesSent_data();
    void shelfSources_citationsLinkOnlySourcesSent();

    void adapter_vendorTable_data();
    void adapter_vendorTable();
    void serverArguments_followHardware_data();
    void serverArguments_followHardware();
    void locateServer_besideProgramOrOneLevelUp();
    void locateServer_pathAndModelChoice_data();
    void locateServer_pathAndModelChoice();
    void ownServerEndpoint_acceptsBaseOrFullAddress_data();
    void ownServerEndpoint_acceptsBaseOrFullAddress();
    void ownServerRequest_keyOnlyWhenGivenModelOnlyWhenNamed();
    void keyDestination_saysWhereTheKeyGoes_data();
    void keyDestination_saysWhereTheKeyGoes();
    void unencrypted_onlyPlainHttpToAnotherComputer_data();
    void unencrypted_onlyPlainHttpToAnotherComputer();
    void examples_nameInstalledTranslationsAndLinkTheQuestion();
    void logText_launchOutputAndStop();
    void output_listeningAndVulkanPhrases_data();
    void output_listeningAndVulkanPhrases();
    void meminfo_parsing_data();
    void meminfo_parsing();
    void memoryLine_textAndColourThresholds_data();
    void memoryLine_textAndColourThresholds();

private:
    QTemporaryDir m_emptyPath;
};

void TestAiChat::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ChatRequest::setTestBaseUrl(QUrl());
    // No server of this machine's PATH may be found by the tests.
    QVERIFY(m_emptyPath.isValid());
    qputenv("PATH", m_emptyPath.path().toLocal8Bit());
}

void TestAiChat::systemPrompt_is49LinesWithoutTrailingBreak()
{
    const QString prompt = ChatRequest::systemPrompt();
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 49);
    QCOMPARE(
        lines.first(),
        QString("You are a biblical study assistant built into Verantis, a desktop Bible study "
                "application for Baptist and non-denominational pastors."));
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(2), QString("IDENTITY"));
    QCOMPARE(lines.at(38), QString("SERMON PREP AUTOMATION"));
    QCOMPARE(lines.last(),
             QString("- ALWAYS use the tags. NEVER just write text inside <SermonPrep>. Example: "
                     "<SermonPrep><ETS>...</ETS><Point1>...</Point1></SermonPrep> Here is the "
                     "outline you requested..."));
    for (int empty : {1, 6, 12, 21, 29, 37})
        QVERIFY2(lines.at(empty).isEmpty(), qPrintable(QString::number(empty + 1)));
}

void TestAiChat::request_urlAndHeadersFollowModeAndKeyPrefix_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("timeoutMs");

    const QString groq = "https://api.groq.com/openai/v1/chat/completions";
    const QString openRouter = "https://openrouter.ai/api/v1/chat/completions";
    const QString openAi = "https://api.openai.com/v1/chat/completions";
    const QString nowhere; // a key no known company issued goes to none of them
    // The local server writes its whole answer before sending a byte, so it gets longer.
    const int local = 10 * 60 * 1000;
    const int cloud = 2 * 60 * 1000;
    QTest::newRow("local ignores the key") << 0 << "gsk_abc"
                                           << "http://127.0.0.1:8085/v1/chat/completions" << local;
    QTest::newRow("groq key") << 1 << "gsk_abc" << groq << cloud;
    QTest::newRow("openrouter key") << 1 << "sk-or-v1-abc" << openRouter << cloud;
    QTest::newRow("openai project key") << 1 << "sk-proj-abc" << openAi << cloud;
    QTest::newRow("openai service key") << 1 << "sk-svcacct-abc" << openAi << cloud;
    QTest::newRow("older openai key") << 1 << "sk-T3BlbkFJabc" << openAi << cloud;
    QTest::newRow("anthropic key is not openai's") << 1 << "sk-ant-api03-abc" << nowhere << cloud;
    QTest::newRow("google key") << 1 << "AIzaSyAbc" << nowhere << cloud;
    QTest::newRow("xai key") << 1 << "xai-abc" << nowhere << cloud;
    QTest::newRow("groq prefix inside, not in front") << 1 << "my-gsk_abc" << nowhere << cloud;
    QTest::newRow("prefix is case-sensitive") << 1 << "SK-OR-v1-abc" << nowhere << cloud;
    QTest::newRow("key is not trimmed") << 1 << " sk-or-v1-abc" << nowhere << cloud;
}

void TestAiChat::request_urlAndHeadersFollowModeAndKeyPrefix()
{
    QFETCH(int, mode);
    QFETCH(QString, key);
    QFETCH(QString, url);

    const Provider provider = ChatRequest::providerFor(mode, key);
    const QNetworkRequest request = ChatRequest::buildRequest(provider, key);
    QCOMPARE(request.url().toString(), url);
    QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(),
             QString("application/json"));
    // The key goes only with a request to the company that issued it.
    const bool online = mode == 1 && !url.isEmpty();
    QCOMPARE(request.rawHeader("Authorization"), online ? "Bearer " + key.toUtf8() : QByteArray());
    QCOMPARE(request.rawHeader("HTTP-Referer"),
             online ? QByteArray("https://verantis.app") : QByteArray());
    QCOMPARE(request.rawHeader("X-Title"), online ? QByteArray("Verantis") : QByteArray());
    QCOMPARE(request.rawHeaderList().size(), online ? 4 : 1);

    // Every request ends: a silent server is given up after the transfer timeout.
    QTEST(request.transferTimeout(), "timeoutMs");
    ChatRequest::setTestTransferTimeout(250);
    QCOMPARE(ChatRequest::buildRequest(provider, key).transferTimeout(), 250);
    ChatRequest::setTestTransferTimeout(0);
    QTEST(ChatRequest::buildRequest(provider, key).transferTimeout(), "timeoutMs");
}

void TestAiChat::body_carriesHistoryLimitsAndModelOnlyOnline_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("sentModel"); // null: no "model" member

    QTest::newRow("local") << int(Provider::Local) << "llama-3.1-70b-versatile" << QString();
    QTest::newRow("groq") << int(Provider::Groq) << "llama-3.1-70b-versatile"
                          << "llama-3.1-70b-versatile";
    QTest::newRow("openrouter, empty model") << int(Provider::OpenRouter) << ""
                                             << "llama-3.3-70b-versatile";
    // The Groq default left in the setting means nothing to OpenAI.
    QTest::newRow("openai, groq's default") << int(Provider::OpenAI) << "llama-3.3-70b-versatile"
                                            << "gpt-4o-mini";
    QTest::newRow("openai, empty model") << int(Provider::OpenAI) << ""
                                         << "gpt-4o-mini";
    QTest::newRow("openai, named model") << int(Provider::OpenAI) << "gpt-4.1"
                                         << "gpt-4.1";
    QTest::newRow("own server, named model") << int(Provider::OwnServer) << " qwen2.5:7b "
                                             << "qwen2.5:7b";
    QTest::newRow("own server, no model named") << int(Provider::OwnServer) << " " << QString();
}

void TestAiChat::body_carriesHistoryLimitsAndModelOnlyOnline()
{
    QFETCH(int, provider);
    QFETCH(QString, model);
    QFETCH(QString, sentModel);

    QJsonArray history {ChatRequest::message("system", "prompt"),
                        ChatRequest::message("user", "Hi")};
    const QByteArray body = ChatRequest::buildBody(history, 1536, Provider(provider), model);
    QVERIFY2(body.contains("\n    \""), "written in the indented form");
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QCOMPARE(object.value("messages").toArray(), history);
    QCOMPARE(object.value("temperature").toDouble(), 0.7);
    QCOMPARE(object.value("max_tokens").toInt(), 1536);
    QCOMPARE(object.value("stream"), QJsonValue(false));
    QCOMPARE(object.contains("model"), !sentModel.isNull());
    if (!sentModel.isNull())
        QCOMPARE(object.value("model").toString(), sentModel);
    QCOMPARE(object.value("messages").toArray().at(1).toObject().keys(),
             (QStringList {"content", "role"}));
}

void TestAiChat::userContent_wrapsContextAndCapsItAt6000_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("sentContext"); // null: the question goes alone

    const QString exact = QString(5999, 'a') + 'Z';
    const QString over = 'B' + QString(5999, 'a') + 'Z';
    QTest::newRow("no context") << QString() << QString();
    QTest::newRow("6000 characters, whole") << exact << exact;
    QTest::newRow("6001 characters, the last 6000") << over << "..." + over.mid(1);
    QTest::newRow("placeholders stay") << "%1 and %2"
                                       << "%1 and %2";
}

void TestAiChat::userContent_wrapsContextAndCapsItAt6000()
{
    QFETCH(QString, context);
    QFETCH(QString, sentContext);

    const QString question = "What is agape?<br>And philia?";
    const QString content = ChatRequest::userContent(question, context);
    if (sentContext.isNull()) {
        QCOMPARE(content, question);
        return;
    }
    QCOMPARE(content,
             "The user is currently viewing the following content (CONTEXT). ONLY refer to this "
             "if it is relevant to their question.\n\nCONTEXT:\n\""
                 + sentContext + "\"\n\n---\nUSER QUESTION: " + question);
}

void TestAiChat::history_sixthQuestionKeepsSystemAndLastTen()
{
    QJsonArray history {ChatRequest::message("system", "prompt")};
    for (int i = 1; i <= 5; ++i) {
        ChatRequest::appendAndTrim(history, ChatRequest::message("user", QString("q%1").arg(i)));
        history.append(ChatRequest::message("assistant", QString("a%1").arg(i)));
    }
    QCOMPARE(history.size(), 11);

    ChatRequest::appendAndTrim(history, ChatRequest::message("user", "q6"));
    QCOMPARE(history.size(), 11);
    QCOMPARE(history.at(0).toObject().value("content").toString(), QString("prompt"));
    QCOMPARE(history.at(1).toObject().value("content").toString(), QString("a1"));
    QCOMPARE(history.at(1).toObject().value("role").toString(), QString("assistant"));
    QCOMPARE(history.last().toObject().value("content").toString(), QString("q6"));
}

void TestAiChat::parseReply_readsFirstChoiceMessageContent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("answer");

    QTest::newRow("answer") << QByteArray(
        R"({"choices":[{"message":{"role":"assistant","content":"Grace"}},)"
        R"({"message":{"content":"second"}}]})")
                            << true << "Grace";
    QTest::newRow("not json") << QByteArray("<html>Bad gateway</html>") << false << "";
    QTest::newRow("no choices") << QByteArray(R"({"id":"x"})") << false << "";
    QTest::newRow("choices not an array")
        << QByteArray(R"({"choices":{"message":{}}})") << false << "";
    QTest::newRow("empty choices") << QByteArray(R"({"choices":[]})") << false << "";
    QTest::newRow("message not an object")
        << QByteArray(R"({"choices":[{"message":"hi"}]})") << false << "";
    QTest::newRow("empty content")
        << QByteArray(R"({"choices":[{"message":{"content":""}}]})") << true << "";
    QTest::newRow("content not a string")
        << QByteArray(R"({"choices":[{"message":{"content":5}}]})") << true << "";
    QTest::newRow("array at top") << QByteArray(R"([{"choices":[]}])") << false << "";
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4) << false << "";
}

void TestAiChat::parseReply_readsFirstChoiceMessageContent()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, wellFormed);
    QFETCH(QString, answer);

    const ChatReply::Content content = ChatReply::parseReply(body);
    QCOMPARE(content.wellFormed, wellFormed);
    QCOMPARE(content.answer, answer);
}

void TestAiChat::sermonPrep_extractsFieldsAndHidesBlock_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<FieldMap>("fields");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no block") << "Just <b>text</b>" << false << FieldMap() << "Just <b>text</b>";
    QTest::newRow("closing tag in other case")
        << "<SermonPrep><Topic>Grace</topic></SermonPrep>After" << true << FieldMap() << "After";
    QTest::newRow("keys lower-cased, values trimmed, across lines")
        << "Before<SermonPrep>\n<ETS>\n God kept His word.\n</ETS><IntroAttention>A "
           "story</IntroAttention>"
           "</SermonPrep>After"
        << true << FieldMap {{"ets", "God kept His word."}, {"introattention", "A story"}}
        << "BeforeAfter";
    QTest::newRow("later tag wins")
        << "<SermonPrep><Topic>One</Topic><TOPIC>Two</TOPIC></SermonPrep>" << true
        << FieldMap {{"topic", "Two"}} << "";
    QTest::newRow("only the first block")
        << "<SermonPrep><Date>1</Date></SermonPrep>x"
           "<SermonPrep><Date>2</Date></SermonPrep>"
        << true << FieldMap {{"date", "1"}} << "x<SermonPrep><Date>2</Date></SermonPrep>";
    QTest::newRow("unclosed block stays") << "<SermonPrep><Topic>Grace</Topic>" << false
                                          << FieldMap() << "<SermonPrep><Topic>Grace</Topic>";
    QTest::newRow("unclosed tags inside the block are skipped")
        << "<SermonPrep><A><B><Topic> Grace </Topic><C>x<Point1>y</SermonPrep>z" << true
        << FieldMap {{"topic", "Grace"}} << "z";
    QTest::newRow("nearest closing tag of the same name")
        << "<SermonPrep><a><a>x</a></a><b>1</B><b>2</b></SermonPrep>" << true
        << FieldMap {{"a", "<a>x"}, {"b", "1</B><b>2"}} << "";
    QTest::newRow("wrong-case block tag")
        << "<sermonprep><Topic>Grace</Topic></sermonprep>" << false << FieldMap()
        << "<sermonprep><Topic>Grace</Topic></sermonprep>";
}

void TestAiChat::sermonPrep_extractsFieldsAndHidesBlock()
{
    QFETCH(QString, answer);
    QFETCH(bool, found);
    QFETCH(FieldMap, fields);
    QFETCH(QString, shown);

    const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
    QCOMPARE(prep.found, found);
    QCOMPARE(prep.fields, fields);
    QCOMPARE(prep.shownText, shown);
}

void TestAiChat::sermonPrep_fullBlockShowsOnlyTheSentence()
{
    const QString answer = "<SermonPrep><Scripture>Ezekiel 36:22-24</Scripture>"
                           "<Point1>God acts for His name</Point1></SermonPrep>"
                           "Here is the outline you requested...";
    const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
    QCOMPARE(prep.fields,
             (FieldMap {{"scripture", "Ezekiel 36:22-24"}, {"point1", "God acts for His name"}}));
    QCOMPARE(prep.shownText, QString("Here is the outline you requested..."));

    const QString html = ChatReply::answerHtml(prep.shownText);
    QVERIFY(html.contains("Here is the outline you requested..."));
    QVERIFY(!html.contains("bible://"));
    QVERIFY(!html.contains("Ezekiel"));
}

// Fuzzing found that every unclosed tag made the tag pattern scan the rest of the block.
void TestAiChat::sermonPrep_manyUnclosedTagsInHugeReply()
{
    QString answer = QStringLiteral("Intro<SermonPrep><Topic>Grace</Topic>");
    for (int i = 0; i < 100000; ++i)
        answer += QStringLiteral("<t%1>").arg(i);
    answer += QStringLiteral("<Date>today</Date></SermonPrep>Outro");

    const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
    QVERIFY(prep.found);
    QCOMPARE(prep.fields, (FieldMap {{"topic", "Grace"}, {"date", "today"}}));
    QCOMPARE(prep.shownText, QString("IntroOutro"));
}

void TestAiChat::asksForPrepSheet_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("requested");

    QTest::newRow("prepare, any case") << "Please PREPARE an outline" << true;
    QTest::newRow("plain question") << "Explain John 3:16" << false;
    QTest::newRow("sermon") << "Ideas for Sunday's Sermon?" << true;
    QTest::newRow("sheet") << "Complete the sheet" << true;
    QTest::newRow("template") << "Use the Template" << true;
    QTest::newRow("fill, inside a word") << "Please refill the outline" << true;
    QTest::newRow("word study") << "Word study on agape" << false;
}

void TestAiChat::asksForPrepSheet()
{
    QFETCH(QString, question);
    QFETCH(bool, requested);
    QCOMPARE(ChatReply::asksForPrepSheet(question), requested);
}

void TestAiChat::linkReferences_makesOneLinkPerReference()
{
    const QString link = "<a href=\"bible://%1\" style='color: #569cd6; text-decoration: none; "
                         "font-weight: bold;'>%1</a>";
    QCOMPARE(ChatReply::linkReferences("see 1 John 4:8 and Romans 5:8-10"),
             "see " + link.arg("1 John 4:8") + " and " + link.arg("Romans 5:8-10"));
    QCOMPARE(ChatReply::linkReferences("no reference, 3:16 alone"),
             QString("no reference, 3:16 alone"));
    QCOMPARE(ChatReply::linkReferences("(Acts 17:11)."), "(" + link.arg("Acts 17:11") + ").");
    QCOMPARE(ChatReply::linkReferences("1 John\t4:8"), link.arg("1 John\t4:8"));
    // Found by fuzzing: the line feed became a line break inside the link target.
    QCOMPARE(ChatReply::linkReferences("Romans\n5:8 or 1\nJohn 4:8"),
             "Romans\n5:8 or 1\n" + link.arg("John 4:8"));
}

void TestAiChat::answerHtml_escapesMarkupAndMakesParagraphs()
{
    const QString html =
        ChatReply::answerHtml("a < b <img src=\"file:///dev/zero\">\n\nJohn 3:16\nend %1");
    QCOMPARE(
        html,
        QString(
            "<div style='margin-bottom: 40px; color: #e0e0e0; line-height: 1.6; text-align: left;'>"
            "<b style='color: #569cd6;'>AI Helper:</b><br>"
            "<div style='margin-top: 10px; text-align: left;'>"
            "a &lt; b &lt;img src=&quot;file:///dev/zero&quot;&gt;"
            "</div><div style='margin-top: 15px; margin-bottom: 15px;'>"
            "<a href=\"bible://John 3:16\" style='color: #569cd6; text-decoration: none; "
            "font-weight: bold;'>John 3:16</a><br>end %1</div></div>"));
    QCOMPARE(
        ChatReply::questionHtml("<b>Why</b>\nJohn 3:16?"),
        QString(
            "<div style='margin-bottom: 15px; line-height: 1.6; text-align: left;'><b>You:</b><br>"
            "&lt;b&gt;Why&lt;/b&gt;<br>John 3:16?</div>"));
}

namespace {

// John with 21 chapters, of which the third holds 36 verses; Jude with one chapter.
BibleTranslation checkedBible()
{
    BibleTranslation t;
    t.name = QStringLiteral("KJV");
    Book john {43, QStringLiteral("John"), {}};
    for (int number = 1; number <= 21; ++number)
        john.chapters.append(Chapter {number, {Verse {1, "First."}}});
    john.chapters[2].verses = {
        Verse {16,
               "For God so loved the world, that he gave his only begotten Son, that whosoever "
               "believeth in him should not perish, but have everlasting life."},
        Verse {17, "For God sent not his Son into the world to condemn the world."},
        Verse {36, "He that believeth on the Son hath everlasting life."}};
    t.books.append(john);
    t.books.append(Book {65, QStringLiteral("Jude"), {Chapter {1, {Verse {25, "Amen."}}}}});
    return t;
}

} // namespace

void TestAiChat::answerCheck_marksMissingVersesAndMisquotes_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("found"); // kind, text marked, detail

    QTest::newRow("real verse") << "Read John 3:16 tonight." << QStringList();
    QTest::newRow("no such chapter")
        << "As John 22:5 says." << QStringList {"missing", "John 22:5", "John has 21 chapters."};
    QTest::newRow("no such verse")
        << "See John 3:40." << QStringList {"missing", "John 3:40", "John 3 has 36 verses."};
    QTest::newRow("range past the end")
        << "See John 3:35-38." << QStringList {"missing", "John 3:35-38", "John 3 has 36 verses."};
    QTest::newRow("one-chapter book")
        << "Jude 2:1 says so." << QStringList {"missing", "Jude 2:1", "Jude has only one chapter."};
    QTest::newRow("book the translation lacks") << "Romans 17:1 is not checked." << QStringList();
    QTest::newRow("exact quotation, reference after")
        << "\"For God so loved the world, that he gave his only begotten Son\" (John 3:16)"
        << QStringList();
    QTest::newRow("quotation with an ellipsis and other case")
        << "John 3:16 says: \u201cfor God so loved the world... should not perish\u201d."
        << QStringList();
    QTest::newRow("misquoted")
        << "\"For God so loved the world that he sent his Son\" (John 3:16)."
        << QStringList {"misquoted", "\"For God so loved the world that he sent his Son\"",
                        "For God so loved the world, that he gave his only begotten Son, that "
                        "whosoever believeth in him should not perish, but have everlasting life."};
    QTest::newRow("quotation over a range")
        << "John 3:16-17: \"should not perish ... sent not his Son into the world\""
        << QStringList();
    QTest::newRow("quotation with no reference near")
        << "He said \"something else entirely here\" and much later, far away from it all, "
           "as we often read in John 3:16."
        << QStringList();
    QTest::newRow("a path in quotation marks is no quotation")
        << "See \"/home/pastor/secret.txt\" and John 3:16." << QStringList();
    QTest::newRow("a word inside another is not the word")
        << "\"He that believeth on the Sons\" John 3:36"
        << QStringList {"misquoted", "\"He that believeth on the Sons\"",
                        "He that believeth on the Son hath everlasting life."};
}

void TestAiChat::answerCheck_marksMissingVersesAndMisquotes()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, found);
    const BibleTranslation bible = checkedBible();
    const QList<AnswerCheck::Finding> findings = AnswerCheck::check(answer, &bible);
    QStringList seen;
    for (const AnswerCheck::Finding &f : findings)
        seen << (f.kind == AnswerCheck::Finding::Kind::NoSuchVerse ? "missing" : "misquoted")
             << answer.mid(f.start, f.length) << f.detail;
    QCOMPARE(seen, found);
    QVERIFY(AnswerCheck::check(answer, nullptr).isEmpty());
}

void TestAiChat::answerHtml_marksFindingsAndKeepsLinks()
{
    const BibleTranslation bible = checkedBible();
    const QString html = ChatReply::answerHtml(
        "See John 22:5 and <John 3:17>: \"God sent his Son to judge\" (John 3:17).", &bible);
    // The missing verse is no link to open but says why on hover; the real one stays a link.
    QVERIFY(!html.contains("bible://John 22:5"));
    QVERIFY(html.contains("John 22:5 <i>(no such verse)</i>"));
    QVERIFY(html.contains("href=\"bible://John 3:17\""));
    QVERIFY(html.contains("&lt;"));
    QVERIFY(html.contains("(not the words of KJV)"));
    QStringList explanations;
    static const QRegularExpression checks("href=\"(check://[^\"]*)\"");
    for (const QRegularExpressionMatch &m : checks.globalMatch(html))
        explanations << ChatReply::checkExplanation(m.captured(1));
    QCOMPARE(explanations,
             (QStringList {"There is no John 22:5. John has 21 chapters.",
                           "John 3:17 (KJV): For God sent not his Son into the world to condemn "
                           "the world."}));
}

void TestAiChat::errorHtml_escapesServerBody()
{
    QCOMPARE(
        ChatReply::errorHtml("Server replied: <Bad>", QByteArray()),
        QString(
            "<br><span style='color: #f48771;'><b>Error:</b> Server replied: &lt;Bad&gt;</span>"));
    QCOMPARE(
        ChatReply::errorHtml("Internal", "{\"error\":\"<x>\"}"),
        QString(
            "<br><span style='color: #f48771;'><b>Error:</b> Internal<br><br>"
            "<div style='background: #331111; padding: 10px; border: 1px solid #662222; "
            "font-family: monospace; font-size: 11px;'>{&quot;error&quot;:&quot;&lt;x&gt;&quot;}"
            "</div></span>"));
}

void TestAiChat::removeWaitingLine_removesOnlyTheWaitingParagraph()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertHtml("<div>Greeting</div>");
    cursor.insertBlock();
    cursor.insertHtml(ChatReply::questionHtml("Why does it say AI is thinking...?"));
    cursor.insertBlock();
    cursor.insertHtml(ChatReply::waitingLineHtml());
    QVERIFY(document.toPlainText().endsWith("\nAI is thinking..."));

    QVERIFY(ChatReply::removeWaitingLine(&document));
    QVERIFY(document.toPlainText().endsWith("Why does it say AI is thinking...?"));
    QVERIFY(document.toPlainText().startsWith("Greeting\n"));
    QVERIFY(!ChatReply::removeWaitingLine(&document));
}

void TestAiChat::replyLimit_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("exceeds");

    const qint64 limit = ChatReply::kMaxReplyBytes;
    QTest::newRow("small, length known") << qint64(100) << qint64(5000) << false;
    QTest::newRow("small, length unknown") << qint64(100) << qint64(-1) << false;
    QTest::newRow("exactly the limit") << limit << limit << false;
    QTest::newRow("announced beyond the limit") << qint64(0) << limit + 1 << true;
    QTest::newRow("grown beyond the limit, length unknown") << limit + 1 << qint64(-1) << true;
    QTest::newRow("more than announced") << limit + 1 << qint64(10) << true;
}

void TestAiChat::replyLimit()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(bool, exceeds);
    QCOMPARE(ChatReply::exceedsReplyLimit(received, total), exceeds);
    // An answer of the longest length asked for (2048 tokens) is far below the limit.
    QVERIFY(ChatReply::kMaxReplyBytes > 64 * 2048);
}

void TestAiChat::adapter_vendorTable_data()
{
    QTest::addColumn<QString>("adapters");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("vram");
    QTest::addColumn<bool>("hasGpu");

    QTest::newRow("2070") << "NVIDIA Corporation TU106 [GeForce RTX 2070]"
                          << "NVIDIA"
                          << "RTX 2070 8GB" << 8 << true;
    QTest::newRow("1660") << "NVIDIA GeForce GTX 1660"
                          << "NVIDIA"
                          << "GTX 1660 6GB" << 6 << true;
    QTest::newRow("3060") << "NVIDIA GeForce RTX 3060"
                          << "NVIDIA"
                          << "RTX 30-series 8GB" << 8 << true;
    QTest::newRow("GT 1030 counts as 30") << "NVIDIA GeForce GT 1030"
                                          << "NVIDIA"
                                          << "RTX 30-series 8GB" << 8 << true;
    QTest::newRow("other nvidia") << "NVIDIA Quadro P1000"
                                  << "NVIDIA"
                                  << "NVIDIA GeForce GPU" << 4 << true;
    QTest::newRow("amd") << "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere"
                         << "AMD"
                         << "AMD Radeon GPU" << 4 << true;
    QTest::newRow("radeon") << "Radeon RX 580"
                            << "AMD"
                            << "AMD Radeon GPU" << 4 << true;
    QTest::newRow("intel") << "Intel Corporation UHD Graphics 620"
                           << "Intel"
                           << "Intel UHD/Arc Graphics" << 0 << true;
    QTest::newRow("nvidia before intel") << "Intel UHD 620\nNVIDIA GeForce GTX 1050"
                                         << "NVIDIA"
                                         << "NVIDIA GeForce GPU" << 4 << true;
    QTest::newRow("case-sensitive") << "nvidia geforce"
                                    << "Unknown"
                                    << "None" << 0 << false;
    QTest::newRow("nothing") << ""
                             << "Unknown"
                             << "None" << 0 << false;
}

void TestAiChat::adapter_vendorTable()
{
    QFETCH(QString, adapters);
    QFETCH(QString, vendor);
    QFETCH(QString, name);
    QFETCH(int, vram);
    QFETCH(bool, hasGpu);

    ServerLaunch::HardwareInfo info;
    ServerLaunch::applyAdapterText(info, adapters);
    QCOMPARE(info.gpuVendor, vendor);
    QCOMPARE(info.gpuName, name);
    QCOMPARE(info.vramGB, vram);
    QCOMPARE(info.hasGpu, hasGpu);
}

void TestAiChat::serverArguments_followHardware_data()
{
    QTest::addColumn<int>("ramGB");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("adapters");
    QTest::addColumn<bool>("lowRam");
    QTest::addColumn<QStringList>("tail"); // everything after "-m", model, "--port", "8085"

    auto tail = [](int layers, int context, int threads, int batch, bool mlock) {
        QStringList list {
            "--n-gpu-layers", QString::number(layers),  "--ctx-size",   QString::number(context),
            "--threads",      QString::number(threads), "--batch-size", QString::number(batch)};
        if (mlock)
            list << "--mlock";
        return list;
    };
    QTest::newRow("16 GB, 12 threads, RTX 3060, low RAM")
        << 16 << 12 << "NVIDIA GeForce RTX 3060" << true << tail(35, 16384, 6, 512, true);
    QTest::newRow("8 GB, 4 threads, no adapter")
        << 8 << 4 << "" << false << tail(0, 4096, 2, 128, false);
    QTest::newRow("64 threads") << 32 << 64 << "" << false << tail(0, 16384, 8, 128, false);
    QTest::newRow("2 threads, 7 GB") << 7 << 2 << "" << false << tail(0, 2048, 2, 128, false);
    QTest::newRow("11 GB, 1660") << 11 << 8 << "NVIDIA GeForce GTX 1660" << false
                                 << tail(35, 4096, 4, 512, false);
    QTest::newRow("12 GB, other nvidia")
        << 12 << 16 << "NVIDIA Quadro" << false << tail(20, 8192, 8, 512, false);
    QTest::newRow("15 GB, AMD") << 15 << 6 << "AMD Radeon" << false
                                << tail(25, 8192, 3, 512, false);
    QTest::newRow("Intel") << 16 << 8 << "Intel Iris" << false << tail(15, 16384, 4, 512, false);
}

void TestAiChat::serverArguments_followHardware()
{
    QFETCH(int, ramGB);
    QFETCH(int, cores);
    QFETCH(QString, adapters);
    QFETCH(bool, lowRam);
    QFETCH(QStringList, tail);

    ServerLaunch::HardwareInfo info;
    info.ramGB = ramGB;
    info.cpuCores = cores;
    ServerLaunch::applyAdapterText(info, adapters);
    const QString model = "/opt/app/AI/Llama-3.2-3B-Instruct-Q4_K_M.gguf";
    QCOMPARE(ServerLaunch::serverArguments(info, model, lowRam, 8085),
             QStringList({"-m", model, "--port", "8085"}) + tail);
}

void TestAiChat::locateServer_besideProgramOrOneLevelUp()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath("app");
    const QString exe = ServerLaunch::serverFileName();
    QCOMPARE(exe, "llama-server" + Platform::executableSuffix());
    QVERIFY(QDir().mkpath(program));

    // Nowhere: the folder one level up is named, with nothing to start.
    ServerLaunch::Paths paths = ServerLaunch::locateServer(program);
    QCOMPARE(paths.aiFolder, root.filePath("AI"));
    QCOMPARE(paths.searchedFolders, (QStringList {program + "/AI", root.filePath("AI")}));
    QCOMPARE(paths.executable, QString());
    QCOMPARE(paths.model, QString());
    QCOMPARE(ServerLaunch::setupProblem(paths),
             "No AI server found: looked for " + exe + " in " + program + "/AI and "
                 + root.filePath("AI") + " and on the PATH. " + ServerLaunch::setUpHelpHint());

    // Only one level up, with the large model there.
    QVERIFY(TestUtil::writeFile(root.filePath("AI/") + exe, "x"));
    QVERIFY(TestUtil::writeFile(root.filePath("AI/Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf"), "x"));
    paths = ServerLaunch::locateServer(program);
    QCOMPARE(paths.executable, root.filePath("AI/") + exe);
    QCOMPARE(paths.model, root.filePath("AI/Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf"));
    QCOMPARE(ServerLaunch::setupProblem(paths), QString());

    // Beside the program wins, and its own models count: here there is none.
    QVERIFY(TestUtil::writeFile(program + "/AI/" + exe, "x"));
    paths = ServerLaunch::locateServer(program);
    QCOMPARE(paths.aiFolder, program + "/AI");
    QCOMPARE(paths.executable, program + "/AI/" + exe);
    QCOMPARE(paths.model, QString());
    QCOMPARE(ServerLaunch::setupProblem(paths),
             "No model found: " + program
                 + "/AI holds no .gguf model file (such as Llama-3.2-3B-Instruct-Q4_K_M.gguf). "
                 + ServerLaunch::setUpHelpHint());
}

void TestAiChat::locateServer_pathAndModelChoice_data()
{
    QTest::addColumn<QStringList>("files"); // in the AI folder beside the program
    QTest::addColumn<bool>("serverOnPath");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("model"); // empty: none
    QTest::addColumn<QString>("problem"); // %1 the AI folder; empty: none

    const QString large = "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf";
    const QString small = "Llama-3.2-3B-Instruct-Q4_K_M.gguf";
    const QString server = ServerLaunch::serverFileName();
    QTest::newRow("the usual two first, in their order, then by name")
        << QStringList {server, "b.gguf", small, "A.GGUF", large, "notes.txt"} << false << QString()
        << QStringList {large, small, "A.GGUF", "b.gguf"} << large << QString();
    QTest::newRow("any model will do") << QStringList {server, "phi-3.gguf"} << false << QString()
                                       << QStringList {"phi-3.gguf"} << "phi-3.gguf" << QString();
    QTest::newRow("projector files are no chat models")
        << QStringList {server, "mmproj-model-f16.gguf"} << false << QString() << QStringList()
        << QString() << "No model found: %1 holds no .gguf model file (such as " + small + ").";
    QTest::newRow("the chosen one")
        << QStringList {server, large, "phi-3.gguf"} << false << "phi-3.gguf"
        << QStringList {large, "phi-3.gguf"} << "phi-3.gguf" << QString();
    QTest::newRow("the chosen one is gone")
        << QStringList {server, large} << false << "phi-3.gguf" << QStringList {large} << QString()
        << "The model phi-3.gguf chosen on the settings tab is not in %1.";
    QTest::newRow("a chosen path is never followed")
        << QStringList {server, large} << false << "../AI/" + large << QStringList {large}
        << QString() << "The model ../AI/" + large + " chosen on the settings tab is not in %1.";
    QTest::newRow("server on the PATH, models beside the program")
        << QStringList {small} << true << QString() << QStringList {small} << small << QString();
}

void TestAiChat::locateServer_pathAndModelChoice()
{
    QFETCH(QStringList, files);
    QFETCH(bool, serverOnPath);
    QFETCH(QString, chosen);
    QFETCH(QString, model);
    QFETCH(QString, problem);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString aiFolder = root.filePath("app/AI");
    QVERIFY(QDir().mkpath(aiFolder));
    for (const QString &file : files)
        QVERIFY(TestUtil::writeFile(aiFolder + "/" + file, "x"));
    const QString onPath = root.filePath("bin/") + ServerLaunch::serverFileName();
    if (serverOnPath) {
        QVERIFY(TestUtil::writeFile(onPath, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(onPath, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", root.filePath("bin").toLocal8Bit());
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

    const ServerLaunch::Paths paths = ServerLaunch::locateServer(root.filePath("app"), chosen);
    QCOMPARE(paths.aiFolder, aiFolder);
    QCOMPARE(paths.executable,
             serverOnPath ? onPath : aiFolder + "/" + ServerLaunch::serverFileName());
    QTEST(paths.models, "models");
    QCOMPARE(paths.model, model.isEmpty() ? QString() : aiFolder + "/" + model);
    QCOMPARE(ServerLaunch::setupProblem(paths),
             problem.isEmpty() ? QString()
                               : problem.arg(aiFolder) + " " + ServerLaunch::setUpHelpHint());
}

void TestAiChat::ownServerEndpoint_acceptsBaseOrFullAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("endpoint"); // empty: not usable
    QTest::addColumn<QString>("models");

    QTest::newRow("base with /v1") << "http://localhost:8080/v1"
                                   << "http://localhost:8080/v1/chat/completions"
                                   << "http://localhost:8080/v1/models";
    QTest::newRow("full address, blanks around")
        << "  https://ai.example.org/api/v1/chat/completions "
        << "https://ai.example.org/api/v1/chat/completions"
        << "https://ai.example.org/api/v1/models";
    QTest::newRow("trailing slash") << "http://10.0.0.5:11434/v1/"
                                    << "http://10.0.0.5:11434/v1/chat/completions"
                                    << "http://10.0.0.5:11434/v1/models";
    QTest::newRow("bare host gets /v1") << "http://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080/v1/chat/completions"
                                        << "http://127.0.0.1:8080/v1/models";
    QTest::newRow("no scheme means http") << "localhost:1234/v1"
                                          << "http://localhost:1234/v1/chat/completions"
                                          << "http://localhost:1234/v1/models";
    QTest::newRow("empty") << "  " << QString() << QString();
    QTest::newRow("other scheme") << "file:///etc/passwd" << QString() << QString();
    QTest::newRow("ftp") << "ftp://host/v1" << QString() << QString();
    QTest::newRow("no host") << "http:///v1" << QString() << QString();
    QTest::newRow("credentials in it") << "http://user:pw@host/v1" << QString() << QString();
    QTest::newRow("query") << "http://host/v1?x=1" << QString() << QString();
    QTest::newRow("blank inside") << "http://local host/v1" << QString() << QString();
}

void TestAiChat::ownServerEndpoint_acceptsBaseOrFullAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, endpoint);
    const QUrl url = ChatRequest::ownServerEndpoint(address);
    QCOMPARE(url.toString(), endpoint);
    QTEST(ChatRequest::modelsUrl(url).toString(), "models");
}

void TestAiChat::ownServerRequest_keyOnlyWhenGivenModelOnlyWhenNamed()
{
    QCOMPARE(ChatRequest::providerFor(2, "gsk_cloud"), Provider::OwnServer);
    const QUrl url("http://localhost:8080/v1/chat/completions");
    QNetworkRequest request = ChatRequest::buildOwnServerRequest(url, QString());
    QCOMPARE(request.url(), url);
    QCOMPARE(request.rawHeaderList(), QList<QByteArray> {"Content-Type"});
    // A server on this machine may take as long as ours.
    QCOMPARE(request.transferTimeout(), 10 * 60 * 1000);
    QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
             int(QNetworkRequest::SameOriginRedirectPolicy));

    request = ChatRequest::buildOwnServerRequest(url, "secret");
    QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer secret"));
    QVERIFY(request.rawHeader("HTTP-Referer").isEmpty());
}

void TestAiChat::keyDestination_saysWhereTheKeyGoes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    const QString known = "keys that begin with gsk_ go to Groq, sk-or- to OpenRouter and other "
                          "sk- keys to OpenAI.";
    QTest::newRow("no key yet") << ""
                                << "Known keys: " + known;
    QTest::newRow("groq") << "gsk_abc"
                          << "This key goes to Groq (api.groq.com) and nowhere else.";
    QTest::newRow("openrouter") << "sk-or-v1-abc"
                                << "This key goes to OpenRouter (openrouter.ai) and nowhere else.";
    QTest::newRow("openai") << "sk-proj-abc"
                            << "This key goes to OpenAI (api.openai.com) and nowhere else.";
    QTest::newRow("unknown") << "pplx-abc"
                             << "This key is sent nowhere: Verantis knows only " + known;
}

void TestAiChat::keyDestination_saysWhereTheKeyGoes()
{
    QFETCH(QString, key);
    QTEST(ChatRequest::keyDestinationText(key), "text");
}

void TestAiChat::unencrypted_onlyPlainHttpToAnotherComputer_data()
{
    QTest::addColumn<QString>("address"); // as typed on the settings tab
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("unencrypted");

    QTest::newRow("localhost") << "http://localhost:8080/v1" << true << false;
    QTest::newRow("localhost in capitals") << "http://LOCALHOST:8080/v1" << true << false;
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080" << true << false;
    QTest::newRow("anywhere in 127/8") << "http://127.45.6.7:8080" << true << false;
    QTest::newRow("ipv6 loopback") << "http://[::1]:8080/v1" << true << false;
    QTest::newRow("no scheme, this computer") << "localhost:11434/v1" << true << false;
    QTest::newRow("name that starts like a loopback address")
        << "http://127.0.0.1.evil.com/v1" << false << true;
    QTest::newRow("name that starts with localhost")
        << "http://localhost.evil.com/v1" << false << true;
    QTest::newRow("a subdomain of localhost is only a name")
        << "http://ai.localhost/v1" << false << true;
    QTest::newRow("computer on the network") << "http://192.168.1.20:11434/v1" << false << true;
    QTest::newRow("no scheme, another computer") << "10.0.0.5:11434/v1" << false << true;
    QTest::newRow("any address") << "http://0.0.0.0:8080/v1" << false << true;
    QTest::newRow("ipv6 on the network") << "http://[fe80::1]:8080/v1" << false << true;
    QTest::newRow("encrypted, another computer") << "https://ai.example.org/v1" << false << false;
    QTest::newRow("encrypted, this computer") << "https://localhost:8443/v1" << true << false;
}

void TestAiChat::unencrypted_onlyPlainHttpToAnotherComputer()
{
    QFETCH(QString, address);
    const QUrl endpoint = ChatRequest::ownServerEndpoint(address);
    QVERIFY(!endpoint.isEmpty());
    QTEST(ChatRequest::isLoopbackHost(endpoint.host()), "loopback");
    QTEST(ChatRequest::travelsUnencrypted(endpoint), "unencrypted");
}

void TestAiChat::examples_nameInstalledTranslationsAndLinkTheQuestion()
{
    const QString kjv = "King James Version";
    const QString web = "World English Bible";
    QCOMPARE(ChatReply::examplePrompts({kjv, web, "Third"}).first(),
             "Compare John 3:16 in " + kjv + " and " + web);
    QCOMPARE(ChatReply::examplePrompts({web}).first(), "Explain John 3:16 in " + web);
    QCOMPARE(ChatReply::examplePrompts({}).first(), QString("Explain John 3:16"));
    QCOMPARE(ChatReply::examplePrompts({}).size(), 4);

    // Each question is a link that carries it whole, quotes and all; shown as plain words.
    QTextDocument document;
    document.setHtml(ChatReply::examplesHtml({"Word study on 'agape' <b>", "Two"}));
    QCOMPARE(document.toPlainText(),
             QString("Try these examples:\n\u2022 Word study on 'agape' <b>\n\u2022 Two"));
    QStringList hrefs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                hrefs << it.fragment().charFormat().anchorHref();
        }
    }
    QCOMPARE(hrefs.size(), 2);
    QCOMPARE(QUrl::fromPercentEncoding(hrefs.first().mid(10).toUtf8()),
             QString("Word study on 'agape' <b>"));
    QVERIFY(hrefs.first().startsWith("example://"));
}

void TestAiChat::logText_launchOutputAndStop()
{
    const QDateTime time(QDate(2025, 3, 2), QTime(9, 5, 7));
    const QString stamp = time.toString(Qt::TextDate);
    QCOMPARE(stamp, QString("Sun Mar 2 09:05:07 2025"));

    ServerLaunch::HardwareInfo info;
    info.ramGB = 16;
    info.cpuCores = 12;
    ServerLaunch::applyAdapterText(info, "NVIDIA GeForce RTX 2070");
    QCOMPARE(ServerLaunch::launchLogText(time, info, "/a/llama-server -m x"),
             "\n--- [" + stamp
                 + "] STARTING AI SERVER ---\nHardware: 16GB RAM, 12 CPU Cores, GPU: RTX 2070 8GB\n"
                   "Launch Command: /a/llama-server -m x\n");
    QCOMPARE(ServerLaunch::outputLogText(time, "load %1 tensors"),
             "[" + stamp + "] load %1 tensors");
    QCOMPARE(ServerLaunch::stoppedLogText(time), "[" + stamp + "] Server stopped.\n");
    QCOMPARE(ServerLaunch::commandLine("/a/llama-server", {"-m", "x"}),
             QString("/a/llama-server -m x"));
    QCOMPARE(ServerLaunch::hardwareSummary(info),
             QString("Hardware: 16GB RAM, RTX 2070 8GB, GPU Mode Active"));
    QCOMPARE(ServerLaunch::hardwareSummary(ServerLaunch::HardwareInfo()),
             QString("Hardware: 0GB RAM, No GPU, CPU Mode Active"));
}

void TestAiChat::output_listeningAndVulkanPhrases_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("vulkan");

    QTest::newRow("http") << "main: HTTP server listening on 127.0.0.1:8085\n" << true << false;
    QTest::newRow("llama") << "llama server listening at http://127.0.0.1:8085" << true << false;
    QTest::newRow("server is") << "main: server is listening on http://127.0.0.1:8085" << true
                               << false;
    QTest::newRow("case-sensitive") << "HTTP Server Listening" << false << false;
    QTest::newRow("vulkan and listening")
        << "ggml_vulkan: Vulkan 1.2 required\nHTTP server listening" << true << true;
    QTest::newRow("other output") << "load_tensors: offloading 0 layers" << false << false;
}

void TestAiChat::output_listeningAndVulkanPhrases()
{
    QFETCH(QString, chunk);
    QFETCH(bool, listening);
    QFETCH(bool, vulkan);
    QCOMPARE(ServerLaunch::reportsListening(chunk), listening);
    QCOMPARE(ServerLaunch::reportsVulkanFailure(chunk), vulkan);
}

void TestAiChat::meminfo_parsing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("available");

    QTest::newRow("with MemAvailable") << QByteArray(
        "MemTotal:       16384000 kB\nMemFree:         1000000 kB\n"
        "MemAvailable:    8192000 kB\nBuffers:          200000 kB\nCached:          3000000 kB\n")
                                       << qint64(16384000) << qint64(8192000);
    QTest::newRow("without MemAvailable") << QByteArray(
        "MemTotal: 16384000 kB\nMemFree: 1000000 kB\nBuffers: 200000 kB\nCached: 3000000 kB\n"
        "SwapCached: 5 kB\n") << qint64(16384000)
                                          << qint64(4200000);
    QTest::newRow("keys ignore case, odd lines skipped") << QByteArray(
        "memtotal: 4096 kB\n\nno colon here\nMemFree:\nMemFree: x kB\nCACHED: 96 kB\n")
                                                         << qint64(4096) << qint64(96);
    QTest::newRow("empty") << QByteArray() << qint64(0) << qint64(0);
    QTest::newRow("huge figures do not wrap")
        << QByteArray("MemTotal: 9223372036854775807\nMemFree: 9223372036854775807\nBuffers: "
                      "9223372036854775807\n")
        << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max();
    QTest::newRow("binary, then a tab")
        << QByteArray("\xff\x00:\x01\nMemTotal:\t12 kB", 19) << qint64(12) << qint64(0);
}

void TestAiChat::meminfo_parsing()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, total);
    QFETCH(qint64, available);

    const Platform::MemInfo info = Platform::parseMeminfo(text);
    QCOMPARE(info.totalKb, total);
    QCOMPARE(info.availableKb, available);
}

void TestAiChat::memoryLine_textAndColourThresholds_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style"); // null: no line

    const QString grey = "color: #9d9d9d; font-family: monospace; font-size: 11px;";
    const QString orange = "color: #ff9800; font-family: monospace; font-size: 11px;";
    const QString red =
        "color: #f48771; font-family: monospace; font-size: 11px; font-weight: bold;";
    const qint64 gb16 = 16 * 1024 * 1024;
    QTest::newRow("half used") << gb16 << gb16 / 2 << "RAM: 8.0/16.0 GB" << grey;
    QTest::newRow("exactly 70 %") << qint64(1000000) << qint64(300000) << "RAM: 0.7/1.0 GB" << grey;
    QTest::newRow("80 % orange") << gb16 << gb16 / 5 << "RAM: 12.8/16.0 GB" << orange;
    QTest::newRow("exactly 90 % still orange")
        << qint64(1000000) << qint64(100000) << "RAM: 0.9/1.0 GB" << orange;
    QTest::newRow("95 % red and bold") << gb16 << gb16 / 20 << "RAM: 15.2/16.0 GB" << red;
    QTest::newRow("more available than total") << gb16 << gb16 * 2 << "RAM: 0.0/16.0 GB" << grey;
    QTest::newRow("zero total") << qint64(0) << qint64(10) << QString() << QString();
}

void TestAiChat::memoryLine_textAndColourThresholds()
{
    QFETCH(qint64, total);
    QFETCH(qint64, available);
    QFETCH(QString, text);
    QFETCH(QString, style);

    ServerLaunch::MemoryLine line;
    QCOMPARE(ServerLaunch::memoryLineFromMeminfo({total, available}, &line), !style.isNull());
    if (style.isNull())
        return;
    QCOMPARE(line.text, text);
    QCOMPARE(line.style, style);
}

namespace {

// "c:Title:length" makes a hit of kind c (b Bible, c commentary, d dictionary, n note, s sermon,
// l library) whose snippet is length characters of words.
QList<ShelfIndex::Hit> hitsOf(const QStringList &specs)
{
    QList<ShelfIndex::Hit> hits;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        ShelfIndex::Hit hit;
        hit.place.kind = ShelfIndex::Kind(QStringLiteral("bcdnsl").indexOf(parts.at(0)));
        hit.title = parts.at(1);
        QString text;
        while (text.size() < parts.at(2).toInt())
            text += QStringLiteral("word%1 ").arg(text.size() % 7);
        hit.snippet = text.left(parts.at(2).toInt());
        if (hit.snippet.endsWith(QLatin1Char(' ')))
            hit.snippet.back() = QLatin1Char('x');
        hits << hit;
    }
    return hits;
}

} // namespace

void TestAiChat::shelfSources_chooseBoundsAndTrims_data()
{
    QTest::addColumn<QStringList>("hits");
    QTest::addColumn<int>("maxTotal");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("no hits") << QStringList() << 1600 << QStringList() << QList<int>();
    QTest::newRow("at most five") << QStringList {"c:A:50", "d:B:50", "n:C:50", "s:D:50",
                                                  "l:E:50", "c:F:50", "c:G:50"}
                                  << 1600 << QStringList {"A", "B", "C", "D", "E"}
                                  << QList<int> {50, 50, 50, 50, 50};
    QTest::newRow("verses, repeats and empty snippets left out")
        << QStringList {"b:John 3:3 (KJV):60", "c:A:60", "c:A:70", "d:B:0", "d:C:40"} << 1600
        << QStringList {"A", "C"} << QList<int> {60, 40};
    QTest::newRow("a long one cut to 400") << QStringList {"c:A:1000", "d:B:399"} << 1600
                                           << QStringList {"A", "B"} << QList<int> {-400, 399};
    QTest::newRow("the last one cut to the total")
        << QStringList {"c:A:390", "c:B:390", "c:C:390", "c:D:390"} << 1000
        << QStringList {"A", "B", "C"} << QList<int> {390, 390, -220};
    QTest::newRow("no room for a useful piece: left out")
        << QStringList {"c:A:390", "c:B:390", "c:C:390", "c:D:10"} << 850 << QStringList {"A", "B"}
        << QList<int> {390, 390};
}

void TestAiChat::shelfSources_chooseBoundsAndTrims()
{
    QFETCH(QStringList, hits);
    QFETCH(int, maxTotal);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, lengths); // negative: cut, at most that long, with an ellipsis
    const QList<ShelfSource> sources = ShelfSources::choose(hitsOf(hits), ShelfSources::kMaxSources,
                                                            ShelfSources::kMaxChars, maxTotal);
    QStringList chosen;
    int total = 0;
    for (int i = 0; i < sources.size(); ++i) {
        const ShelfSource &source = sources.at(i);
        chosen << source.title;
        total += int(source.text.size());
        if (i >= lengths.size())
            continue;
        if (lengths.at(i) >= 0) {
            QCOMPARE(source.text.size(), lengths.at(i));
            continue;
        }
        // Cut at a word: the text before the ellipsis ends a word of the hit.
        QVERIFY2(source.text.size() <= -lengths.at(i) && source.text.size() > -lengths.at(i) - 12,
                 qPrintable(QString::number(source.text.size())));
        QVERIFY(source.text.endsWith(QChar(0x2026)));
        QVERIFY(QRegularExpression(QStringLiteral("word\\d\u2026$")).match(source.text).hasMatch());
    }
    QCOMPARE(chosen, titles);
    QVERIFY(total <= maxTotal);
}

void TestAiChat::shelfSources_queryWordsArePlainWords_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("question") << "What does \"born again\" mean in John 3:3?"
                              << QStringList {"born", "again", "john"};
    QTest::newRow("operators are words")
        << "Grace AND NOT works OR (faith*) +hope -love title:x \"\"\""
        << QStringList {"grace", "works", "faith", "hope", "love", "title"};
    QTest::newRow("spanish") << "¿Qué significa nacer de nuevo?" << QStringList {"nacer", "nuevo"};
    QTest::newRow("each once") << "Grace, grace, GRACE" << QStringList {"grace"};
    QTest::newRow("nothing worth looking up") << "?! 3:16 -- \" a" << QStringList();
    QTest::newRow("at most sixteen")
        << "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi "
           "rho sigma"
        << QStringList {"alpha", "beta",  "gamma",  "delta", "epsilon", "zeta", "eta",     "theta",
                        "iota",  "kappa", "lambda", "mu",    "nu",      "xi",   "omicron", "pi"};
}

void TestAiChat::shelfSources_queryWordsArePlainWords()
{
    QFETCH(QString, question);
    QFETCH(QStringList, words);
    QCOMPARE(ShelfSources::queryWords(question), words);
}

void TestAiChat::shelfSources_numberedIntoTheQuestion()
{
    QCOMPARE(ShelfSources::withSources(QStringLiteral("Who was Nicodemus?"), {}),
             QStringLiteral("Who was Nicodemus?"));
    ShelfSource first;
    first.title = QStringLiteral("Scofield: John 3:3");
    first.text = QStringLiteral("The new birth.");
    ShelfSource second;
    second.title = QStringLiteral("Easton: Regeneration");
    second.text = QStringLiteral("A change of heart.");
    const QString sent =
        ShelfSources::withSources(QStringLiteral("Who was Nicodemus?"), {first, second});
    QVERIFY(sent.contains(QStringLiteral("cite each one you use by its number in square "
                                         "brackets, as [1]")));
    QVERIFY(sent.contains(QStringLiteral("\n[1] Scofield: John 3:3\nThe new birth.\n[2] Easton: "
                                         "Regeneration\nA change of heart.\n")));
    QVERIFY(sent.endsWith(QStringLiteral("\n---\nWho was Nicodemus?")));
}

void TestAiChat::shelfSources_citationsLinkOnlySourcesSent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("targets"); // the source links made, in order
    QTest::addColumn<QString>("text"); // the text as shown
    QTest::newRow("one") << "As Scofield says [1]." << 2 << QStringList {"source:5"}
                         << "As Scofield says [1].";
    QTest::newRow("two in one bracket")
        << "Both [1, 2] and [2]." << 2 << QStringList {"source:5", "source:6", "source:6"}
        << "Both [1, 2] and [2].";
    QTest::newRow("a number not sent")
        << "See [3] and [0]." << 2 << QStringList() << "See [3] and [0].";
    QTest::newRow("nothing sent") << "See [1]." << 0 << QStringList() << "See [1].";
    QTest::newRow("inside a link or a tag")
        << "<a href=\"bible://John 3:3\">[1]</a> <span title='[1]'>x</span> [2]" << 2
        << QStringList {"source:6"} << "[1] x [2]";
    QTest::newRow("not a citation") << "[a] [1a] [ 1 ] [1000] [01] [1, 02]" << 2 << QStringList()
                                    << "[a] [1a] [ 1 ] [1000] [01] [1, 02]";
}

void TestAiChat::shelfSources_citationsLinkOnlySourcesSent()
{
    QFETCH(QString, html);
    QFETCH(int, count);
    QFETCH(QStringList, targets);
    QFETCH(QString, text);
    const QString linked = ShelfSources::linkCitations(html, 5, count);
    QStringList made;
    auto it = QRegularExpression(QStringLiteral("href=\"(source:[^\"]*)\"")).globalMatch(linked);
    while (it.hasNext())
        made << it.next().captured(1);
    QCOMPARE(made, targets);
    QTextDocument document;
    document.setHtml(linked);
    QCOMPARE(document.toPlainText(), text);
    for (const QString &target : targets)
        QVERIFY(ShelfSources::idFromLink(target) >= 5);
    // As a click hands it over.
    QCOMPARE(ShelfSources::idFromLink(QUrl(ShelfSources::link(7)).toString()), 7);
    QCOMPARE(ShelfSources::idFromLink(QStringLiteral("source:x")), -1);
    QCOMPARE(ShelfSources::idFromLink(QStringLiteral("source:-1")), -1);
    QCOMPARE(ShelfSources::idFromLink(QStringLiteral("bible://John 3:3")), -1);
}

QTEST_MAIN(TestAiChat)
#include "tst_aichat.moc"
