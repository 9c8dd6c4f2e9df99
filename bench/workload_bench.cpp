// Figures for the work a user waits on after start-up: showing the longest chapter with
// highlights, one keystroke in a chapter note with a large notes file, and saving and
// reopening a long sermon.
// Usage: workload_bench [folder with EnglishKJBible.xml] [rounds] [reader|notes|sermon]
// Files are written to a fresh folder under the current directory (a real disk, as the
// notes file lives next to the program), so run it from a scratch folder.
#include "benchstats.h"
#include "data/biblemanager.h"
#include "data/notemanager.h"
#include "views/biblereader.h"
#include "views/sermonbuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QWindow>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString kKjv = QStringLiteral("King James Version");
// One colour serves as the stored highlight and as the string counted in the page HTML, so both
// must stay the same.
const char kHighlight[] = "#ffd700";

// Takes the list by value, so sorting leaves the caller's list alone. The index is q times the
// count, rounded down and capped at the last element. For example, 20 timings with q 0.9 give
// index 18, the 19th smallest. An empty list gives 0.
double quantileOf(QList<double> values, double q)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[qMin(values.size() - 1, qsizetype(q * double(values.size())))];
}

void waitForExposed(QWidget *widget)
{
    QElapsedTimer timer;
    timer.start();
    // Polls in slices of up to 20 ms until the window is exposed, giving up after 5 seconds. It
    // returns either way, so a window that never shows is still measured.
    while ((!widget->windowHandle() || !widget->windowHandle()->isExposed())
           && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass after exposure, so events queued by the first show (resize, paint) are handled
    // before any timing starts.
    QCoreApplication::processEvents();
}

const Book *bookNumbered(const BibleTranslation &translation, int number)
{
    // Searches by the book's own number rather than its position in the list. The pointer points
    // into translation.books and is null when no book has that number.
    for (const Book &book : translation.books)
        if (book.number == number)
            return &book;
    return nullptr;
}

// ---- Psalm 119 with 50 highlights ----

bool benchReader(const BibleTranslation &kjv, int rounds)
{
    const Book *psalms = bookNumbered(kjv, 19);
    // Chapter 119 is read later by index 118, so a translation with fewer chapters is refused
    // here.
    if (!psalms || psalms->chapters.size() < 119) {
        std::fprintf(stderr, "no Psalms in the translation\n");
        return false;
    }
    // The reader asks the program's own notes store, which lives in the current folder.
    for (int k = 0; k < 50; ++k)
        NoteManager::instance()->saveNote(psalms->name, 119, 1 + 3 * k, QString(),
                                          QString::fromLatin1(kHighlight));

    // The 50 highlights saved just above land on verses 1, 4, 7 … 148 (1 + 3k for k 0 to 49).
    BibleReader reader;
    reader.resize(1280, 800);
    reader.show();
    waitForExposed(&reader);
    // The page is found by its object name, so renaming that widget makes this part fail rather
    // than measure nothing.
    auto *page = reader.findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
    if (!page) {
        std::fprintf(stderr, "reader page not found\n");
        return false;
    }

    QList<double> call, laidOut, painted;
    // Runs rounds + 1 passes; the first is dropped as a warm-up, so each list holds exactly rounds
    // timings.
    for (int i = 0; i <= rounds; ++i) {
        // Another chapter in between, so every round replaces a full page.
        reader.displayChapter(kjv.name, 19, 118, QString());
        // Laying out chapter 118 fully and flushing events here keeps its cost out of the timed
        // Psalm 119 load.
        page->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        reader.displayChapter(kjv.name, 19, 119, QString());
        // All three times come from the same running timer, so layoutMs includes callMs and
        // paintMs includes both.
        const double callMs = msSince(timer);
        // Forces the whole page to be laid out, not just the part on screen.
        page->document()->documentLayout()->documentSize();
        const double layoutMs = msSince(timer);
        QCoreApplication::processEvents();
        const double paintMs = msSince(timer);
        if (i == 0)
            continue; // warm-up
        call << callMs;
        laidOut << layoutMs;
        painted << paintMs;
    }
    const QString html = page->toHtml();
    // Counted case-insensitively, so the count does not depend on the letter case the HTML uses
    // for the colour.
    const qsizetype marked = html.count(QLatin1String(kHighlight), Qt::CaseInsensitive);
    const int verses = int(psalms->chapters.at(118).verses.size());
    std::printf("Reader: Psalm 119 (%d verses, %d highlights, %lld highlight marks on the page), "
                "%d rounds\n",
                verses, 50, static_cast<long long>(marked), rounds);
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms\n", "displayChapter returns", medianOf(call),
                quantileOf(call, 0.9));
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms\n", "+ whole page laid out",
                medianOf(laidOut), quantileOf(laidOut, 0.9));
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms\n", "+ next event-loop pass (paint)",
                medianOf(painted), quantileOf(painted, 0.9));
    std::printf("@figure reader_call_ms %.2f\n", medianOf(call));
    std::printf("@figure reader_layout_ms %.2f\n", medianOf(laidOut));
    std::printf("@figure reader_ms %.2f\n", medianOf(painted));
    std::printf("@figure reader_highlights %lld\n", static_cast<long long>(marked));
    // Passes only if the page carries at least one mark per stored highlight.
    return marked >= 50;
}

// ---- one chapter-note keystroke with 10,000 stored notes ----

QList<UserNote> makeNotes(const BibleTranslation &kjv, int count, int *chapterNotes)
{
    QList<UserNote> notes;
    // A fixed seed, so every run builds the same notes file.
    QRandomGenerator random(119);
    // Spread over the whole Bible: highlights, verse notes and some longer chapter notes.
    QList<const Verse *> verses;
    // Kept parallel to verses: entry n names the book and chapter of verse n.
    QList<QPair<const Book *, const Chapter *>> where;
    for (const Book &book : kjv.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses) {
                verses << &verse;
                where << qMakePair(&book, &chapter);
            }
    // Spreads the notes evenly over all verses. For example, 30,000 verses and 10,000 notes give a
    // step of 3, so note i sits on verse 3i.
    const double step = double(verses.size()) / count;
    *chapterNotes = 0;
    const Chapter *lastChapter = nullptr;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(i * step);
        const Book *book = where[at].first;
        const Chapter *chapter = where[at].second;
        UserNote note;
        note.book = book->name;
        note.chapter = chapter->number;
        // kind runs 0 to 9. A 0 or 1 makes a chapter note only on the first note in a new chapter;
        // otherwise it falls through to a highlight. Kinds 2 to 5 are highlights, and 6 to 9 are
        // verse notes.
        const int kind = int(random.bounded(10));
        if (chapter != lastChapter && kind < 2) {
            // A chapter note: a few sentences of the chapter's own text.
            note.verse = 0;
            // The chapter note holds up to the first six verses of the chapter, one per line.
            for (int v = 0; v < qMin(6, int(chapter->verses.size())); ++v)
                note.text += chapter->verses.at(v).text + QLatin1Char('\n');
            ++*chapterNotes;
        } else if (kind < 6) {
            note.verse = verses[at]->number;
            note.color = QString::fromLatin1(kHighlight);
        } else {
            note.verse = verses[at]->number;
            note.text = QStringLiteral("Compare: ") + verses[at]->text;
        }
        // Updated on every note, so a chapter gets at most one chapter note, and only from its
        // first note.
        lastChapter = chapter;
        notes << note;
    }
    return notes;
}

// Written the way the store writes it, so loading it is the store's own work.
bool writeNotesFile(const QString &path, const QList<UserNote> &notes)
{
    // QSaveFile writes to a temporary file; nothing replaces path until commit() succeeds.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("notes"));
    for (const UserNote &note : std::as_const(notes)) {
        xml.writeStartElement(QStringLiteral("note"));
        xml.writeAttribute(QStringLiteral("book"), note.book);
        xml.writeAttribute(QStringLiteral("chapter"), QString::number(note.chapter));
        xml.writeAttribute(QStringLiteral("verse"), QString::number(note.verse));
        xml.writeAttribute(QStringLiteral("color"), note.color);
        // The note text is written as the element's character content, while its place and colour
        // are written as attributes.
        xml.writeCharacters(note.text);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return file.commit();
}

bool benchNotes(const BibleTranslation &kjv, const QString &folder, int keystrokes)
{
    const QString path = folder + QStringLiteral("/user_notes.xml");
    int chapterNotes = 0;
    const QList<UserNote> generated = makeNotes(kjv, 10000, &chapterNotes);
    if (!writeNotesFile(path, generated)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    QElapsedTimer loadTimer;
    loadTimer.start();
    // Constructing the store reads the whole file, so this time is the load of all 10,000 notes.
    NoteManager store(path);
    const double loadMs = msSince(loadTimer);

    // Typing a chapter note in Romans 8, one character at a time, as the reader saves it.
    const Book *romans = bookNumbered(kjv, 45);
    // Falls back to the name Romans when the translation has no book numbered 45.
    const QString book = romans ? romans->name : QStringLiteral("Romans");
    const QString typed = QStringLiteral(
        "There is therefore now no condemnation: the chapter moves from the law of sin and "
        "death to the law of the Spirit of life, and ends in the love of God which is in "
        "Christ Jesus our Lord. Note the groaning of creation and the intercession. ");
    QList<double> times;
    QString text;
    for (int i = 0; i < keystrokes; ++i) {
        // Each keystroke appends the next character, wrapping around the sample text. The note
        // grows by one character per save, just as typing would make it.
        text += typed.at(i % typed.size());
        QElapsedTimer timer;
        timer.start();
        // Verse 0 marks a chapter note, the same convention makeNotes uses.
        store.saveNote(book, 8, 0, text, QString());
        times << msSince(timer);
    }
    const bool kept = store.getNote(book, 8, 0) == text;
    // A second store read from the same path shows whether the last save reached the file, not
    // just memory.
    NoteManager reread(path);
    const bool reloaded = reread.getNote(book, 8, 0) == text;
    const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("Notes store: 10,000 stored notes (%d chapter notes), file %.2f MB, loaded in "
                "%.1f ms\n",
                chapterNotes, fileMb, loadMs);
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms  max %8.2f ms (%d keystrokes)\n",
                "saveNote, one keystroke (file rewritten)", medianOf(times), quantileOf(times, 0.9),
                *std::max_element(times.cbegin(), times.cend()), keystrokes);
    std::printf("  note kept in memory: %s, read back from the file: %s\n", kept ? "yes" : "NO",
                reloaded ? "yes" : "NO");
    // The least any rewrite can cost: the same bytes written, synced and renamed.
    QFile written(path);
    // If the file cannot be read, an empty array is written, and the floor then measures only
    // open, sync and rename.
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    QList<double> floor;
    // At most 100 floor writes, however many keystrokes were timed.
    for (int i = 0; i < qMin(keystrokes, 100); ++i) {
        QElapsedTimer timer;
        timer.start();
        QSaveFile out(folder + QStringLiteral("/floor.xml"));
        // Committed only when every byte was written; otherwise the uncommitted QSaveFile discards
        // its temporary file when it goes out of scope.
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
        floor << msSince(timer);
    }
    std::printf("  %-52s median %8.2f ms\n", "floor: write the same bytes, sync, rename",
                medianOf(floor));
    std::printf("@figure notes_floor_ms %.2f\n", medianOf(floor));
    std::printf("@figure notes_keystroke_ms %.2f\n", medianOf(times));
    std::printf("@figure notes_keystroke_p90_ms %.2f\n", quantileOf(times, 0.9));
    std::printf("@figure notes_file_mb %.2f\n", fileMb);
    return kept && reloaded;
}

// ---- sermon save and reopen, 20 pages ----

// Pages as printed: A4 with the printer's margins and a 12-point body text.
int printedPages(const QString &html)
{
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(12);
    document.setDefaultFont(font);
    document.setHtml(html);
    // The writer is used only for its page geometry and resolution; the document is never painted
    // to it.
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // Layout then measures text at the writer's resolution rather than the screen's, so page
    // breaks match print.
    document.documentLayout()->setPaintDevice(&writer);
    // The page size is the printable area in device pixels, after the 20 mm margins are taken off
    // A4.
    document.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    return document.pageCount();
}

QString sermonSection(const BibleTranslation &kjv, int index)
{
    // Multiplying by 7 spreads consecutive sections over different books; the modulo keeps any
    // index in range.
    const Book &book = kjv.books.at((index * 7) % kjv.books.size());
    const Chapter &chapter = book.chapters.at(index % book.chapters.size());
    // Wraps around short chapters, so verse(7) is valid even in a chapter of fewer than eight
    // verses.
    auto verse = [&](int n) {
        return chapter.verses.at(n % chapter.verses.size()).text;
    };
    QString html;
    html += QStringLiteral("<h2>%1. %2 %3</h2>").arg(index + 1).arg(book.name).arg(chapter.number);
    html += QStringLiteral("<p><i>&ldquo;%1&rdquo;</i> (%2 %3:1)</p>")
                .arg(verse(0).toHtmlEscaped(), book.name)
                .arg(chapter.number);
    // Three paragraphs of four verses each, the second verse in bold, so the text mixes character
    // formats.
    for (int p = 0; p < 3; ++p)
        html += QStringLiteral("<p>%1 <b>%2</b> %3 %4</p>")
                    .arg(verse(p + 1).toHtmlEscaped(), verse(p + 2).toHtmlEscaped(),
                         verse(p + 3).toHtmlEscaped(), verse(p + 4).toHtmlEscaped());
    html += QStringLiteral("<ul><li>%1</li><li>%2</li><li>%3</li></ul>")
                .arg(verse(5).toHtmlEscaped(), verse(6).toHtmlEscaped(), verse(7).toHtmlEscaped());
    return html;
}

bool benchSermon(const BibleTranslation &kjv, const QString &folder, int rounds)
{
    // Sections until the printed manuscript fills 20 pages.
    QString html;
    int sections = 0;
    // Re-measures the whole manuscript after each section; the 400-section cap ends the loop if 20
    // pages are never reached.
    while (printedPages(html) < 20 && sections < 400)
        html += sermonSection(kjv, sections++);
    const int pages = printedPages(html);

    SermonBuilder writer;
    writer.resize(1280, 800);
    writer.show();
    waitForExposed(&writer);
    writer.insertText(html);
    auto *editor = writer.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
    // The plain text read back from the editor is the reference that each reopened copy must match
    // exactly.
    const QString plain = editor ? editor->toPlainText() : QString();
    const qsizetype words =
        plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();

    // A second builder, so opening the file fills a separate document rather than the one that was
    // saved.
    SermonBuilder reader;
    reader.resize(1280, 800);
    reader.show();
    waitForExposed(&reader);
    auto *readerEditor = reader.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));

    const QString path = folder + QStringLiteral("/Sermon on the Psalms.odt");
    QList<double> saves, opens;
    bool allOk = true;
    for (int i = 0; i <= rounds; ++i) {
        // Cleared before each round, so a match can come only from that round's load.
        if (readerEditor)
            readerEditor->clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const bool saved = writer.saveToFile(path);
        const double saveMs = msSince(timer);
        // Restarted, so openMs covers only the load, not the save before it.
        timer.start();
        reader.loadSermon(path);
        const double openMs = msSince(timer);
        const bool same = readerEditor && readerEditor->toPlainText() == plain;
        // The warm-up round still counts toward the check, though its timings are dropped.
        allOk = allOk && saved && same;
        if (i == 0)
            continue;
        saves << saveMs;
        opens << openMs;
    }
    const double fileKb = double(QFileInfo(path).size()) / 1024.0;
    std::printf("Sermon: %d printed pages (A4, 12 pt), %lld words, %d sections; .odt file "
                "%.0f KB, %d rounds\n",
                pages, static_cast<long long>(words), sections, fileKb, rounds);
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms\n", "saveToFile (ODF, zip, replace)",
                medianOf(saves), quantileOf(saves, 0.9));
    std::printf("  %-52s median %8.2f ms  p90 %8.2f ms\n", "loadSermon into another builder",
                medianOf(opens), quantileOf(opens, 0.9));
    std::printf("  reopened manuscript identical to the saved one: %s\n", allOk ? "yes" : "NO");
    std::printf("@figure sermon_save_ms %.2f\n", medianOf(saves));
    std::printf("@figure sermon_open_ms %.2f\n", medianOf(opens));
    std::printf("@figure sermon_pages %d\n", pages);
    return allOk;
}

} // namespace

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless the caller chose one, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Turns off the Qt platform plugin logging categories.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // Recent-files lists and other settings go to a test location, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Fusion is built into Qt on every platform, so widget metrics and layout do not vary with the
    // native style.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Debug messages are dropped, and every other message goes to stderr, keeping stdout to the
    // report and the @figure lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    const QStringList args = app.arguments();
    const QString bibles = args.size() > 1
        ? args.at(1)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/bibles");
    // At least 3 rounds, 21 by default.
    const int rounds = args.size() > 2 ? qMax(3, args.at(2).toInt()) : 21;

    // The scratch folder and everything written in it are removed when work is destroyed at the
    // end of main. Making it current puts the notes store's own file, used by benchReader, there
    // too.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/workload-XXXXXX"));
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "no scratch folder under %s\n", qPrintable(QDir::currentPath()));
        return 1;
    }
    // The program's shared instance, the same store the reader widget reads chapters from.
    BibleManager *store = BibleManager::instance();
    store->scanTranslations(bibles);
    const BibleTranslation *kjv = store->getTranslation(kKjv);
    if (!kjv || kjv->books.isEmpty()) {
        std::fprintf(stderr, "no %s in %s\n", qPrintable(kKjv), qPrintable(bibles));
        return 1;
    }
    std::printf("Workload benchmark (%s build, Qt %s, %d cores, platform %s)\n",
                VERANTIS_BENCH_BUILD_TYPE, qVersion(), QThread::idealThreadCount(),
                qPrintable(QGuiApplication::platformName()));

    // Relative to the scratch folder just made current, so work.filePath below names these
    // folders.
    QDir().mkpath(QStringLiteral("notes"));
    QDir().mkpath(QStringLiteral("sermons"));
    // One part alone is handy under a profiler.
    const QString only = args.value(3);
    // With no third argument every part runs; otherwise only the part whose name matches.
    const auto wanted = [&only](const char *part) {
        return only.isEmpty() || only == QLatin1String(part);
    };
    bool ok = true;
    if (wanted("reader"))
        ok = benchReader(*kjv, rounds) && ok;
    if (wanted("notes"))
        ok = benchNotes(*kjv, work.filePath(QStringLiteral("notes")), 10 * rounds) && ok;
    if (wanted("sermon"))
        ok = benchSermon(*kjv, work.filePath(QStringLiteral("sermons")), qMax(3, rounds / 2)) && ok;
    // Exit status 2 means a check failed, set apart from 1, which means the setup failed.
    return ok ? 0 : 2;
}
