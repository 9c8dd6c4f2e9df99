#include "library/documentreader.h"
#include "library/documentrules.h"
#include "support/testutil.h"

#include <QFile>
#include <QFutureWatcher>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using DocumentRules::TocEntry;
using TestUtil::writeFile;

namespace {

const QString kPdfFirstLine = QStringLiteral("Grace & truth <John 1:14> came");
const QString kPdfSecondLine = QStringLiteral("Second line of the study");

bool makePdf(const QString &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QTextDocument document;
    document.setPlainText(kPdfFirstLine + QLatin1Char('\n') + kPdfSecondLine);
    document.print(&printer);
    return QFileInfo(path).size() > 0;
}

QByteArray xhtml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
        + body + "</body></html>\n";
}

QByteArray filler(int paragraphs)
{
    QByteArray text;
    for (int i = 0; i < paragraphs; ++i)
        text += "<p>Filler paragraph " + QByteArray::number(i) + " of the first chapter.</p>";
    return text;
}

const QByteArray kNcx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
    "<docTitle><text>The Book</text></docTitle><navMap>"
    "<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Chapter One</text></navLabel>"
    "<content src=\"chap1.xhtml\"/></navPoint>"
    "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Section Two</text></navLabel>"
    "<content src=\"chap2.xhtml#sec2\"/></navPoint>"
    "</navMap></ncx>\n";

// An EPUB of two chapters and a contents list; firstWords opens chapter one.
bool makeEpub(const QString &path, const QByteArray &firstWords)
{
    return TestUtil::zipEpub(
        path,
        {{"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"2.0\"><manifest>"
          "<item id=\"c1\" href=\"chap1.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"c2\" href=\"chap2.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
          "</manifest><spine toc=\"ncx\"><itemref idref=\"c1\"/>"
          "<itemref idref=\"c2\"/></spine></package>"},
         {"OEBPS/chap1.xhtml",
          xhtml("<h1>Chapter One</h1><p>" + firstWords + "</p>" + filler(200))},
         {"OEBPS/chap2.xhtml", xhtml("<h2 id=\"sec2\">Section Two</h2><p>Grace upon grace.</p>")},
         {"OEBPS/toc.ncx", kNcx}});
}

// What the reader showed when it set the tool's whole output on its page at once.
QString textBuiltAtOnce(const QString &path)
{
    const bool pdf = DocumentRules::documentType(path) == DocumentRules::DocumentType::Pdf;
    QProcess tool;
    tool.start(pdf ? "pdftotext" : "unzip",
               pdf ? DocumentRules::pdfTextArguments(path)
                   : DocumentRules::epubContentArguments(path));
    if (!tool.waitForFinished(30000))
        return QString();
    const QString output = QString::fromUtf8(tool.readAllStandardOutput());
    QTextDocument document;
    document.setHtml(pdf ? DocumentRules::pdfTextPage(output) : output);
    return document.toPlainText();
}

// A chapter of about `bytes` bytes of paragraphs.
QByteArray longChapter(qint64 bytes)
{
    const QByteArray paragraph = "<p>And the Word was made flesh, and dwelt among us.</p>\n";
    QByteArray text;
    text.reserve(bytes + paragraph.size());
    while (text.size() < bytes)
        text += paragraph;
    return xhtml(text);
}

QTextBrowser *browserOf(DocumentReader &reader)
{
    return reader.findChild<QTextBrowser *>(QStringLiteral("documentBrowser"));
}

QListWidget *tocListOf(DocumentReader &reader)
{
    return reader.findChild<QListWidget *>(QStringLiteral("tocList"));
}

bool isLoading(DocumentReader &reader)
{
    const QString text = reader.currentText();
    return text.contains(QLatin1String("Extracting PDF Text..."))
        || text.contains(QLatin1String("Loading EPUB Content..."));
}

QString tocRows(QListWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        const QVariant anchor = list->item(row)->data(Qt::UserRole);
        rows << list->item(row)->text() + QLatin1Char('=')
                + (anchor.isValid() ? anchor.toString() : QStringLiteral("(none)"));
    }
    return rows.join(QLatin1Char('|'));
}

QString ncxRows(const QList<TocEntry> &entries)
{
    QStringList rows;
    for (const TocEntry &entry : entries)
        rows << entry.label + QLatin1Char('=')
                + (entry.fragment.isNull() ? QStringLiteral("(none)") : entry.fragment);
    return rows.join(QLatin1Char('|'));
}

} // namespace

class TestDocumentReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void parseNcx_data();
    void parseNcx();
    void zoomSteps_data();
    void zoomSteps();
    void toolProgram_prefersUtilsFolder();
    void needsPrivateCopy_data();
    void needsPrivateCopy();
    void pdfTextPage_escapesAndKeepsTemplate();

    void pdf_showsTextEscapedWithLineBreaks_data();
    void pdf_showsTextEscapedWithLineBreaks();
    void pdf_unreadable_showsErrorPage_data();
    void pdf_unreadable_showsErrorPage();
    void epub_showsContentAndContentsList_data();
    void epub_showsContentAndContentsList();
    void epub_notAnArchive_showsErrorPage();
    void epub_contentsEntry_scrollsToItsAnchorOnly();
    void zoom_stopsAtEightAndGrowsWithoutCeiling();
    void toolNotStartable_showsErrorPage_data();
    void toolNotStartable_showsErrorPage();
    void closeWhileExtracting_endsTool_data();
    void closeWhileExtracting_endsTool();
    void page_builtInBackgroundWithSameText_data();
    void page_builtInBackgroundWithSameText();
    void epub_pastTextLimit_showsMessageNotContent();
    void closeWhileBuildingPage_isSafe();
    void slowLoad_showsBusyBarUntilDone();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_epub;
};

void TestDocumentReader::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_pdf = m_dir.filePath("sample.pdf");
    m_epub = m_dir.filePath("book.epub");
    QVERIFY(makePdf(m_pdf));
    QVERIFY(makeEpub(m_epub, "In the beginning"));
}

void TestDocumentReader::cleanup()
{
    DocumentReader::setUtilsFolder(QString());
}

void TestDocumentReader::parseNcx_data()
{
    QTest::addColumn<QByteArray>("ncx");
    QTest::addColumn<QString>("entries");

    QTest::newRow("fragment and plain file") << kNcx << "Chapter One=(none)|Section Two=sec2";
    QTest::newRow("last hash counts")
        << QByteArray("<ncx><navMap><navPoint><navLabel><text>A</text></navLabel>"
                      "<content src=\"a.xhtml#x#y\"/></navPoint></navMap></ncx>")
        << "A=y";
    QTest::newRow("prefixed names by local name")
        << QByteArray("<n:ncx xmlns:n=\"http://www.daisy.org/z3986/2005/ncx/\"><n:navPoint>"
                      "<n:navLabel><n:text>P</n:text></n:navLabel><n:content src=\"p#q\"/>"
                      "</n:navPoint></n:ncx>")
        << "P=q";
    QTest::newRow("label without target keeps the next entry")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel></navPoint>"
                      "<navPoint><navLabel><text>B</text></navLabel><content src=\"b#k\"/>"
                      "</navPoint></ncx>")
        << "A=(none)|B=k";
    QTest::newRow("truncated keeps what came before")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                      "</navPoint><navPoint><navLabel><text>B")
        << "A=1";
    QTest::newRow("document title is no entry")
        << QByteArray("<ncx><docTitle><text>T</text></docTitle></ncx>") << "";
    // Found by fuzzing: one byte that is not UTF-8 made Qt's reader give up before the first
    // entry.
    QTest::newRow("damaged byte keeps the entries")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                      "</navPoint><navPoint><navLabel><text>B\xff</text></navLabel></navPoint>"
                      "<navLabel><text>C<b>x\xff\xff")
        << "A=1|B" + QString(QChar(0xFFFD)) + "=(none)";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("binary") << QByteArray("\x00\xff<\x01navLabel", 10) << "";
}

void TestDocumentReader::parseNcx()
{
    QFETCH(QByteArray, ncx);
    QFETCH(QString, entries);
    QCOMPARE(ncxRows(DocumentRules::parseNcx(ncx)), entries);
}

void TestDocumentReader::zoomSteps_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    QTest::newRow("start") << 14 << 16 << 12;
    QTest::newRow("last step down") << 10 << 12 << 8;
    QTest::newRow("floor") << 8 << 10 << 8;
    QTest::newRow("large") << 400 << 402 << 398;
}

void TestDocumentReader::zoomSteps()
{
    QFETCH(int, size);
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(DocumentRules::zoomedIn(size), in);
    QCOMPARE(DocumentRules::zoomedOut(size), out);
}

void TestDocumentReader::toolProgram_prefersUtilsFolder()
{
    QTemporaryDir utils;
    QVERIFY(writeFile(utils.filePath("pdftotext"), "x"));
    QVERIFY(QDir(utils.path()).mkdir("unzip")); // a folder is no tool

    QCOMPARE(DocumentRules::toolProgram("pdftotext", utils.path()), utils.filePath("pdftotext"));
    QCOMPARE(DocumentRules::toolProgram("unzip", utils.path()), QStringLiteral("unzip"));
    QCOMPARE(DocumentRules::toolProgram("pdftotext", utils.filePath("missing")),
             QStringLiteral("pdftotext"));
}

void TestDocumentReader::needsPrivateCopy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("copy");

    QTest::newRow("plain") << "/home/p/library/Romans Study.epub" << false;
    QTest::newRow("leading dash") << "/home/p/library/-notes.epub" << false;
    QTest::newRow("brackets") << "/home/p/library/book[1].epub" << true;
    QTest::newRow("star") << "/home/p/library/a*.epub" << true;
    QTest::newRow("question mark") << "/home/p/library/why?.epub" << true;
    QTest::newRow("in the folder") << "/home/p/[old]/book.epub" << true;
}

void TestDocumentReader::needsPrivateCopy()
{
    QFETCH(QString, path);
    QFETCH(bool, copy);
    QCOMPARE(DocumentRules::needsPrivateCopy(path), copy);
}

void TestDocumentReader::pdfTextPage_escapesAndKeepsTemplate()
{
    QCOMPARE(DocumentRules::pdfTextPage(QStringLiteral("a < b & %1 \"c\"\n  d")),
             QStringLiteral("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                            "font-family: serif;'>a &lt; b &amp; %1 &quot;c&quot;\n  d"
                            "</body></html>"));
}

void TestDocumentReader::pdf_showsTextEscapedWithLineBreaks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain name") << "sample.pdf";
    QTest::newRow("upper-case suffix") << "UPPER.PDF";
    QTest::newRow("leading dash") << "-layout.pdf";
    QTest::newRow("wildcard characters") << "study [1] *.pdf";
}

void TestDocumentReader::pdf_showsTextEscapedWithLineBreaks()
{
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(m_pdf, dir.filePath(fileName)));
    // Relative to the working directory, as a bare "-layout.pdf" would reach the tool.
    TestUtil::ScopedCurrentDir cwd(dir.path());

    DocumentReader reader(fileName);
    QCOMPARE(reader.filePath(), fileName);
    QVERIFY(!reader.findChild<QPushButton *>("tocButton")->isEnabled());
    QCOMPARE(reader.findChild<QPushButton *>("systemViewerButton")->text(),
             QStringLiteral("Open in System Viewer (Full Layout)"));

    QTRY_VERIFY(!isLoading(reader));
    const QString text = reader.currentText();
    QVERIFY2(text.contains(kPdfFirstLine), qPrintable(text));
    // The tool's line breaks survive only with pre-wrap.
    QVERIFY2(QRegularExpression(QRegularExpression::escape(kPdfFirstLine) + "\\s*\\n\\s*"
                                + QRegularExpression::escape(kPdfSecondLine))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

void TestDocumentReader::pdf_unreadable_showsErrorPage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("text with a pdf suffix") << QByteArray("just some notes\n") << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestDocumentReader::pdf_unreadable_showsErrorPage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.pdf");
    if (exists)
        QVERIFY(writeFile(path, bytes));

    DocumentReader reader(path);
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(),
             QStringLiteral("PDF Viewing Error\nCould not extract text from this PDF."));
}

void TestDocumentReader::epub_showsContentAndContentsList_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("plain name") << "book.epub"
                                << "";
    QTest::newRow("upper-case suffix") << "BOOK.EPUB"
                                       << "";
    QTest::newRow("leading dash") << "-p.epub"
                                  << "";
    // unzip would open "book1.epub" for the pattern "book[1].epub".
    QTest::newRow("brackets beside a look-alike") << "book[1].epub"
                                                  << "book1.epub";
    QTest::newRow("star beside a look-alike") << "b*.epub"
                                              << "bz.epub";
}

void TestDocumentReader::epub_showsContentAndContentsList()
{
    QFETCH(QString, fileName);
    QFETCH(QString, decoy);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(m_epub, dir.filePath(fileName)));
    if (!decoy.isEmpty())
        QVERIFY(makeEpub(dir.filePath(decoy), "Wrong book"));
    TestUtil::ScopedCurrentDir cwd(dir.path());

    DocumentReader reader(fileName);
    auto *tocButton = reader.findChild<QPushButton *>("tocButton");
    QVERIFY(tocButton->isEnabled());
    QCOMPARE(reader.findChild<QPushButton *>("systemViewerButton")->text(),
             QStringLiteral("Open in System Viewer"));

    QTRY_VERIFY(!isLoading(reader));
    const QString text = reader.currentText();
    QVERIFY2(text.contains("In the beginning"), qPrintable(text.left(200)));
    QVERIFY(text.contains("Grace upon grace."));
    QVERIFY(!text.contains("Wrong book"));
    QTRY_COMPARE(tocRows(tocListOf(reader)), QStringLiteral("Chapter One=(none)|Section Two=sec2"));

    auto *panel = reader.findChild<QWidget *>("tocPanel");
    QVERIFY(panel->isHidden());
    tocButton->click();
    QVERIFY(!panel->isHidden());
    tocButton->click();
    QVERIFY(panel->isHidden());
}

void TestDocumentReader::epub_notAnArchive_showsErrorPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.epub");
    QVERIFY(writeFile(path, "not an archive"));

    DocumentReader reader(path);
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(),
             QStringLiteral("EPUB Loading Error\nCould not extract HTML content from this EPUB."));
    QCOMPARE(tocListOf(reader)->count(), 0);
}

void TestDocumentReader::epub_contentsEntry_scrollsToItsAnchorOnly()
{
    DocumentReader reader(m_epub);
    reader.resize(900, 500);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.toggleToc();
    QListWidget *list = tocListOf(reader);
    QTRY_COMPARE(list->count(), 2);
    QTRY_VERIFY(!isLoading(reader));
    QScrollBar *scroll = browserOf(reader)->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);

    auto clickRow = [list](int row) {
        QListWidgetItem *item = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    };
    clickRow(0); // a file name alone
    QCOMPARE(scroll->value(), 0);
    clickRow(1); // "#sec2", after the long first chapter
    QVERIFY(scroll->value() > 0);
    const int atAnchor = scroll->value();
    clickRow(0);
    QCOMPARE(scroll->value(), atAnchor);
}

void TestDocumentReader::zoom_stopsAtEightAndGrowsWithoutCeiling()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.txt");
    QVERIFY(writeFile(path, "x"));
    DocumentReader reader(path);
    QTextBrowser *browser = browserOf(reader);
    QCOMPARE(browser->font().family(), QStringLiteral("Georgia"));
    QCOMPARE(browser->font().pointSize(), 14);
    // Other files get no viewer button and no tool.
    QVERIFY(!reader.findChild<QPushButton *>("systemViewerButton"));
    QVERIFY(reader.findChildren<QProcess *>().isEmpty());

    auto *out = reader.findChild<QPushButton *>("zoomOutButton");
    auto *in = reader.findChild<QPushButton *>("zoomInButton");
    QCOMPARE(out->text(), QString(QChar(0x2014)));
    QList<int> sizes;
    for (int i = 0; i < 4; ++i) {
        out->click();
        sizes << reader.fontSize();
    }
    QCOMPARE(sizes, QList<int>({12, 10, 8, 8}));
    QCOMPARE(browser->font().pointSize(), 8);
    QCOMPARE(browser->font().family(), QStringLiteral("Arial"));

    for (int i = 0; i < 100; ++i)
        in->click();
    QCOMPARE(reader.fontSize(), 208);
    QCOMPARE(browser->font().pointSize(), 208);
}

void TestDocumentReader::toolNotStartable_showsErrorPage_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("page");
    QTest::newRow("pdf") << "pdftotext"
                         << "sample.pdf"
                         << "PDF Viewing Error\nCould not extract text from this PDF.";
    QTest::newRow("epub") << "unzip"
                          << "book.epub"
                          << "EPUB Loading Error\nCould not extract HTML content from this EPUB.";
}

void TestDocumentReader::toolNotStartable_showsErrorPage()
{
    QFETCH(QString, tool);
    QFETCH(QString, fileName);
    QFETCH(QString, page);
    // A bundled tool that exists but cannot be run: it is chosen before the search path.
    QTemporaryDir utils;
    QVERIFY(writeFile(utils.filePath(tool), "not a program"));
    QFile(utils.filePath(tool)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DocumentReader::setUtilsFolder(utils.path());

    DocumentReader reader(m_dir.filePath(fileName));
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(), page);
    QCOMPARE(tocListOf(reader)->count(), 0);
    QTRY_VERIFY(reader.findChildren<QProcess *>().isEmpty());
}

void TestDocumentReader::closeWhileExtracting_endsTool_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("tools");
    QTest::newRow("pdf text") << "blocked.pdf" << 1;
    QTest::newRow("epub content and contents list") << "blocked.epub" << 2;
}

void TestDocumentReader::closeWhileExtracting_endsTool()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, fileName);
    QFETCH(int, tools);
    // The tools wait on a pipe with no writer for as long as they are let run.
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    auto reader = std::make_unique<DocumentReader>(path);
    const QList<QProcess *> processes = reader->findChildren<QProcess *>();
    QCOMPARE(processes.size(), tools);
    QList<qint64> pids;
    QList<QPointer<QProcess>> watches;
    for (QProcess *process : processes) {
        QTRY_COMPARE(process->state(), QProcess::Running);
        pids << process->processId();
        watches << process;
    }

    // The reader ends its tools itself, before QProcess would have to.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    reader.reset();
    for (const QPointer<QProcess> &watch : watches)
        QVERIFY(watch.isNull());
    // Ended and reaped: no such process is left.
    for (qint64 pid : pids) {
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
#else
    QSKIP("Needs a named pipe to hold the tools");
#endif
}

void TestDocumentReader::page_builtInBackgroundWithSameText_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("pdf") << "sample.pdf";
    QTest::newRow("epub") << "book.epub";
}

void TestDocumentReader::page_builtInBackgroundWithSameText()
{
    QFETCH(QString, fileName);
    const QString path = m_dir.filePath(fileName);
    const QString expected = textBuiltAtOnce(path);
    QVERIFY(expected.contains("Grace"));

    DocumentReader reader(path);
    QVERIFY(reader.isLoading());
    QTRY_VERIFY(!reader.isLoading());
    QCOMPARE(reader.currentText(), expected);
    QTextBrowser *browser = browserOf(reader);
    QCOMPARE(browser->toPlainText(), expected);
    // The page follows the zoom like one set on the browser directly.
    QCOMPARE(browser->document()->defaultFont().family(), QStringLiteral("Georgia"));
    reader.zoomIn();
    QCOMPARE(browser->document()->defaultFont().pointSize(), 16);
    QVERIFY(reader.findChild<QProgressBar *>("loadingBar")->isHidden());
}

void TestDocumentReader::epub_pastTextLimit_showsMessageNotContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.epub");
    // A small archive whose chapters unpack to half as much again as the limit: the tool is
    // still writing when the reader stops it.
    const QByteArray half = longChapter(DocumentRules::kMaxTextBytes / 2);
    QVERIFY(TestUtil::zipEpub(
        path,
        {{"OEBPS/chap1.xhtml", half}, {"OEBPS/chap2.xhtml", half}, {"OEBPS/chap3.xhtml", half}}));
    QVERIFY(QFileInfo(path).size() < 4 * 1024 * 1024);

    // The stopped tool is let go without a wait on the GUI thread.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    DocumentReader reader(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isLoading(), 30000);
    const QString message =
        "EPUB Too Large\nThis book holds more than 32 MB of text, the most the reader opens. "
        "Open it in the system viewer instead.";
    QCOMPARE(reader.currentText(), message);
    QCOMPARE(browserOf(reader)->toPlainText(), message);
    QTRY_VERIFY(reader.findChildren<QProcess *>().isEmpty());
    // Nothing is being parsed behind the message.
    QVERIFY(!reader.findChild<QFutureWatcherBase *>());

    QCOMPARE(DocumentRules::tooLargePage(DocumentRules::DocumentType::Pdf, 64 * 1024 * 1024),
             QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>PDF Too "
                            "Large</h3><p>This PDF holds more than 64 MB of text, the most the "
                            "reader opens. Open it in the system viewer instead.</p></div>"));
}

void TestDocumentReader::closeWhileBuildingPage_isSafe()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.epub");
    // Long enough that parsing it takes a while after unzip is done.
    QVERIFY(TestUtil::zipEpub(path, {{"OEBPS/chap1.xhtml", longChapter(8 * 1024 * 1024)}}));

    auto reader = std::make_unique<DocumentReader>(path);
    QTRY_VERIFY_WITH_TIMEOUT(reader->findChild<QFutureWatcherBase *>() || !reader->isLoading(),
                             30000);
    QVERIFY(reader->isLoading());
    reader.reset();
    // The worker finishes on its own; its page must reach nobody.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestDocumentReader::slowLoad_showsBusyBarUntilDone()
{
#ifdef Q_OS_UNIX
    // pdftotext waits on a pipe until the test opens and closes its writing end.
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.pdf");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    DocumentReader reader(path);
    auto *bar = reader.findChild<QProgressBar *>("loadingBar");
    QVERIFY(bar->isHidden());
    QTRY_VERIFY(!bar->isHidden());
    QVERIFY(reader.isLoading());

    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    ::close(writer);
    QTRY_VERIFY(!reader.isLoading());
    QVERIFY(bar->isHidden());
    QCOMPARE(reader.currentText(),
             QStringLiteral("PDF Viewing Error\nCould not extract text from this PDF."));
#else
    QSKIP("Needs a named pipe to hold the tool");
#endif
}

QTEST_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
