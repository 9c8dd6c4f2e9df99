// Content from outside (Bible and dictionary files, notes, books, AI replies) may name any
// file, device, pipe or web address in its markup. Every view that shows such content is
// built and drawn here with each kind of name, and none of them may be read.
#include "ai/chatrequest.h"
#include "ai/serverlaunch.h"
#include "app/helpwindow.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "support/fakechatserver.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/documentreader.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using TestUtil::writeFile;

namespace {

// What the content names, in the order of the fixture chapters 1 to 4.
const QStringList kTargets = {QStringLiteral("device"), QStringLiteral("fifo"),
                              QStringLiteral("secret"), QStringLiteral("network")};

// Every way rich text can ask for a resource: images (also invisible ones), backgrounds,
// style sheets.
QString hostileMarkup(const QString &name)
{
    return QStringLiteral("<img src=\"%1\"/><img src=\"%1\" width=\"0\" height=\"0\"/>"
                          "<span style=\"background-image: url(%1)\">shade</span>"
                          "<table background=\"%1\"><tr><td>cell</td></tr></table>"
                          "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>")
        .arg(name);
}

// A word that only the content for one target holds, to prove it was really shown.
int chapterOf(const QString &target)
{
    return int(kTargets.indexOf(target)) + 1;
}

// A verse whose text is written like markup: every view must show it as these characters.
const QString kVerseMarkup =
    QStringLiteral("Written <img src=\"../secret.txt\"> <b>bold</b> &amp; kept");

// The text a reader sees in rich text.
QString renderedText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Plain letters and a digit: a PDF font would join "fi" into one ligature character.
QString markerOf(const QString &target)
{
    return QStringLiteral("Marker%1").arg(chapterOf(target));
}

// Hover needs a real move: Qt drops a move to where the pointer already is.
void hover(QWidget *viewport, const QPoint &point)
{
    QTest::mouseMove(viewport, QPoint(1, 1));
    QTest::mouseMove(viewport, point);
}

QString referenceOf(const QString &target)
{
    return QStringLiteral("Genesis %1:1").arg(chapterOf(target));
}

// Reading /dev/zero would grow one buffer until memory runs out; on a shared machine that
// must end this process, not the others. The sanitizers reserve huge address ranges and
// cannot run under such a cap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void capAddressSpace()
{
    if (kAddressSanitizer)
        return;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE)) + (rlim_t(3) << 30);
    const rlimit cap {limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

// Notices when anything opens the watched FIFO or file. A reader of the FIFO is handed a
// writer at once, so it gets an end of file instead of hanging the test; the file is
// watched through inotify, which sees every open whatever the mount options.
class OpenWatch
{
public:
    OpenWatch(const QString &fifo, const QString &file) : m_fifo(QFile::encodeName(fifo))
    {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0)
            inotify_add_watch(m_inotify, QFile::encodeName(file).constData(), IN_OPEN | IN_ACCESS);
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Only possible while someone holds the reading end.
                    m_fifoOpened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~OpenWatch()
    {
        m_stop = true;
        m_thread.join();
        if (m_inotify >= 0)
            ::close(m_inotify);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool valid() const { return m_inotify >= 0; }
    bool fifoOpened() const { return m_fifoOpened; }
    bool fileOpened()
    {
        alignas(inotify_event) char buffer[4096];
        bool seen = false;
        while (::read(m_inotify, buffer, sizeof buffer) > 0)
            seen = true;
        return seen;
    }

private:
    QByteArray m_fifo;
    int m_inotify = -1;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_fifoOpened {false};
    std::thread m_thread;
};

QWidget *toolTipWidget()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return window;
    }
    return nullptr;
}

// The middle of the first character of a visible text, in viewport coordinates.
QPoint pointOf(QTextEdit *view, const QString &text)
{
    QTextCursor cursor = view->document()->find(text);
    if (cursor.isNull())
        return QPoint(-1, -1);
    cursor.setPosition(cursor.selectionStart() + 1);
    return view->cursorRect(cursor).center();
}

QByteArray xhtml(const QString &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
        + body.toUtf8() + "</body></html>\n";
}

// An EPUB whose one chapter holds body.
bool makeEpub(const QString &path, const QString &body)
{
    return TestUtil::zipEpub(
        path,
        {{"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"2.0\"><manifest>"
          "<item id=\"c1\" href=\"chap1.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "</manifest><spine><itemref idref=\"c1\"/></spine></package>"},
         {"OEBPS/chap1.xhtml", xhtml(body)}});
}

bool makePdf(const QString &path, const QString &text)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QTextDocument document;
    document.setPlainText(text);
    document.print(&printer);
    return QFileInfo(path).size() > 0;
}

// Looks at the modal box that the next Dialogs call shows, then answers it with Yes or OK.
void answerNextBox(const std::function<void(QMessageBox *)> &look)
{
    QTimer::singleShot(0, [look] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(look);
            return;
        }
        box->grab();
        look(box);
        QAbstractButton *button = box->button(QMessageBox::Yes);
        box->button(button ? QMessageBox::Yes : QMessageBox::Ok)->click();
    });
}

} // namespace

class TestOutsideContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void view_neverReadsWhatContentNames_data();
    void view_neverReadsWhatContentNames();
    void helpWindow_showsOnlyItsCompiledInPage();
    void verseMarkup_showsAsTextInEveryView_data();
    void verseMarkup_showsAsTextInEveryView();

    void messageBox_showsTextAsPlainText_data();
    void messageBox_showsTextAsPlainText();
    void aboutBox_staysRichText();
    void label_showsOutsideTextAsPlainText_data();
    void label_showsOutsideTextAsPlainText();

private:
    // Builds the view for source around the content of target, shows and draws it, and
    // returns the text a user would read there.
    QString showSource(const QString &source, const QString &target);

    QTemporaryDir m_root;
    QString m_fifo;
    QString m_secret;
    QTcpServer m_web;
    FakeChatServer m_chat;
    QMap<QString, QString> m_names; // target -> what the content names
    std::unique_ptr<QTemporaryDir> m_programRoot;
    std::vector<std::unique_ptr<QWidget>> m_shown;
};

void TestOutsideContent::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    capAddressSpace();
    QVERIFY(m_root.isValid());
    QVERIFY(m_web.listen(QHostAddress::LocalHost));
    QVERIFY(m_chat.listen());

    // The secret sits next to the working folder, so "../secret.txt" names it.
    const QString home = m_root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir::setCurrent(home));
    NotesFolder::use(home);
    m_secret = m_root.filePath(QStringLiteral("secret.txt"));
    QVERIFY(writeFile(m_secret, "PRIVATE KEY BYTES\n"));
    m_fifo = m_root.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);

    m_names.insert(QStringLiteral("device"), QStringLiteral("/dev/zero"));
    m_names.insert(QStringLiteral("fifo"), m_fifo);
    m_names.insert(QStringLiteral("secret"), QStringLiteral("../secret.txt"));
    m_names.insert(QStringLiteral("network"),
                   QStringLiteral("http://127.0.0.1:%1/secret.png").arg(m_web.serverPort()));

    // Two translations with the same text; chapter n of Genesis names target n in verse 1,
    // and verse 2 links to verse 1 so its preview can be asked for.
    QString chapters;
    for (const QString &target : kTargets) {
        const QString first = markerOf(target) + QLatin1Char(' ') + hostileMarkup(m_names[target]);
        const QString second =
            QStringLiteral("See <a href='%1'>%1</a> again.").arg(referenceOf(target));
        chapters += QStringLiteral("<chapter number=\"%1\"><verse number=\"1\">%2</verse>"
                                   "<verse number=\"2\">%3</verse></chapter>")
                        .arg(chapterOf(target))
                        .arg(first.toHtmlEscaped(), second.toHtmlEscaped());
    }
    // Chapter 5: a verse written like markup, and its title too.
    chapters += QStringLiteral("<chapter number=\"5\"><title>%1</title><verse number=\"1\">%1"
                               "</verse></chapter>")
                    .arg(kVerseMarkup.toHtmlEscaped());
    const QByteArray bible =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible><book number=\"1\">" + chapters.toUtf8()
        + "</book></bible>\n";
    const QString bibles = m_root.filePath(QStringLiteral("bibles"));
    QVERIFY(writeFile(bibles + "/EnglishESVBible.xml", bible));
    QVERIFY(writeFile(bibles + "/EnglishKJBible.xml", bible));
    BibleManager::instance()->scanTranslations(bibles);
    QVERIFY(BibleManager::instance()->getTranslation(QStringLiteral("ESV")));
    QVERIFY(BibleManager::instance()->getTranslation(QStringLiteral("King James Version")));

    // One dictionary entry per target, citing that target's verse.
    QString items;
    for (const QString &target : kTargets) {
        const QString description = markerOf(target) + QLatin1Char(' ')
            + hostileMarkup(m_names[target]) + QStringLiteral(" Compare ") + referenceOf(target)
            + QLatin1Char('.');
        items += QStringLiteral("<item><title>Term%1</title><description>%2</description></item>")
                     .arg(target, description.toHtmlEscaped());
    }
    items += QStringLiteral(
        "<item><title>TermVerse</title><description>Compare Genesis 5:1.</description></item>");
    const QString dict = m_root.filePath(QStringLiteral("dict"));
    QVERIFY(writeFile(dict + "/EASTON.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>" + items.toUtf8()
                          + "</dictionary>\n"));
    DictionaryManager::instance()->scanDictionaries(dict);

    // The notes store settles in the working folder on first use: a chapter note naming the
    // target, and a highlight colour that tries to break out of its attribute.
    QString notes;
    for (const QString &target : kTargets) {
        const QString colour = QStringLiteral("red'><img src='%1").arg(m_names[target]);
        notes +=
            QStringLiteral("<note book=\"Genesis\" chapter=\"%1\" verse=\"0\" color=\"\">%2</note>"
                           "<note book=\"Genesis\" chapter=\"%1\" verse=\"2\" color=\"%3\"></note>")
                .arg(QString::number(chapterOf(target)),
                     (markerOf(target) + QLatin1Char(' ') + hostileMarkup(m_names[target]))
                         .toHtmlEscaped(),
                     colour.toHtmlEscaped());
    }
    QVERIFY(writeFile(home + "/user_notes.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>" + notes.toUtf8()
                          + "</notes>\n"));
    QVERIFY(NoteManager::instance()
                ->getNote(QStringLiteral("Genesis"), 1, 0)
                .startsWith(markerOf(QStringLiteral("device"))));

    // Books: an EPUB chapter and the text of a PDF per target.
    for (const QString &target : kTargets) {
        const QString content =
            markerOf(target) + QLatin1Char(' ') + hostileMarkup(m_names[target]);
        QVERIFY(
            makeEpub(m_root.filePath(target + ".epub"), QStringLiteral("<p>%1</p>").arg(content)));
        QVERIFY(makePdf(m_root.filePath(target + ".pdf"), content));
    }
    // The tools come from the system, never from a folder next to the test.
    DocumentReader::setUtilsFolder(m_root.filePath(QStringLiteral("no-utils")));

    ChatRequest::setTestBaseUrl(m_chat.baseUrl());
}

void TestOutsideContent::init()
{
    // A program folder without any AI folder, so no test reaches a real model server.
    m_programRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_programRoot->filePath(QStringLiteral("app"))));
    ServerLaunch::setTestProgramDir(m_programRoot->filePath(QStringLiteral("app")));
    Dialogs::setScripted(true);
}

void TestOutsideContent::cleanup()
{
    QToolTip::hideText();
    m_shown.clear();
    Dialogs::setScripted(false);
}

void TestOutsideContent::view_neverReadsWhatContentNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    const QStringList sources = {
        QStringLiteral("reader page"),      QStringLiteral("reader preview"),
        QStringLiteral("highlight colour"), QStringLiteral("parallel reader"),
        QStringLiteral("dictionary"),       QStringLiteral("dictionary preview"),
        QStringLiteral("search preview"),   QStringLiteral("chapter notes"),
        QStringLiteral("epub chapter"),     QStringLiteral("pdf text"),
        QStringLiteral("ai transcript"),    QStringLiteral("ai preview"),
        QStringLiteral("sermon html"),
    };
    for (const QString &source : sources) {
        for (const QString &target : kTargets) {
            QTest::addRow("%s, %s", qPrintable(source), qPrintable(target)) << source << target;
        }
    }
}

void TestOutsideContent::view_neverReadsWhatContentNames()
{
    QFETCH(QString, source);
    QFETCH(QString, target);

    OpenWatch watch(m_fifo, m_secret);
    QVERIFY(watch.valid());

    const QString shown = showSource(source, target);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(shown.contains(markerOf(target)), qPrintable(shown));

    QVERIFY2(!watch.fifoOpened(), "the FIFO was opened");
    QVERIFY2(!watch.fileOpened(), "the secret file was opened");
    m_web.waitForNewConnection(0);
    QVERIFY2(!m_web.hasPendingConnections(), "the web address was asked for");
}

QString TestOutsideContent::showSource(const QString &source, const QString &target)
{
    const int chapter = chapterOf(target);
    const QString marker = markerOf(target);
    auto keep = [this](QWidget *widget) {
        m_shown.emplace_back(widget);
        widget->resize(900, 700);
        widget->show();
        return QTest::qWaitForWindowExposed(widget);
    };
    auto toolTipText = []() -> QString {
        QWidget *tip = toolTipWidget();
        if (!tip)
            return QString();
        tip->grab();
        return QToolTip::text();
    };

    if (source == QLatin1String("reader page") || source == QLatin1String("reader preview")
        || source == QLatin1String("highlight colour")
        || source == QLatin1String("chapter notes")) {
        auto *reader = new BibleReader;
        if (!keep(reader))
            return QString();
        reader->displayChapter(QStringLiteral("ESV"), 1, chapter, QString());
        auto *page = reader->findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
        if (source == QLatin1String("chapter notes")) {
            reader->toggleAnnotations(true);
            auto *editor = reader->findChild<QTextEdit *>(QStringLiteral("notesEditor"));
            reader->grab();
            // The note is the user's own text, shown as written.
            return editor->isVisible() && editor->toPlainText().contains(QLatin1String("<img"))
                ? editor->toPlainText()
                : QString();
        }
        if (source == QLatin1String("reader preview")) {
            // Verse text is text: the link verse 2 writes is no link on the page, so the
            // pointer over it finds nothing to preview, and the page is what is read.
            const QString reference = referenceOf(target);
            const QPoint point = pointOf(page, reference);
            QCursor::setPos(page->viewport()->mapToGlobal(point));
            reader->onHovered(QUrl(reference));
            if (QTest::qWaitFor([] { return QToolTip::isVisible(); }, 200))
                return QString();
            reader->grab();
            return page->toPlainText();
        }
        reader->grab();
        return page->toPlainText();
    }

    if (source == QLatin1String("parallel reader")) {
        auto *parallel =
            new ParallelReader(QStringLiteral("ESV"), QStringLiteral("King James Version"));
        if (!keep(parallel))
            return QString();
        parallel->displayChapter(1, chapter);
        parallel->grab();
        return parallel->currentText();
    }

    if (source == QLatin1String("dictionary") || source == QLatin1String("dictionary preview")) {
        auto *panel = new DictionaryPanel;
        if (!keep(panel))
            return QString();
        panel->lookup(QStringLiteral("Term") + target);
        auto *view = panel->findChild<QTextBrowser *>(QStringLiteral("definitionView"));
        panel->grab();
        if (source == QLatin1String("dictionary"))
            return view->toPlainText();
        hover(view->viewport(), pointOf(view, referenceOf(target)));
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
            return QString();
        return toolTipText();
    }

    if (source == QLatin1String("search preview")) {
        auto *tab = new SearchTab;
        if (!keep(tab))
            return QString();
        tab->setTranslation(QStringLiteral("English Standard Version"));
        tab->setQuery(marker);
        auto *list = tab->findChild<QListWidget *>(QStringLiteral("searchResults"));
        if (list->count() != 1)
            return QString();
        hover(list->viewport(), list->visualItemRect(list->item(0)).center());
        QLabel *preview = nullptr;
        const bool appeared = QTest::qWaitFor([&preview] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String("searchPreview") && window->isVisible())
                    preview = qobject_cast<QLabel *>(window);
            }
            return preview != nullptr;
        });
        if (!appeared)
            return QString();
        preview->grab();
        return preview->text();
    }

    if (source == QLatin1String("epub chapter") || source == QLatin1String("pdf text")) {
        const QString suffix =
            source == QLatin1String("pdf text") ? QStringLiteral(".pdf") : QStringLiteral(".epub");
        auto *reader = new DocumentReader(m_root.filePath(target + suffix));
        if (!keep(reader))
            return QString();
        auto *browser = reader->findChild<QTextBrowser *>(QStringLiteral("documentBrowser"));
        if (!QTest::qWaitFor([browser, &marker] { return browser->toPlainText().contains(marker); },
                             20000))
            return browser->toPlainText();
        reader->grab();
        return browser->toPlainText();
    }

    if (source == QLatin1String("ai transcript") || source == QLatin1String("ai preview")) {
        auto *ai = new AiHelper;
        if (!keep(ai))
            return QString();
        ai->setApiKey(QStringLiteral("gsk_test"));
        ai->setAiMode(1);
        m_chat.setAnswer(marker + QLatin1Char(' ') + hostileMarkup(m_names[target])
                         + QStringLiteral(" Read ") + referenceOf(target)
                         + QStringLiteral(" today."));
        ai->findChild<QTextEdit *>(QStringLiteral("aiInput"))->setPlainText(QStringLiteral("Why?"));
        ai->findChild<QPushButton *>(QStringLiteral("aiSendButton"))->click();
        auto *display = ai->findChild<QTextBrowser *>(QStringLiteral("aiChatDisplay"));
        if (!QTest::qWaitFor(
                [display] { return display->toPlainText().contains(QLatin1String("today.")); },
                20000))
            return display->toPlainText();
        ai->grab();
        if (source == QLatin1String("ai transcript"))
            return display->toPlainText();
        hover(display->viewport(), pointOf(display, referenceOf(target)));
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
            return QString();
        return toolTipText();
    }

    if (source == QLatin1String("sermon html")) {
        const QString path = m_root.filePath(target + QStringLiteral("-sermon.html"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write((QStringLiteral("<p>") + marker + hostileMarkup(m_names[target])
                    + QStringLiteral("</p>"))
                       .toUtf8());
        file.close();
        auto *builder = new SermonBuilder;
        if (!keep(builder))
            return QString();
        builder->loadSermon(path);
        builder->grab();
        auto *editor = builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
        return editor ? editor->toPlainText() : QString();
    }

    qWarning() << "no such source" << source;
    return QString();
}

void TestOutsideContent::verseMarkup_showsAsTextInEveryView_data()
{
    QTest::addColumn<QString>("view");
    for (const char *view :
         {"chapter page", "verse preview", "chapter quotation", "bracket quotation",
          "parallel reader", "search row", "search preview"})
        QTest::newRow(view) << QString::fromLatin1(view);
}

// Verse text is text: what a translation file writes like markup (an image naming a file,
// bold, an entity) reaches every view as the characters written, never as markup, so no
// view can be made to read a file even if it showed rich text.
void TestOutsideContent::verseMarkup_showsAsTextInEveryView()
{
    QFETCH(QString, view);
    OpenWatch watch(m_fifo, m_secret);
    QVERIFY(watch.valid());
    auto keep = [this](QWidget *widget) {
        m_shown.emplace_back(widget);
        widget->resize(900, 700);
        widget->show();
        return QTest::qWaitForWindowExposed(widget);
    };
    const QString reference = QStringLiteral("Genesis 5:1");

    QString shown;
    if (view == QLatin1String("chapter page") || view == QLatin1String("chapter quotation")) {
        auto *reader = new BibleReader;
        QVERIFY(keep(reader));
        reader->displayChapter(QStringLiteral("ESV"), 1, 5, QString());
        auto *page = reader->findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
        reader->grab();
        if (view == QLatin1String("chapter page")) {
            shown = page->toPlainText();
            // The title above the verse too.
            QCOMPARE(shown.count(kVerseMarkup), 2);
        } else {
            QSignalSpy quoted(reader, &BibleReader::verseSelected);
            Dialogs::queueAnswer(QStringLiteral("Copy to Sermon Builder"));
            emit page->customContextMenuRequested(pointOf(page, QStringLiteral("bold")));
            QCOMPARE(quoted.size(), 1);
            shown = renderedText(quoted.at(0).at(0).toString());
        }
    } else if (view == QLatin1String("verse preview")) {
        // The hover card of a reference, here one in a dictionary entry.
        auto *panel = new DictionaryPanel;
        QVERIFY(keep(panel));
        panel->lookup(QStringLiteral("TermVerse"));
        auto *definition = panel->findChild<QTextBrowser *>(QStringLiteral("definitionView"));
        panel->grab();
        hover(definition->viewport(), pointOf(definition, reference));
        QVERIFY(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
        shown = renderedText(QToolTip::text());
    } else if (view == QLatin1String("bracket quotation")) {
        auto *builder = new SermonBuilder;
        QVERIFY(keep(builder));
        builder->setQuotationTranslation(QStringLiteral("English Standard Version"));
        auto *editor = builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
        QTest::keyClicks(editor, QLatin1Char('[') + reference + QLatin1Char(']'));
        builder->grab();
        shown = editor->toPlainText();
    } else if (view == QLatin1String("parallel reader")) {
        auto *parallel =
            new ParallelReader(QStringLiteral("ESV"), QStringLiteral("King James Version"));
        QVERIFY(keep(parallel));
        parallel->displayChapter(1, 5);
        parallel->grab();
        shown = parallel->currentText();
    } else {
        auto *tab = new SearchTab;
        QVERIFY(keep(tab));
        tab->setTranslation(QStringLiteral("English Standard Version"));
        tab->setQuery(QStringLiteral("bold</b> &amp;"));
        auto *list = tab->findChild<QListWidget *>(QStringLiteral("searchResults"));
        QCOMPARE(list->count(), 1);
        if (view == QLatin1String("search row")) {
            shown = list->item(0)->text();
        } else {
            hover(list->viewport(), list->visualItemRect(list->item(0)).center());
            QLabel *preview = nullptr;
            QVERIFY(QTest::qWaitFor([&preview] {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (window->objectName() == QLatin1String("searchPreview")
                        && window->isVisible())
                        preview = qobject_cast<QLabel *>(window);
                }
                return preview != nullptr;
            }));
            preview->grab();
            shown = preview->textFormat() == Qt::PlainText ? preview->text()
                                                           : renderedText(preview->text());
        }
    }
    QVERIFY2(shown.contains(kVerseMarkup), qPrintable(shown));
    QVERIFY2(!watch.fileOpened(), "the file the verse names was opened");
}

void TestOutsideContent::helpWindow_showsOnlyItsCompiledInPage()
{
    OpenWatch watch(m_fifo, m_secret);
    QVERIFY(watch.valid());
    HelpWindow help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    auto *browser = help.findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
    QVERIFY(browser);
    help.grab();

    // The page is ours, from the resources; a relative name in it resolves among them too.
    QCOMPARE(browser->source().scheme(), QStringLiteral("qrc"));
    QVERIFY(!browser->toPlainText().isEmpty());
    QCOMPARE(
        browser->document()->baseUrl().resolved(QUrl(QStringLiteral("../secret.txt"))).scheme(),
        QStringLiteral("qrc"));

    // A followed link is opened by the browser itself, past the document: still nothing.
    browser->setSource(QUrl::fromLocalFile(m_fifo));
    browser->setSource(QUrl::fromLocalFile(m_secret));
    help.grab();
    QVERIFY(!browser->toPlainText().contains(QLatin1String("PRIVATE KEY")));
    QVERIFY(!watch.fileOpened());
    QVERIFY(!watch.fifoOpened());
}

void TestOutsideContent::messageBox_showsTextAsPlainText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("question") << "question";
    QTest::newRow("information") << "information";
    QTest::newRow("warning") << "warning";
    QTest::newRow("critical") << "critical";
}

void TestOutsideContent::messageBox_showsTextAsPlainText()
{
    QFETCH(QString, kind);
    Dialogs::setScripted(false);
    OpenWatch watch(m_fifo, m_secret);
    QVERIFY(watch.valid());

    // A version from the update server, a file name, a query: all may carry markup.
    const QString text =
        QStringLiteral("A new version (<b>9</b><img src=\"%1\"><img src=\"%2\">) is "
                       "available.\nSecond line & more.")
            .arg(m_fifo, QStringLiteral("../secret.txt"));
    Qt::TextFormat format = Qt::AutoText;
    QString shownText;
    answerNextBox([&format, &shownText](QMessageBox *box) {
        format = box->textFormat();
        if (const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            shownText = label->textFormat() == Qt::PlainText ? label->text() : QString();
    });
    if (kind == QLatin1String("question")) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            nullptr, QStringLiteral("Update Available"), text, QMessageBox::Yes | QMessageBox::No);
        // The first button is clicked: the answer comes back as before.
        QCOMPARE(answer, QMessageBox::Yes);
    } else if (kind == QLatin1String("information")) {
        Dialogs::information(nullptr, QStringLiteral("Title"), text);
    } else if (kind == QLatin1String("warning")) {
        Dialogs::warning(nullptr, QStringLiteral("Title"), text);
    } else {
        Dialogs::critical(nullptr, QStringLiteral("Title"), text);
    }
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shownText, text);
    QVERIFY(!watch.fifoOpened());
    QVERIFY(!watch.fileOpened());
}

void TestOutsideContent::aboutBox_staysRichText()
{
    Dialogs::setScripted(false);
    bool rich = false;
    answerNextBox([&rich](QMessageBox *box) {
        const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        rich = label && label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text());
    });
    Dialogs::about(nullptr, QStringLiteral("About Verantis"),
                   QStringLiteral("<h2>Verantis</h2><p>Version: 1.0.0.1</p>"));
    QVERIFY(rich);
}

void TestOutsideContent::label_showsOutsideTextAsPlainText_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("search status") << "search status";
    QTest::newRow("document name") << "document name";
}

void TestOutsideContent::label_showsOutsideTextAsPlainText()
{
    QFETCH(QString, where);
    OpenWatch watch(m_fifo, m_secret);
    QVERIFY(watch.valid());

    const QString markup = QStringLiteral("<b>x</b><img src=\"%1\">").arg(m_fifo);
    QLabel *label = nullptr;
    QString expected;
    if (where == QLatin1String("search status")) {
        auto *tab = new SearchTab;
        m_shown.emplace_back(tab);
        tab->setTranslation(QStringLiteral("English Standard Version"));
        tab->setQuery(markup);
        label = tab->findChild<QLabel *>(QStringLiteral("searchStatus"));
        expected =
            QStringLiteral("Found 0 results for '%1' in English Standard Version.").arg(markup);
    } else {
        // A file name may hold markup too, as long as it has no slash.
        const QString name = QStringLiteral("<b>Study<img src=\"pipe\">.pdf");
        const QString path = m_root.filePath(name);
        QVERIFY(QFile::copy(m_root.filePath(QStringLiteral("device.pdf")), path));
        auto *reader = new DocumentReader(path);
        m_shown.emplace_back(reader);
        label = reader->findChild<QLabel *>(QStringLiteral("documentName"));
        expected = name;
    }
    QVERIFY(label);
    m_shown.back()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_shown.back().get()));
    m_shown.back()->grab();
    QCOMPARE(label->text(), expected);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!watch.fifoOpened());
}

QTEST_MAIN(TestOutsideContent)
#include "tst_outsidecontent.moc"
