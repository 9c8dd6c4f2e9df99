#include "data/biblemanager.h"
#include "policy/resourcepolicy.h"
#include "sermon/sermonfiles.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonworkfolder.h"
#include "style/palette.h"
#include "support/sermonbuilderparts.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

#include <QAction>
#include <QBuffer>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QtTest>

#include <optional>

using TestUtil::dateOf;
using TestUtil::editorOf;
using TestUtil::lineOf;
using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

void clearRecentFiles()
{
    QSettings(QStringLiteral("Verantis"), QStringLiteral("RecentSermons")).clear();
}

QStringList recentFiles()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("RecentSermons"))
        .value(QStringLiteral("recentFiles"))
        .toStringList();
}

QAction *actionOf(SermonBuilder &builder, const char *name)
{
    return builder.findChild<QAction *>(QLatin1String(name));
}

int weightOfWord(QTextEdit *editor, const QString &word)
{
    const int at = editor->toPlainText().indexOf(word);
    if (at < 0)
        return -1;
    QTextCursor cursor(editor->document());
    cursor.setPosition(at + 1);
    return cursor.charFormat().fontWeight();
}

// An OpenDocument file as another word processor would leave it: no metadata member.
bool writePlainOdt(const QString &path, const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QTextDocumentWriter writer(path, "odf");
    return writer.write(&document);
}

// "Save As (.odt)" with the given answer: the file becomes the sermon's current file.
bool saveAs(SermonBuilder &builder, const QString &path)
{
    Dialogs::queueAnswer(path);
    const bool saved = builder.saveAsOdt();
    Dialogs::takeRecords();
    return saved;
}

bool zipInto(const QString &archive, const QString &file)
{
    return QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-qj"), archive, file}) == 0;
}

// Every member of an archive, unpacked and joined, and the member names.
QByteArray unpackedBytes(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

QStringList memberNames(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Takes the program-wide resource policy away for one test, to show that saving alone never
// reads a file an image names.
struct WithoutResourcePolicy
{
    WithoutResourcePolicy() { QTextDocument::setDefaultResourceProvider(nullptr); }
    ~WithoutResourcePolicy() { ResourcePolicy::install(); }
};

} // namespace

class TestSermonFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Rules without a window
    void findBracketReference_data();
    void findBracketReference();
    void quotationHtml_fillsEachPlaceholderOnce();
    void quotationHtml_namesTranslationWhenGiven_data();
    void quotationHtml_namesTranslationWhenGiven();
    void formatForPath_data();
    void formatForPath();
    void titleFromFileName_data();
    void titleFromFileName();
    void metadata_roundTripAndRejects();
    void addRecentFile_data();
    void addRecentFile();
    void runTool_reportsExitOutputAndLimits();
    void runTool_eventLoopTurnsWhileToolRuns();

    // Files through the builder
    void saveThenLoad_roundTrip_data();
    void saveThenLoad_roundTrip();
    void saveAs_proposesTitleInSermonsFolderAndAddsSuffix();
    void save_onNonOdtCurrentFileAsksForOdtName();
    void save_withoutZipFailsAndKeepsOldFile();
    void save_failureKeepsOldFile_data();
    void save_failureKeepsOldFile();
    void save_embedsNoImageNamedByPath_data();
    void save_embedsNoImageNamedByPath();
    void save_keepsImagesTheDocumentHolds();
    void prepSheet_savedAndRestoredWithSermon();
    void prepSheet_olderFileKeepsSheetAsItWas();
    void load_odtWithoutMetadataReadsItsContent_data();
    void load_odtWithoutMetadataReadsItsContent();
    void load_metadataWithBadDateKeepsDate();
    void load_withoutRecordTakesMetaXml_data();
    void load_withoutRecordTakesMetaXml();
    void load_brokenOdtChangesNothing();
    void load_htmlHtmAndText_data();
    void load_htmlHtmAndText();
    void recent_newestFirstDeduplicatedAndCapped();
    void recent_emptyListShowsDisabledEntry();
    void recent_entryOpensFileOrWarnsWhenGone();
    void exportPdf_writesReadablePdf();
    void prepareForPrint_titleOnTopAndPixelSizesInPoints_data();
    void prepareForPrint_titleOnTopAndPixelSizesInPoints();
    void bracketReference_withoutEsvStaysAsTyped();
};

void TestSermonFiles::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSermonFiles::init()
{
    Dialogs::setScripted(true);
    clearRecentFiles();
}

void TestSermonFiles::findBracketReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // "start end reference" for each bracket

    QTest::newRow("plain") << "[John 3:16]" << QStringList {"0 11 John 3:16"};
    QTest::newRow("inside text") << "See [John 3:16] now" << QStringList {"4 15 John 3:16"};
    QTest::newRow("range") << "[John 3:16-18]" << QStringList {"0 14 John 3:16-18"};
    QTest::newRow("numbered book") << "[1 John 1:9]" << QStringList {"0 12 1 John 1:9"};
    QTest::newRow("number glued to book") << "[2Kings 2:11]" << QStringList {"0 13 2Kings 2:11"};
    QTest::newRow("blanks collapse") << "[John \t  3:16]" << QStringList {"0 14 John 3:16"};
    QTest::newRow("each bracket on its own")
        << "[Jhn 1:1] [Xyz 3:16] [John 3:16]"
        << QStringList {"0 9 Jhn 1:1", "10 20 Xyz 3:16", "21 32 John 3:16"};
    QTest::newRow("abbreviations, roman numeral")
        << "[Rom. 8:28][I John 4:8]" << QStringList {"0 11 Rom. 8:28", "11 23 I John 4:8"};
    QTest::newRow("no brackets") << "John 3:16" << QStringList {};
    QTest::newRow("book of several words")
        << "[Song of Solomon 2:1]" << QStringList {"0 21 Song of Solomon 2:1"};
    QTest::newRow("whole chapter") << "[Ps 23]" << QStringList {"0 7 Ps 23"};
    QTest::newRow("words and numbers") << "[Main Point 1] [see 3]" << QStringList {};
    QTest::newRow("not over a line") << "[John\n3:16]" << QStringList {};
    QTest::newRow("template placeholders") << SermonFiles::prepTemplateHtml() << QStringList {};
}

void TestSermonFiles::findBracketReference()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    QStringList actual;
    for (const SermonFiles::BracketMatch &match : SermonFiles::findBracketReferences(text))
        actual << QStringLiteral("%1 %2 %3").arg(match.start).arg(match.end).arg(match.reference);
    QCOMPARE(actual, found);
}

void TestSermonFiles::quotationHtml_fillsEachPlaceholderOnce()
{
    const QString html =
        SermonFiles::quotationHtml(QStringLiteral("16 For %2 and %1"), QStringLiteral("John 3:16"));
    QVERIFY(html.contains(QStringLiteral(">\"16 For %2 and %1\" (John 3:16)</blockquote>")));

    // The verse numbers the window shows grey on dark stay readable on the quotation's fill.
    const QString numbered = SermonFiles::quotationHtml(
        QStringLiteral("<span style='color: " THEME_MUTED_PANEL ";'>16</span> For God"),
        QStringLiteral("John 3:16"));
    QVERIFY2(numbered.contains(QStringLiteral("color: " THEME_DOC_VERSE_NUMBER ";'>16</span>")),
             qPrintable(numbered));
}

void TestSermonFiles::quotationHtml_namesTranslationWhenGiven_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("ending");

    QTest::newRow("not named") << QString() << "\" (John 3:16)</blockquote><br/>";
    QTest::newRow("named") << "KJV"
                           << "\" (John 3:16, KJV)</blockquote><br/>";
    QTest::newRow("name shown as written") << "A<b>"
                                           << "\" (John 3:16, A&lt;b&gt;)</blockquote><br/>";
}

void TestSermonFiles::quotationHtml_namesTranslationWhenGiven()
{
    QFETCH(QString, shortName);
    QFETCH(QString, ending);
    const QString html = SermonFiles::quotationHtml(QStringLiteral("16 For God so loved %2"),
                                                    QStringLiteral("John 3:16"), shortName);
    QVERIFY2(html.endsWith(QStringLiteral("\"16 For God so loved %2") + ending), qPrintable(html));
}

void TestSermonFiles::formatForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");

    const int odt = int(SermonFiles::Format::OpenDocument);
    const int html = int(SermonFiles::Format::Html);
    const int text = int(SermonFiles::Format::PlainText);
    QTest::newRow("odt") << "/s/Easter.odt" << odt;
    QTest::newRow("upper-case ODT") << "/s/EASTER.ODT" << odt;
    QTest::newRow("html") << "/s/a.Html" << html;
    QTest::newRow("htm is text") << "/s/a.htm" << text;
    QTest::newRow("txt") << "/s/a.txt" << text;
    QTest::newRow("odt then txt") << "/s/a.odt.txt" << text;
    QTest::newRow("no suffix") << "/s/odt" << text;
}

void TestSermonFiles::formatForPath()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    QCOMPARE(int(SermonFiles::formatForPath(path)), format);
}

void TestSermonFiles::titleFromFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("underscores") << "/s/Easter_Morning.odt"
                                 << "Easter Morning";
    QTest::newRow("several dots") << "/s/Advent.week1.odt"
                                  << "Advent";
    QTest::newRow("upper case") << "/s/GOOD_FRIDAY.ODT"
                                << "GOOD FRIDAY";
    QTest::newRow("text file") << "notes_1.txt"
                               << "notes 1";
    QTest::newRow("dot folder") << "/s.d/Psalm_23"
                                << "Psalm 23";
}

void TestSermonFiles::titleFromFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(SermonFiles::titleFromFileName(path), title);
}

void TestSermonFiles::metadata_roundTripAndRejects()
{
    SermonFiles::Metadata written;
    written.title = QStringLiteral("Easter %1");
    written.subject = QStringLiteral("Hope & <glory>");
    written.passage = QStringLiteral("John 20:1-18");
    written.date = QDate(2024, 3, 31);
    written.html = QStringLiteral("<p>He is <b>risen</b></p>");

    const QByteArray json = SermonFiles::metadataJson(written);
    QVERIFY(json.contains("\n    \"date\": \"2024-03-31\"")); // indented, ISO date
    SermonFiles::Metadata read;
    QVERIFY(SermonFiles::parseMetadata(json, &read));
    QCOMPARE(read.title, written.title);
    QCOMPARE(read.subject, written.subject);
    QCOMPARE(read.passage, written.passage);
    QCOMPARE(read.date, written.date);
    QCOMPARE(read.html, written.html);

    QVERIFY(SermonFiles::parseMetadata(R"({"html": "<p>x</p>", "date": "31.03.2024"})", &read));
    QVERIFY(!read.date.isValid());
    QVERIFY(read.subject.isEmpty());
    QVERIFY(SermonFiles::parseMetadata(R"({"html": "", "date": 5})", &read));
    QVERIFY(!read.date.isValid());

    for (const QByteArray &bad : {QByteArray(), QByteArray("[]"), QByteArray("{\"html\": 3}"),
                                  QByteArray("{\"subject\": \"no manuscript\"}"),
                                  QByteArray("{\"html\": \"<p>cut"), QByteArray("\x00\xff", 2)})
        QVERIFY2(!SermonFiles::parseMetadata(bad, &read), bad.constData());
}

void TestSermonFiles::addRecentFile_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first") << QStringList() << "/a.odt" << QStringList {"/a.odt"};
    QTest::newRow("newest first") << QStringList {"/a.odt"} << "/b.odt"
                                  << QStringList {"/b.odt", "/a.odt"};
    QTest::newRow("moved up, no doubles") << QStringList {"/b.odt", "/a.odt", "/b.odt"} << "/a.odt"
                                          << QStringList {"/a.odt", "/b.odt"};
    QStringList ten;
    for (int n = 0; n < 10; ++n)
        ten << QStringLiteral("/%1.odt").arg(n);
    QTest::newRow("oldest drops out")
        << ten << "/new.odt" << (QStringList {"/new.odt"} + ten.mid(0, 9));
    QTest::newRow("empty path leaves list")
        << QStringList {"/a.odt"} << "" << QStringList {"/a.odt"};
}

void TestSermonFiles::addRecentFile()
{
    QFETCH(QStringList, list);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QCOMPARE(SermonFiles::addRecentFile(list, path), expected);
}

void TestSermonFiles::runTool_reportsExitOutputAndLimits()
{
    QTemporaryDir dir;
    const QString member = dir.filePath(QStringLiteral("verantis_data.json"));
    QVERIFY(writeFile(member, "{\"a\": 1}"));
    const QString archive = dir.filePath(QStringLiteral("-dash.odt"));
    QVERIFY(zipInto(archive, member));

    SermonFiles::ToolResult result =
        SermonFiles::runTool(QStringLiteral("unzip"),
                             {QStringLiteral("-p"), archive, QStringLiteral("verantis_data.json")},
                             dir.path(), 10000, 1024);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QByteArray("{\"a\": 1}"));

    result = SermonFiles::runTool(QStringLiteral("unzip"),
                                  {QStringLiteral("-p"), archive, QStringLiteral("content.xml")},
                                  dir.path(), 10000, 1024);
    QVERIFY(result.finished);
    QVERIFY(result.exitCode != 0);

    // Endless output is cut off at the limit.
    result = SermonFiles::runTool(QStringLiteral("yes"), {}, dir.path(), 10000, 4096);
    QVERIFY(!result.finished);
    QVERIFY(result.output.isEmpty());

    result =
        SermonFiles::runTool(QStringLiteral("verantis-no-such-tool"), {}, dir.path(), 10000, 4096);
    QVERIFY(!result.finished);
}

void TestSermonFiles::runTool_eventLoopTurnsWhileToolRuns()
{
#ifdef Q_OS_UNIX
    // The tool waits until a file appears, which only a timer of this thread makes: a run that
    // held the event loop would reach its time limit instead.
    QTemporaryDir dir;
    const QString released = dir.filePath(QStringLiteral("released"));
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] {
        timerRan = true;
        QVERIFY(writeFile(released, "1"));
    });
    const SermonFiles::ToolResult result = SermonFiles::runTool(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("while [ ! -e released ]; do sleep 0.02; done; echo released")},
        dir.path(), 20000, 1024);
    QVERIFY(timerRan);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QByteArray("released\n"));
#else
    QSKIP("Uses the POSIX shell as the tool");
#endif
}

void TestSermonFiles::saveThenLoad_roundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("typedTitle");
    QTest::addColumn<QString>("title"); // shown after reopening

    // The file name stands in only for a sermon saved without a title.
    QTest::newRow("no title: underscores") << "Easter_Morning.odt"
                                           << ""
                                           << "Easter Morning";
    QTest::newRow("no title: several dots") << "Advent.week1.odt"
                                            << ""
                                            << "Advent";
    QTest::newRow("blank title: upper-case suffix") << "PENTECOST.ODT"
                                                    << "  "
                                                    << "PENTECOST";
    QTest::newRow("typed title, leading dash") << "-Lent.odt"
                                               << "Typed title"
                                               << "Typed title";
    // unzip reads "[1]" as a pattern that "Psalm 1.odt" matches; the decoy must not be read.
    QTest::newRow("typed title, brackets") << "Psalm [1].odt"
                                           << "Psalm 1 & <more> %1"
                                           << "Psalm 1 & <more> %1";
}

void TestSermonFiles::saveThenLoad_roundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(QString, typedTitle);
    QFETCH(QString, title);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    {
        SermonBuilder decoy;
        lineOf(decoy, "sermonSubjectEdit")->setText(QStringLiteral("Decoy"));
        decoy.insertText(QStringLiteral("decoy text"));
        QVERIFY(saveAs(decoy, dir.filePath(QStringLiteral("Psalm 1.odt"))));
    }

    SermonBuilder writer;
    lineOf(writer, "sermonTitleEdit")->setText(typedTitle);
    lineOf(writer, "sermonSubjectEdit")->setText(QStringLiteral("Hope %1 & <more>"));
    lineOf(writer, "sermonPassageEdit")->setText(QStringLiteral("John 20:1-18"));
    dateOf(writer)->setDate(QDate(2024, 3, 31));
    editorOf(writer)->setHtml(QStringLiteral("<p>He is <b>risen</b> indeed</p>"));
    QVERIFY(writer.isModified());
    QVERIFY(saveAs(writer, path));
    QVERIFY(!writer.isModified());

    SermonBuilder reader;
    lineOf(reader, "sermonSubjectEdit")->setText(QStringLiteral("previous"));
    reader.loadSermon(path);
    QTextEdit *editor = editorOf(reader);
    QCOMPARE(editor->toPlainText(), QStringLiteral("He is risen indeed"));
    QCOMPARE(weightOfWord(editor, QStringLiteral("risen")), 700);
    QCOMPARE(weightOfWord(editor, QStringLiteral("indeed")), int(QFont::Normal));
    QCOMPARE(lineOf(reader, "sermonSubjectEdit")->text(), QStringLiteral("Hope %1 & <more>"));
    QCOMPARE(lineOf(reader, "sermonPassageEdit")->text(), QStringLiteral("John 20:1-18"));
    QCOMPARE(dateOf(reader)->date(), QDate(2024, 3, 31));
    QCOMPARE(lineOf(reader, "sermonTitleEdit")->text(), title);
    QCOMPARE(reader.currentFilePath(), path);
    QVERIFY(!reader.isModified());

    // Nothing but the sermon and the decoy is left in the folder, and no work folder either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(QDir(SermonWorkFolder::defaultRoot())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestSermonFiles::saveAs_proposesTitleInSermonsFolderAndAddsSuffix()
{
    QTemporaryDir dir;
    // ~/Verantis/Sermons, inside the test-mode folder here; made when missing.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Verantis/Sermons");
    QVERIFY(documents.contains(QStringLiteral("/.qttest/")));
    QDir(documents).removeRecursively();
    SermonBuilder builder;
    builder.insertText(QStringLiteral("text"));

    actionOf(builder, "saveAsOdtAction")->trigger(); // cancelled
    QVERIFY(QFileInfo(documents).isDir());
    QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().title, QStringLiteral("Save Sermon as ODT"));
    QCOMPARE(records.first().text, documents + QStringLiteral("/Sermon.odt"));
    QVERIFY(builder.isModified());
    QVERIFY(builder.currentFilePath().isEmpty());

    lineOf(builder, "sermonTitleEdit")->setText(QStringLiteral("Easter Morning"));
    const QString chosen = dir.filePath(QStringLiteral("Easter"));
    Dialogs::queueAnswer(chosen);
    QVERIFY(builder.saveAsOdt());
    records = Dialogs::takeRecords();
    QCOMPARE(records.first().text, documents + QStringLiteral("/Easter Morning.odt"));
    // Without ".odt" the file would be read back as plain text.
    QCOMPARE(builder.currentFilePath(), chosen + QStringLiteral(".odt"));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".odt")));
    QVERIFY(!QFile::exists(chosen));

    // The dialog never confirmed replacing the name with the suffix.
    builder.insertText(QStringLiteral("more"));
    Dialogs::queueAnswer(chosen);
    Dialogs::queueAnswer(int(QMessageBox::No));
    const QByteArray before = readFile(chosen + QStringLiteral(".odt"));
    QVERIFY(!builder.saveAsOdt());
    records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.last().kind, QStringLiteral("question"));
    QCOMPARE(readFile(chosen + QStringLiteral(".odt")), before);
}

void TestSermonFiles::save_onNonOdtCurrentFileAsksForOdtName()
{
    QTemporaryDir dir;
    const QString textPath = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(textPath, "Plain notes"));
    SermonBuilder builder;
    builder.loadSermon(textPath);
    builder.insertText(QStringLiteral("added"));

    // Cancelling the question keeps everything as it was.
    actionOf(builder, "saveSermonAction")->trigger();
    QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QStringLiteral("getSaveFileName"));
    QCOMPARE(records.first().title, QStringLiteral("Save Sermon as ODT"));
    QCOMPARE(readFile(textPath), QByteArray("Plain notes"));
    QVERIFY(builder.isModified());

    const QString odtPath = dir.filePath(QStringLiteral("notes.odt"));
    Dialogs::queueAnswer(odtPath);
    QVERIFY(builder.saveSermon());
    QCOMPARE(Dialogs::takeRecords().size(), 1);
    QCOMPARE(readFile(textPath), QByteArray("Plain notes"));
    QCOMPARE(builder.currentFilePath(), odtPath);

    // From now on the .odt is saved without asking.
    builder.insertText(QStringLiteral("again"));
    QVERIFY(builder.saveSermon());
    QVERIFY(Dialogs::takeRecords().isEmpty());
    SermonBuilder reader;
    reader.loadSermon(odtPath);
    QCOMPARE(editorOf(reader)->toPlainText(), QStringLiteral("Plain notes\nadded\nagain"));
}

void TestSermonFiles::save_withoutZipFailsAndKeepsOldFile()
{
    QTemporaryDir dir;
    QTemporaryDir emptyBin;
    const QString path = dir.filePath(QStringLiteral("No_Zip.odt"));
    SermonBuilder writer;
    lineOf(writer, "sermonSubjectEdit")->setText(QStringLiteral("Hope"));
    writer.insertText(QStringLiteral("First words"));
    QVERIFY(saveAs(writer, path));
    const QByteArray before = readFile(path);

    // Without its metadata the sermon would lose subject, passage, date and formatting.
    lineOf(writer, "sermonSubjectEdit")->setText(QStringLiteral("lost without metadata"));
    writer.insertText(QStringLiteral("Words kept"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sermon not saved")));
    const bool saved = writer.saveSermon();
    qputenv("PATH", oldPath);
    QVERIFY(!saved);
    QVERIFY(writer.isModified());

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QStringLiteral("warning"));
    QCOMPARE(records.first().title, QStringLiteral("Sermon Not Saved"));
    QVERIFY(records.first().text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(records.first().text.contains(QStringLiteral("zip")));
    QCOMPARE(readFile(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"No_Zip.odt"});

    SermonBuilder reader;
    reader.loadSermon(path);
    QCOMPARE(editorOf(reader)->toPlainText(), QStringLiteral("First words"));
    QCOMPARE(lineOf(reader, "sermonSubjectEdit")->text(), QStringLiteral("Hope"));
}

void TestSermonFiles::save_failureKeepsOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    // No room for the replacement's temporary name beside the target.
    QTest::newRow("replacement cannot be created") << false;
    QTest::newRow("folder not writable") << true;
}

void TestSermonFiles::save_failureKeepsOldFile()
{
    QFETCH(bool, readOnlyFolder);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sermons"));
    QVERIFY(QDir().mkpath(folder));
    const QString name = readOnlyFolder ? QStringLiteral("Easter.odt")
                                        : QString(251, QLatin1Char('e')) + QStringLiteral(".odt");
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY(writeFile(path, "the previous sermon"));
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("Folder permissions do not bind this user");
        }
    }

    SermonBuilder builder;
    builder.insertText(QStringLiteral("new words"));
    const bool saved = saveAs(builder, path);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!saved);
    QCOMPARE(readFile(path), QByteArray("the previous sermon"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {name});
    QVERIFY(builder.isModified());
    QVERIFY(recentFiles().isEmpty());
}

void TestSermonFiles::save_embedsNoImageNamedByPath_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("withPolicy");

    for (bool withPolicy : {true, false}) {
        const char *policy = withPolicy ? "" : ", saving on its own";
        QTest::addRow("opened .html%s", policy) << "html" << withPolicy;
        QTest::addRow(".odt metadata%s", policy) << "odt" << withPolicy;
    }
}

void TestSermonFiles::save_embedsNoImageNamedByPath()
{
    QFETCH(QString, from);
    QFETCH(bool, withPolicy);

    // The secret sits one level above the working directory, where "../secret" points.
    QTemporaryDir home;
    const QByteArray secret = "-----BEGIN PRIVATE KEY----- 3f9c0d7e secret bytes";
    QVERIFY(writeFile(home.filePath(QStringLiteral("secret")), secret));
    const QString work = home.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    TestUtil::ScopedCurrentDir cwd(work);
    const QString hostile =
        QStringLiteral("<p>Grace<img src=\"../secret\" width=\"0\" height=\"0\"> and "
                       "peace<img src=\"%1\"></p>")
            .arg(QUrl::fromLocalFile(home.filePath(QStringLiteral("secret"))).toString());

    QString sermon;
    if (from == QLatin1String("html")) {
        sermon = home.filePath(QStringLiteral("Shared.html"));
        QVERIFY(writeFile(sermon, hostile.toUtf8()));
    } else {
        sermon = home.filePath(QStringLiteral("Shared.odt"));
        QVERIFY(writePlainOdt(sermon, QStringLiteral("<p>Grace and peace</p>")));
        const QString member = home.filePath(QStringLiteral("verantis_data.json"));
        SermonFiles::Metadata metadata;
        metadata.html = hostile;
        QVERIFY(writeFile(member, SermonFiles::metadataJson(metadata)));
        QVERIFY(zipInto(sermon, member));
    }

    std::optional<WithoutResourcePolicy> bare;
    if (!withPolicy)
        bare.emplace();
    SermonBuilder builder;
    builder.show();
    builder.loadSermon(sermon);
    QCOMPARE(editorOf(builder)->toPlainText().remove(QChar::ObjectReplacementCharacter),
             QStringLiteral("Grace and peace"));
    const QString saved = home.filePath(QStringLiteral("Saved.odt"));
    QVERIFY(saveAs(builder, saved));
    bare.reset();

    const QByteArray unpacked = unpackedBytes(saved);
    QVERIFY(unpacked.contains("Grace and peace"));
    QVERIFY(!unpacked.contains(secret));
    QVERIFY(!unpacked.contains("secret bytes"));
    QVERIFY(!readFile(saved).contains("secret bytes"));
    for (const QString &member : memberNames(saved))
        QVERIFY2(!member.startsWith(QStringLiteral("Pictures/")), qPrintable(member));

    // Reopened, the sermon still holds its words and no longer names the file.
    SermonBuilder reader;
    reader.loadSermon(saved);
    QCOMPARE(editorOf(reader)->toPlainText(), QStringLiteral("Grace and peace"));
    QVERIFY(!editorOf(reader)->toHtml().contains(QStringLiteral("secret")));
}

void TestSermonFiles::save_keepsImagesTheDocumentHolds()
{
    QTemporaryDir dir;
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");

    SermonBuilder builder;
    QTextEdit *editor = editorOf(builder);
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted_1")),
                                    red);
    editor->setHtml(
        QStringLiteral("<p>A<img src=\"pasted_1\">B<img src=\"data:image/png;base64,%1\">"
                       "C<img src=\"elsewhere.png\">D</p>")
            .arg(QString::fromLatin1(png.toBase64())));
    const QString path = dir.filePath(QStringLiteral("Pictures.odt"));
    QVERIFY(saveAs(builder, path));

    int pictures = 0;
    for (const QString &member : memberNames(path))
        pictures += member.startsWith(QStringLiteral("Pictures/")) ? 1 : 0;
    QCOMPARE(pictures, 2);
    // The editor keeps what the user sees; only the saved file leaves the named file out.
    QCOMPARE(editor->toHtml().count(QStringLiteral("<img")), 3);
    SermonBuilder reader;
    reader.loadSermon(path);
    const QString reopened = editorOf(reader)->toHtml();
    QCOMPARE(reopened.count(QStringLiteral("<img")), 2);
    QVERIFY(!reopened.contains(QStringLiteral("elsewhere.png")));
}

void TestSermonFiles::prepSheet_savedAndRestoredWithSermon()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Prepared.odt"));
    SermonBuilder writer;
    writer.insertText(QStringLiteral("Manuscript"));
    writer.sermonPrep()->updateFields({{"ets", "<b>from a reply</b>"}, {"point2a", "sub A"}});
    auto *topic = writer.sermonPrep()->findChild<QLineEdit *>(QStringLiteral("topicEdit"));
    topic->setText(QStringLiteral("Typed <i>topic</i>"));
    QVERIFY(saveAs(writer, path));
    QVERIFY(!writer.isModified());

    SermonBuilder reader;
    reader.sermonPrep()->updateFields({{"conclinvit", "left over"}});
    reader.loadSermon(path);
    QCOMPARE(reader.sermonPrep()->fieldValues(), writer.sermonPrep()->fieldValues());
    QCOMPARE(reader.sermonPrep()->fieldValues().value("conclinvit"), QString());
    QCOMPARE(reader.sermonPrep()->fieldsFromReply(), QStringList({"ets", "point2a"}));
    // Reply text stays literal in the manuscript after reopening; typed markup stays markup.
    const QString html = reader.sermonPrep()->generateManuscript();
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;from a reply&lt;/b&gt;")));
    QVERIFY(html.contains(QStringLiteral("TYPED <I>TOPIC</I>")));
    QVERIFY(!reader.isModified());
}

void TestSermonFiles::prepSheet_olderFileKeepsSheetAsItWas()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Older.odt"));
    QVERIFY(writePlainOdt(path, QStringLiteral("<p>from content</p>")));
    const QString member = dir.filePath(QStringLiteral("verantis_data.json"));
    QVERIFY(writeFile(member, R"({"subject": "Faith", "date": "2024-03-31",
                                 "html": "<p>from <i>metadata</i></p>",
                                 "prepSheetFromReply": ["ets"]})"));
    QVERIFY(zipInto(path, member));

    SermonBuilder builder;
    builder.sermonPrep()->updateFields({{"ets", "on screen"}});
    const QMap<QString, QString> before = builder.sermonPrep()->fieldValues();
    builder.loadSermon(path);
    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("from metadata"));
    QCOMPARE(lineOf(builder, "sermonSubjectEdit")->text(), QStringLiteral("Faith"));
    QCOMPARE(builder.sermonPrep()->fieldValues(), before);
    QVERIFY(!builder.isModified());

    // Sheet entries that are no text are left out; unknown keys change nothing.
    SermonFiles::Metadata metadata;
    QVERIFY(SermonFiles::parseMetadata(
        R"({"html": "", "prepSheet": {"ets": 5, "ess": "kept", "nonsense": "x"},
            "prepSheetFromReply": ["ess", 3]})",
        &metadata));
    QVERIFY(metadata.hasPrepSheet);
    QCOMPARE(metadata.prepSheet, (QMap<QString, QString> {{"ess", "kept"}, {"nonsense", "x"}}));
    QCOMPARE(metadata.prepSheetFromReply, QStringList {"ess"});
}

void TestSermonFiles::load_odtWithoutMetadataReadsItsContent_data()
{
    QTest::addColumn<QByteArray>("contentXml"); // empty: as Qt's writer left it
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<int>("firstHeadingLevel");

    QTest::newRow("written by Qt alone")
        << QByteArray() << "Heading\nFirst bold words\nlisted\nLast" << 0;
    QTest::newRow("word processor with headings")
        << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
 <office:body>
  <office:text>
   <text:h text:outline-level="1">Heading</text:h>
   <text:p>First <text:span>bold</text:span> words<text:line-break/>next line</text:p>
   <text:list><text:list-item><text:p>listed</text:p></text:list-item></text:list>
   <text:h text:outline-level="3">Last</text:h>
  </office:text>
 </office:body>
</office:document-content>)")
        << "Heading\nFirst bold words\u2028next line\nlisted\nLast" << 1;
}

void TestSermonFiles::load_odtWithoutMetadataReadsItsContent()
{
    QFETCH(QByteArray, contentXml);
    QFETCH(QString, plainText);
    QFETCH(int, firstHeadingLevel);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Other_Program.odt"));
    QVERIFY(writePlainOdt(
        path,
        QStringLiteral(
            "<h1>Heading</h1><p>First <b>bold</b> words</p><ul><li>listed</li></ul><p>Last</p>")));
    if (!contentXml.isEmpty()) {
        const QString member = dir.filePath(QStringLiteral("content.xml"));
        QVERIFY(writeFile(member, contentXml));
        QVERIFY(zipInto(path, member));
    }

    SermonBuilder builder;
    lineOf(builder, "sermonSubjectEdit")->setText(QStringLiteral("kept subject"));
    builder.loadSermon(path);
    QTextEdit *editor = editorOf(builder);
    QCOMPARE(editor->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), plainText);
    const QTextBlock first = editor->document()->firstBlock();
    QCOMPARE(first.blockFormat().headingLevel(), firstHeadingLevel);
    QCOMPARE(first.next().blockFormat().headingLevel(), 0);
    // Formatting and lists come with the text (the reader's own suite covers the rest).
    QCOMPARE(weightOfWord(editor, QStringLiteral("bold")),
             contentXml.isEmpty() ? int(QFont::Bold) : int(QFont::Normal));
    QVERIFY(editor->document()->findBlockByNumber(2).textList());
    QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), QStringLiteral("Other Program"));
    QCOMPARE(lineOf(builder, "sermonSubjectEdit")->text(), QStringLiteral("kept subject"));
    QVERIFY(!builder.isModified());
}

void TestSermonFiles::load_metadataWithBadDateKeepsDate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dated.odt"));
    QVERIFY(writePlainOdt(path, QStringLiteral("<p>from content</p>")));
    const QString member = dir.filePath(QStringLiteral("verantis_data.json"));
    QVERIFY(writeFile(member, R"({"subject": "Faith", "date": "31/03/2024",
                                 "html": "<p>from <i>metadata</i></p>"})"));
    QVERIFY(zipInto(path, member));

    SermonBuilder builder;
    dateOf(builder)->setDate(QDate(2020, 1, 2));
    builder.loadSermon(path);
    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("from metadata"));
    QCOMPARE(lineOf(builder, "sermonSubjectEdit")->text(), QStringLiteral("Faith"));
    QCOMPARE(lineOf(builder, "sermonPassageEdit")->text(), QString());
    QCOMPARE(dateOf(builder)->date(), QDate(2020, 1, 2));
}

void TestSermonFiles::load_withoutRecordTakesMetaXml_data()
{
    QTest::addColumn<QByteArray>("metaXml");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("passage");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("ets"); // a prep-sheet field

    SermonFiles::Metadata ours;
    ours.title = QStringLiteral("Grace & Truth");
    ours.subject = QStringLiteral("Grace");
    ours.passage = QStringLiteral("John 1:14");
    ours.date = QDate(2024, 12, 25);
    ours.hasPrepSheet = true;
    ours.prepSheet = {{"ets", "The Word became flesh.\nSecond line"}};
    QTest::newRow("as we write it")
        << SermonPackage::metaXml(ours, QDateTime(QDate(2024, 12, 1), QTime(9, 0), Qt::UTC))
        << "Grace & Truth"
        << "Grace"
        << "John 1:14" << QDate(2024, 12, 25) << "The Word became flesh.\nSecond line";
    // As LibreOffice writes it back: its own generator and statistics, the date with a time.
    QTest::newRow("as LibreOffice saves it") << QByteArray(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.3"><office:meta><meta:generator>LibreOffice/7.4</meta:generator><dc:title>Advent Hope</dc:title><dc:date>2024-12-01T09:00:00Z</dc:date><meta:document-statistic meta:word-count="3"/><meta:user-defined meta:name="date" meta:value-type="date">2024-12-01T00:00:00</meta:user-defined><meta:user-defined meta:name="passage">Isaiah 9</meta:user-defined><meta:user-defined meta:name="Reviewer">someone</meta:user-defined></office:meta></office:document-meta>)")
                                             << "Advent Hope"
                                             << ""
                                             << "Isaiah 9" << QDate(2024, 12, 1) << "on screen";
    QTest::newRow("no title: the file name") << QByteArray(
        R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:subject>Peace</dc:subject></office:meta></office:document-meta>)")
                                             << "Re saved"
                                             << "Peace"
                                             << "" << QDate(2020, 1, 2) << "on screen";
    QTest::newRow("damaged: nothing taken") << QByteArray(
        R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>Cut off)")
                                            << "Re saved"
                                            << "previous subject"
                                            << "previous passage" << QDate(2020, 1, 2)
                                            << "on screen";
}

void TestSermonFiles::load_withoutRecordTakesMetaXml()
{
    QFETCH(QByteArray, metaXml);
    QFETCH(QString, title);
    QFETCH(QString, subject);
    QFETCH(QString, passage);
    QFETCH(QDate, date);
    QFETCH(QString, ets);

    // A sermon as LibreOffice leaves it after saving it again: meta.xml, no record of ours.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Re_saved.odt"));
    QVERIFY(writePlainOdt(path, QStringLiteral("<p>from content</p>")));
    const QString member = dir.filePath(QStringLiteral("meta.xml"));
    QVERIFY(writeFile(member, metaXml));
    QVERIFY(zipInto(path, member));

    SermonBuilder builder;
    lineOf(builder, "sermonSubjectEdit")->setText(QStringLiteral("previous subject"));
    lineOf(builder, "sermonPassageEdit")->setText(QStringLiteral("previous passage"));
    dateOf(builder)->setDate(QDate(2020, 1, 2));
    builder.sermonPrep()->updateFields({{"ets", "on screen"}});
    builder.loadSermon(path);

    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("from content"));
    QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), title);
    QCOMPARE(lineOf(builder, "sermonSubjectEdit")->text(), subject);
    QCOMPARE(lineOf(builder, "sermonPassageEdit")->text(), passage);
    QCOMPARE(dateOf(builder)->date(), date);
    QCOMPARE(builder.sermonPrep()->fieldValues().value(QStringLiteral("ets")), ets);
    QVERIFY(!builder.isModified());
}

void TestSermonFiles::load_brokenOdtChangesNothing()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("Broken.odt"));
    QVERIFY(writeFile(broken, "this is no archive"));
    const QString missing = dir.filePath(QStringLiteral("Missing.odt"));

    SermonBuilder builder;
    lineOf(builder, "sermonTitleEdit")->setText(QStringLiteral("Unsaved"));
    builder.insertText(QStringLiteral("unsaved work"));
    for (const QString &path : {broken, missing}) {
        builder.loadSermon(path);
        QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("unsaved work"));
        QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), QStringLiteral("Unsaved"));
        QVERIFY(builder.currentFilePath().isEmpty());
        QVERIFY(builder.isModified());
    }
    QVERIFY(recentFiles().isEmpty());
}

void TestSermonFiles::load_htmlHtmAndText_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QString>("title");

    QTest::newRow("html is markup") << "Good_Friday.HTML"
                                    << "Cross \u2013 crown"
                                    << "Good Friday";
    QTest::newRow("htm is text") << "notes.htm"
                                 << "<b>Cross</b> \u2013 crown"
                                 << "notes";
    QTest::newRow("txt is text") << "notes.txt"
                                 << "<b>Cross</b> \u2013 crown"
                                 << "notes";
}

void TestSermonFiles::load_htmlHtmAndText()
{
    QFETCH(QString, fileName);
    QFETCH(QString, plainText);
    QFETCH(QString, title);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeFile(path, QStringLiteral("<b>Cross</b> \u2013 crown").toUtf8()));

    SermonBuilder builder;
    builder.loadSermon(path);
    QCOMPARE(editorOf(builder)->toPlainText(), plainText);
    QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), title);
    QCOMPARE(builder.currentFilePath(), path);
    QVERIFY(!builder.isModified());
    QCOMPARE(recentFiles(), QStringList {path});

    // A file that cannot be read leaves everything as it was.
    builder.loadSermon(dir.filePath(QStringLiteral("gone.html")));
    QCOMPARE(editorOf(builder)->toPlainText(), plainText);
    QCOMPARE(builder.currentFilePath(), path);
}

void TestSermonFiles::recent_newestFirstDeduplicatedAndCapped()
{
    QTemporaryDir dir;
    SermonBuilder builder;
    builder.insertText(QStringLiteral("text"));
    QStringList saved;
    for (int n = 0; n < 11; ++n) {
        saved.prepend(dir.filePath(QStringLiteral("s%1.odt").arg(n)));
        QVERIFY(saveAs(builder, saved.first()));
    }
    QVERIFY(builder.saveSermon()); // the same file again
    QCOMPARE(recentFiles(), saved.mid(0, 10));

    // A builder made later shows the list, labelled by file name.
    SermonBuilder other;
    auto *menu = other.findChild<QMenu *>(QStringLiteral("recentSermonsMenu"));
    const QList<QAction *> entries = menu->actions();
    QCOMPARE(entries.size(), 10);
    QCOMPARE(entries.first()->text(), QStringLiteral("s10.odt"));
    QCOMPARE(entries.first()->data().toString(), saved.first());
    QCOMPARE(entries.last()->text(), QStringLiteral("s1.odt"));
}

void TestSermonFiles::recent_emptyListShowsDisabledEntry()
{
    SermonBuilder builder;
    auto *menu = builder.findChild<QMenu *>(QStringLiteral("recentSermonsMenu"));
    QCOMPARE(menu->title(), QStringLiteral("Recent Sermons"));
    const QList<QAction *> entries = menu->actions();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()->text(), QStringLiteral("No Recent Sermons"));
    QVERIFY(!entries.first()->isEnabled());
    QVERIFY(recentFiles().isEmpty()); // only read
}

void TestSermonFiles::recent_entryOpensFileOrWarnsWhenGone()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("Kept_Sermon.odt"));
    const QString gone = dir.filePath(QStringLiteral("Gone.odt"));
    {
        SermonBuilder writer;
        writer.insertText(QStringLiteral("kept words"));
        QVERIFY(saveAs(writer, gone));
        QVERIFY(saveAs(writer, kept));
    }
    QVERIFY(QFile::remove(gone));

    SermonBuilder builder;
    auto *menu = builder.findChild<QMenu *>(QStringLiteral("recentSermonsMenu"));
    menu->actions().at(1)->trigger(); // Gone.odt
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QStringLiteral("warning"));
    QCOMPARE(records.first().title, QStringLiteral("File Not Found"));
    QCOMPARE(records.first().text, QStringLiteral("The recent file no longer exists."));
    QCOMPARE(recentFiles(), (QStringList {kept, gone}));

    menu->actions().at(0)->trigger(); // the menu was rebuilt; entries are fresh
    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("kept words"));
    QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), QStringLiteral("Kept Sermon"));
    QCOMPARE(menu->actions().size(), 2);
}

namespace {

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Height in points of the first word that reads so on the PDF's pages; -1 when missing.
double wordHeight(const QString &pdf, const QString &word)
{
    const QString boxes =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression box(QStringLiteral(
        R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re"));
    for (auto it = box.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(3) == word)
            return match.captured(2).toDouble() - match.captured(1).toDouble();
    }
    return -1;
}

} // namespace

void TestSermonFiles::exportPdf_writesReadablePdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Easter.pdf"));
    QVERIFY(writeFile(path, "older export"));
    const QString sermon = dir.filePath(QStringLiteral("draft_3.odt"));
    {
        SermonBuilder writer;
        lineOf(writer, "sermonTitleEdit")->setText(QStringLiteral("Easter Morning"));
        // The passage line as the prep sheet writes it, sized in pixels.
        editorOf(writer)->setHtml(QStringLiteral(
            "<h1>Resurrection</h1><p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b> "
            "John 20 | <b>Date:</b> Easter</p><p>He is risen indeed.</p>"));
        QVERIFY(saveAs(writer, sermon));
    }
    // Exported from the reopened sermon, which carries the title it was saved with.
    SermonBuilder builder;
    builder.loadSermon(sermon);
    QCOMPARE(lineOf(builder, "sermonTitleEdit")->text(), QStringLiteral("Easter Morning"));

    Dialogs::queueAnswer(path);
    actionOf(builder, "exportPdfAction")->trigger();
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).title, QStringLiteral("Export PDF"));
    QCOMPARE(records.at(0).text,
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                 + QStringLiteral("/Easter Morning.pdf"));
    QCOMPARE(records.at(1).kind, QStringLiteral("information"));
    QCOMPARE(records.at(1).title, QStringLiteral("Export"));
    QCOMPARE(records.at(1).text, QStringLiteral("Sermon exported to PDF!"));

    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The title first, then the manuscript.
    QCOMPARE(text.trimmed().section(QLatin1Char('\n'), 0, 0), QStringLiteral("Easter Morning"));
    QVERIFY2(text.contains(QStringLiteral("Resurrection")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("He is risen indeed.")));
    QVERIFY(text.indexOf(QStringLiteral("Resurrection")) > text.indexOf(QStringLiteral("Easter")));

    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title: +Easter Morning$"),
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));

    // 14px reads as about 10.5pt, not as 14 printer dots.
    const double passage = wordHeight(path, QStringLiteral("Passage:"));
    QVERIFY2(passage >= 7.0, qPrintable(QString::number(passage)));
    QVERIFY(wordHeight(path, QStringLiteral("risen")) >= passage);

    // A PDF that could not be written is not reported as exported.
    Dialogs::queueAnswer(dir.filePath(QStringLiteral("no-such-folder/Easter.pdf")));
    builder.exportToPdf();
    const QList<Dialogs::Record> failed = Dialogs::takeRecords();
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(1).kind, QStringLiteral("warning"));
    QCOMPARE(failed.at(1).title, QStringLiteral("Export"));
}

void TestSermonFiles::prepareForPrint_titleOnTopAndPixelSizesInPoints_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<int>>("headingLevels");
    QTest::addColumn<QList<bool>>("inList");

    QTest::newRow("title above a heading")
        << "<h2>Intro</h2><p style='font-size: 14px;'>small</p>"
        << "Easter <Morning>" << QStringList {"Easter <Morning>", "Intro", "small"}
        << QList<int> {1, 2, 0} << QList<bool> {false, false, false};
    QTest::newRow("no title") << "<h2>Intro</h2><p style='font-size: 14px;'>small</p>"
                              << "  " << QStringList {"Intro", "small"} << QList<int> {2, 0}
                              << QList<bool> {false, false};
    QTest::newRow("list first") << "<ul><li>one</li><li>two</li></ul>"
                                << "Points" << QStringList {"Points", "one", "two"}
                                << QList<int> {1, 0, 0} << QList<bool> {false, true, true};
    QTest::newRow("empty manuscript") << ""
                                      << "Only a title" << QStringList {"Only a title", ""}
                                      << QList<int> {1, 0} << QList<bool> {false, false};
}

void TestSermonFiles::prepareForPrint_titleOnTopAndPixelSizesInPoints()
{
    QFETCH(QString, html);
    QFETCH(QString, title);
    QFETCH(QStringList, blocks);
    QFETCH(QList<int>, headingLevels);
    QFETCH(QList<bool>, inList);

    QTextDocument document;
    document.setHtml(html);
    SermonFiles::prepareForPrint(&document, title);

    QStringList texts;
    QList<int> levels;
    QList<bool> listed;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts << block.text();
        levels << block.blockFormat().headingLevel();
        listed << (block.textList() != nullptr);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(!format.hasProperty(QTextFormat::FontPixelSize));
            if (it.fragment().text() == QLatin1String("small"))
                QCOMPARE(format.fontPointSize(), 10.5);
        }
    }
    QCOMPARE(texts, blocks);
    QCOMPARE(levels, headingLevels);
    QCOMPARE(listed, inList);
}

void TestSermonFiles::bracketReference_withoutEsvStaysAsTyped()
{
    // This suite registers no translation at all, so there is no "ESV" to quote from.
    QVERIFY(BibleManager::instance()->getTranslationNames().isEmpty());
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("[John 3:16]"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("[John 3:16]"));
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

QTEST_MAIN(TestSermonFiles)
#include "tst_sermonfiles.moc"
