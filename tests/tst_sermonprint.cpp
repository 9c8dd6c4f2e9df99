/*
 * Tests the pulpit print layout of sermons from four sides: the format rules applied to a
 * manuscript document, storing and reloading the pulpit preferences with their bounds, printing to
 * A4 PDF and reading it back, and the sermon builder's export and print preview. The PDF checks
 * run poppler's pdfinfo and pdftotext as child processes and parse their text output with regular
 * expressions, and they skip when either tool is absent. Before each test, init clears the stored
 * preferences and the dialog records, so every test starts from default pulpit settings and sees
 * only its own dialogs.
 */
#include "data/preferences.h"
#include "sermon/sermonprint.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Where the program keeps its preferences, as the main window opens it.
QSettings preferenceSettings()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"));
}

// Returns an empty string when the tool fails to start, runs past 60 seconds, crashes or exits
// non-zero, so callers see a failed match rather than partial output.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the "Pages:" line that pdfinfo prints; gives -1 when the tool failed or that line is
// absent.
int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages: +(\\d+)$"), QRegularExpression::MultilineOption)
            .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text of one page of the PDF, its lines in reading order.
QString pdfPage(const QString &pdf, int page)
{
    // Passing the same number to -f and -l limits pdftotext to that one page, and "-" sends the
    // text to standard output.
    const QString number = QString::number(page);
    return runTool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdf, QStringLiteral("-")});
}

// Height in points of the first word that reads so on the PDF's pages; -1 when missing.
double wordHeight(const QString &pdf, const QString &word)
{
    // With -bbox, pdftotext writes one word element per word with its box; the regex captures
    // yMin, yMax and the text, and the height is yMax minus yMin (yMin 100.5 and yMax 114.2 give
    // 13.7). The text must equal the word exactly, so "Paragraph1" never matches "Paragraph12".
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

// A manuscript of several pages at pulpit sizes: numbered paragraphs of plain words, in the
// editor's own 14 pt.
QString longSermonHtml(int paragraphs)
{
    // Each paragraph opens with a distinct label such as Paragraph7, followed by 45 words, so
    // tests can find one paragraph by its exact word.
    QString html;
    for (int i = 1; i <= paragraphs; ++i) {
        html += QStringLiteral("<p>Paragraph%1 ").arg(i);
        for (int word = 0; word < 45; ++word)
            html += QStringLiteral("grace ");
        html += QStringLiteral("</p>");
    }
    return html;
}

// Gives the document a known 14 pt base, from which the format rules scale.
void setManuscriptFont(QTextDocument *document)
{
    QFont font = document->defaultFont();
    font.setPointSizeF(14);
    document->setDefaultFont(font);
}

// pages holds the count that SermonPrint::print returned, which tests compare with the count
// pdfinfo reads from the file at path.
struct Printed
{
    int pages = 0; // as the printing said
    QString path;
};

Printed printToPdf(const QTemporaryDir &dir, const QString &name, const QTextDocument &manuscript,
                   const SermonPrint::Heading &heading, const Preferences::Pulpit &pulpit)
{
    Printed printed;
    printed.path = dir.filePath(name);
    // The page size is fixed at A4 and the resolution is fixed, so page counts from different
    // prints are comparable.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(printed.path);
    printed.pages = SermonPrint::print(&manuscript, heading, pulpit, &printer);
    return printed;
}

// Both poppler tools must be on the search path, since the page count comes from one and the text
// from the other.
bool havePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

// Runs each private slot as a test case; slots ending in _data feed rows to the slot of the same
// name.
class TestSermonPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Rules without a printer
    void applyPulpitFormats_sizesAndSpacing_data();
    void applyPulpitFormats_sizesAndSpacing();
    void pulpit_saveThenLoad_roundTrip();
    void pulpit_badStoredValues_takeDefaultsOrBounds_data();
    void pulpit_badStoredValues_takeDefaultsOrBounds();

    // Printed to PDF and read back with poppler
    void print_pageBreaks_numberedWithHeadingOnEveryPage();
    void print_textSizeAndSpacing_changeThePages();
    void print_headingAndNumbersOff_leaveThemOut();

    // The builder
    void exportToPdf_usesThePulpitLayout();
    void printAction_opensPreviewWithOptions();
};

void TestSermonPrint::initTestCase()
{
    // Test mode points the standard writable locations at test directories rather than the user's
    // own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSermonPrint::init()
{
    // Scripted dialogs take queued answers and record what they show; taking the records empties
    // them before the test runs.
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    preferenceSettings().clear();
}

void TestSermonPrint::applyPulpitFormats_sizesAndSpacing_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<double>("textSize");
    QTest::addColumn<double>("expected"); // points of the word "word"

    // The manuscript's default size is 14 pt.
    QTest::newRow("default size becomes the pulpit size") << "<p>word</p>" << 16.0 << 16.0;
    QTest::newRow("larger pulpit size") << "<p>word</p>" << 21.0 << 21.0;
    QTest::newRow("explicit size grows with it")
        << "<p><span style='font-size: 28pt'>word</span></p>" << 21.0 << 42.0;
    // 16 px is first taken as 12 pt, then doubled by 28/14, giving 24.
    QTest::newRow("pixel size read as points first")
        << "<p><span style='font-size: 16px'>word</span></p>" << 28.0 << 24.0;
    // A heading ends up at twice the text size: 28 pt for 14 pt text.
    QTest::newRow("heading stays larger than text") << "<h1>word</h1>" << 14.0 << 28.0;
}

void TestSermonPrint::applyPulpitFormats_sizesAndSpacing()
{
    QFETCH(QString, html);
    QFETCH(double, textSize);
    QFETCH(double, expected);

    QTextDocument document;
    setManuscriptFont(&document);
    // The trailing empty paragraph becomes the last block, checked at the end for its own size.
    document.setHtml(html + QStringLiteral("<p></p>"));
    Preferences::Pulpit pulpit;
    pulpit.textSize = textSize;
    // A spacing of 2.0 must appear in every block as a proportional line height of 200 percent.
    pulpit.lineSpacing = 2.0;
    SermonPrint::applyPulpitFormats(&document, pulpit);

    const int at = document.toPlainText().indexOf(QStringLiteral("word"));
    QTextCursor cursor(&document);
    // A cursor's char format is that of the character before its position, so one past the start
    // reads the format of "w".
    cursor.setPosition(at + 1);
    QCOMPARE(cursor.charFormat().fontPointSize(), expected);
    QCOMPARE(document.defaultFont().pointSizeF(), textSize);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        QCOMPARE(block.blockFormat().lineHeight(), 200.0);
    }
    // The empty line is as tall as a line of text.
    QCOMPARE(document.lastBlock().charFormat().fontPointSize(), textSize);
}

void TestSermonPrint::pulpit_saveThenLoad_roundTrip()
{
    Preferences::Pulpit chosen;
    chosen.textSize = 20.5;
    chosen.lineSpacing = 2.25;
    chosen.marginMm = 30;
    chosen.pageNumbers = false;
    chosen.heading = false;
    {
        QSettings settings = preferenceSettings();
        // The main window's copy, loaded before the print options changed.
        const Preferences started = Preferences::load(settings);
        chosen.save(settings);
        // It writes its copy at quit; the new print options must survive that.
        started.save(settings);
    }
    QSettings settings = preferenceSettings();
    QCOMPARE(Preferences::Pulpit::load(settings), chosen);
    QCOMPARE(Preferences::load(settings).pulpit, chosen);
    // Never stored: the defaults.
    settings.clear();
    // After clearing, load has no stored keys to read and must give a default-constructed Pulpit.
    QCOMPARE(Preferences::Pulpit::load(settings), Preferences::Pulpit());
    QVERIFY(Preferences::Pulpit().textSize > 14); // larger than the manuscript on screen
}

void TestSermonPrint::pulpit_badStoredValues_takeDefaultsOrBounds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("textSize");
    QTest::addColumn<double>("lineSpacing");
    QTest::addColumn<double>("marginMm");

    // Rows expect default values for the keys they leave unstored. A value that is not a number,
    // or is infinite, falls back to the default. One that is out of range is clamped: 900 to the
    // maximum size, 0 to the minimum, 0.2 to the minimum spacing, and -10 to a zero margin.
    const Preferences::Pulpit d;
    QTest::newRow("size not a number") << "textSize" << QVariant(QStringLiteral("large"))
                                       << d.textSize << d.lineSpacing << d.marginMm;
    QTest::newRow("size too large")
        << "textSize" << QVariant(900) << Preferences::Pulpit::kMaxTextSize << d.lineSpacing
        << d.marginMm;
    QTest::newRow("size zero") << "textSize" << QVariant(0) << Preferences::Pulpit::kMinTextSize
                               << d.lineSpacing << d.marginMm;
    QTest::newRow("spacing infinite")
        << "lineSpacing" << QVariant(std::numeric_limits<double>::infinity()) << d.textSize
        << d.lineSpacing << d.marginMm;
    QTest::newRow("spacing below single") << "lineSpacing" << QVariant(0.2) << d.textSize
                                          << Preferences::Pulpit::kMinLineSpacing << d.marginMm;
    QTest::newRow("margin negative")
        << "marginMm" << QVariant(-10) << d.textSize << d.lineSpacing << 0.0;
}

void TestSermonPrint::pulpit_badStoredValues_takeDefaultsOrBounds()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(double, textSize);
    QFETCH(double, lineSpacing);
    QFETCH(double, marginMm);

    QSettings settings = preferenceSettings();
    // Pulpit values are stored under the "Pulpit/" group, which is where Pulpit::load reads them.
    settings.setValue(QStringLiteral("Pulpit/") + key, stored);
    const Preferences::Pulpit loaded = Preferences::Pulpit::load(settings);
    QCOMPARE(loaded.textSize, textSize);
    QCOMPARE(loaded.lineSpacing, lineSpacing);
    QCOMPARE(loaded.marginMm, marginMm);
}

void TestSermonPrint::print_pageBreaks_numberedWithHeadingOnEveryPage()
{
    if (!havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printed PDF");
    QTemporaryDir dir;

    // Three parts, each starting a page of its own.
    QTextDocument manuscript;
    setManuscriptFont(&manuscript);
    // Two forced page breaks should give exactly three pages, one for each part.
    manuscript.setHtml(QStringLiteral("<p>Introduction words</p>"
                                      "<p style='page-break-before: always'>Body words</p>"
                                      "<p style='page-break-before: always'>Closing words</p>"));
    // The HTML is captured before printing, to prove printing works apart from the manuscript's
    // own formats.
    const QString before = manuscript.toHtml();

    const Printed printed = printToPdf(
        dir, QStringLiteral("parts.pdf"), manuscript,
        {QStringLiteral("God So Loved"), QStringLiteral("John 3:16")}, Preferences::Pulpit());
    QCOMPARE(printed.pages, 3);
    QCOMPARE(pdfPages(printed.path), 3);
    // The manuscript itself is untouched.
    QCOMPARE(manuscript.toHtml(), before);

    const QStringList parts = {QStringLiteral("Introduction"), QStringLiteral("Body"),
                               QStringLiteral("Closing")};
    // Each page must carry the running heading, title and passage joined by an em dash, plus "Page
    // n of 3" and its own part.
    for (int page = 1; page <= 3; ++page) {
        const QString text = pdfPage(printed.path, page);
        QVERIFY2(text.contains(QStringLiteral("God So Loved \u2014 John 3:16")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Page %1 of 3").arg(page)), qPrintable(text));
        QVERIFY2(text.contains(parts.at(page - 1) + QStringLiteral(" words")), qPrintable(text));
        // The heading first, the page number last.
        const QStringList lines =
            QString(text).remove(QLatin1Char('\f')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.first().contains(QStringLiteral("John 3:16")));
        QCOMPARE(lines.last().trimmed(), QStringLiteral("Page %1 of 3").arg(page));
    }
    // The title opens the sermon once, as a heading of its own above the text.
    const QString first = pdfPage(printed.path, 1);
    // Only page 1 shows the title on a line of its own, before the first part's text.
    QVERIFY(first.indexOf(QStringLiteral("\nGod So Loved\n")) < first.indexOf(parts.first()));
}

void TestSermonPrint::print_textSizeAndSpacing_changeThePages()
{
    if (!havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printed PDF");
    QTemporaryDir dir;
    QTextDocument manuscript;
    setManuscriptFont(&manuscript);
    manuscript.setHtml(longSermonHtml(30));
    const SermonPrint::Heading heading {QStringLiteral("Grace"), QStringLiteral("Eph 2:8")};

    // The three layouts differ from small in one setting each: large doubles the size, spaced
    // doubles the line spacing.
    Preferences::Pulpit small;
    small.textSize = 12;
    small.lineSpacing = 1.0;
    Preferences::Pulpit large = small;
    large.textSize = 24;
    Preferences::Pulpit spaced = small;
    spaced.lineSpacing = 2.0;

    const Printed printedSmall =
        printToPdf(dir, QStringLiteral("small.pdf"), manuscript, heading, small);
    const Printed printedLarge =
        printToPdf(dir, QStringLiteral("large.pdf"), manuscript, heading, large);
    const Printed printedSpaced =
        printToPdf(dir, QStringLiteral("spaced.pdf"), manuscript, heading, spaced);
    // At least two small pages keeps the ratio checks meaningful; each printed count must also
    // agree with pdfinfo.
    QVERIFY(printedSmall.pages >= 2);
    QCOMPARE(pdfPages(printedSmall.path), printedSmall.pages);
    QCOMPARE(pdfPages(printedLarge.path), printedLarge.pages);
    QCOMPARE(pdfPages(printedSpaced.path), printedSpaced.pages);
    // Twice the size takes about four times the paper; twice the spacing about twice.
    QVERIFY2(
        printedLarge.pages >= 3 * printedSmall.pages,
        qPrintable(QStringLiteral("%1 -> %2").arg(printedSmall.pages).arg(printedLarge.pages)));
    // Double spacing alone must land strictly between the small and large page counts.
    QVERIFY2(printedSpaced.pages > printedSmall.pages && printedSpaced.pages < printedLarge.pages,
             qPrintable(QString::number(printedSpaced.pages)));

    // Every paragraph is there, on the page where it was laid out, at the chosen size.
    const QString last = pdfPage(printedLarge.path, printedLarge.pages);
    // The last page's number must equal the total, for example "Page 11 of 11".
    QVERIFY2(last.contains(QStringLiteral("Page %1 of %1").arg(printedLarge.pages)),
             qPrintable(last));
    QVERIFY(runTool(QStringLiteral("pdftotext"), {printedLarge.path, QStringLiteral("-")})
                .contains(QStringLiteral("Paragraph12")));
    const double smallWord = wordHeight(printedSmall.path, QStringLiteral("Paragraph1"));
    const double largeWord = wordHeight(printedLarge.path, QStringLiteral("Paragraph1"));
    // The height of the same word must double between 12 and 24 pt, within a tolerance of 0.1 on
    // the ratio.
    QVERIFY2(smallWord > 0 && std::abs(largeWord / smallWord - 2.0) < 0.1,
             qPrintable(QStringLiteral("%1 / %2").arg(largeWord).arg(smallWord)));
    // 12 pt text is about 12 pt on paper (a word's box spans ascent and descent).
    QVERIFY2(smallWord > 11 && smallWord < 18, qPrintable(QString::number(smallWord)));
}

void TestSermonPrint::print_headingAndNumbersOff_leaveThemOut()
{
    if (!havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printed PDF");
    QTemporaryDir dir;
    QTextDocument manuscript;
    setManuscriptFont(&manuscript);
    manuscript.setHtml(longSermonHtml(12));
    // With heading and numbers both off, a page after the first must hold body text with no
    // passage line and no "Page " label.
    Preferences::Pulpit bare;
    bare.heading = false;
    bare.pageNumbers = false;
    const Printed printed = printToPdf(dir, QStringLiteral("bare.pdf"), manuscript,
                                       {QStringLiteral("Grace"), QStringLiteral("Eph 2:8")}, bare);
    QVERIFY(printed.pages >= 2);
    const QString second = pdfPage(printed.path, 2);
    QVERIFY2(!second.contains(QStringLiteral("Eph 2:8")), qPrintable(second));
    QVERIFY(!second.contains(QStringLiteral("Page ")));
    QVERIFY(second.contains(QStringLiteral("grace")));
}

void TestSermonPrint::exportToPdf_usesThePulpitLayout()
{
    if (!havePdfTools())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the exported PDF");
    QTemporaryDir dir;
    {
        // The size is stored before the builder is created, so the export reads 20 pt from the
        // settings rather than the editor's size.
        Preferences::Pulpit pulpit;
        pulpit.textSize = 20;
        QSettings settings = preferenceSettings();
        pulpit.save(settings);
    }

    SermonBuilder builder;
    builder.findChild<QLineEdit *>(QStringLiteral("sermonTitleEdit"))
        ->setText(QStringLiteral("Amazing Grace"));
    builder.findChild<QLineEdit *>(QStringLiteral("sermonPassageEdit"))
        ->setText(QStringLiteral("Ephesians 2:1-10"));
    builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->setHtml(longSermonHtml(12));

    const QString path = dir.filePath(QStringLiteral("Grace.pdf"));
    // The queued answer supplies the output path to the scripted dialog; the export then records
    // two dialogs, the second being the success message.
    Dialogs::queueAnswer(path);
    builder.exportToPdf();
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).text, QStringLiteral("Sermon exported to PDF!"));

    const int pages = pdfPages(path);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    const QString second = pdfPage(path, 2);
    QVERIFY2(second.contains(QStringLiteral("Amazing Grace \u2014 Ephesians 2:1-10")),
             qPrintable(second));
    // Headings and numbers stay on by default, so page 2 has both.
    QVERIFY(second.contains(QStringLiteral("Page 2 of %1").arg(pages)));
    // The stored text size, not the screen's 14 pt.
    const double height = wordHeight(path, QStringLiteral("Paragraph1"));
    // 20 pt text measures between 18 and 30, which excludes the 14 pt screen size.
    QVERIFY2(height > 18 && height < 30, qPrintable(QString::number(height)));
}

void TestSermonPrint::printAction_opensPreviewWithOptions()
{
    // Real dialogs are needed here, so the preview runs its own modal event loop.
    Dialogs::setScripted(false);
    {
        Preferences::Pulpit pulpit;
        pulpit.textSize = 18;
        pulpit.pageNumbers = false;
        QSettings settings = preferenceSettings();
        pulpit.save(settings);
    }
    SermonBuilder builder;
    builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->setHtml(longSermonHtml(12));
    auto *action = builder.findChild<QAction *>(QStringLiteral("printSermonAction"));
    QVERIFY(action);
    // The action must be bound to the platform's standard Print shortcut.
    QCOMPARE(action->shortcut(), QKeySequence(QKeySequence::Print));

    bool seen = false;
    int previewPages = 0;
    int redrawnPages = 0;
    double shownSize = 0;
    bool shownNumbers = true;
    // Looked for once the dialog runs its own event loop; closed from there.
    std::function<void()> inspect = [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview) {
            QTimer::singleShot(50, &builder, inspect);
            return;
        }
        seen = true;
        auto *pages = preview->findChild<QPrintPreviewWidget *>();
        auto *size = preview->findChild<QDoubleSpinBox *>(QStringLiteral("pulpitTextSize"));
        auto *numbers = preview->findChild<QCheckBox *>(QStringLiteral("pulpitPageNumbers"));
        // If a control is missing, closing the dialog at once lets the assertions below fail
        // instead of waiting for the guard.
        if (!pages || !size || !numbers) {
            preview->reject();
            return;
        }
        previewPages = pages->pageCount();
        shownSize = size->value();
        shownNumbers = numbers->isChecked();
        // A larger size in the box redraws the pages shortly after.
        size->setValue(36);
        // The count is read a second later, after the redraw, and then the dialog is rejected.
        QTimer::singleShot(1000, preview, [&, pages, preview] {
            redrawnPages = pages->pageCount();
            preview->reject();
        });
    };
    QTimer::singleShot(0, &builder, inspect);
    QTimer guard; // a dialog that never shows must not hang the suite
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(20000);
    // This returns only once the preview is closed, by inspect or by the guard.
    action->trigger();

    QVERIFY(seen);
    QCOMPARE(shownSize, 18.0);
    QVERIFY(!shownNumbers);
    QVERIFY2(previewPages >= 2 && redrawnPages > previewPages,
             qPrintable(QStringLiteral("%1 -> %2").arg(previewPages).arg(redrawnPages)));
    // The change made in the preview is kept for next time.
    QSettings settings = preferenceSettings();
    // The size chosen in the preview is stored even though the dialog was rejected rather than
    // printed.
    QCOMPARE(Preferences::Pulpit::load(settings).textSize, 36.0);
}

// The widget tests need an application object, and the generated moc output is included because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestSermonPrint)
#include "tst_sermonprint.moc"
