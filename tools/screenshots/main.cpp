// Opens the main views of the program with the bundled data and saves a picture of each, so
// a person can look at what a pastor sees. Run under a display (scripts/screenshots uses a
// virtual one); the working directory is a scratch folder for notes and sermons.
#include "app/helpmenu.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "data/sermonmanager.h"
#include "library/shelfindex.h"
#include "sermon/odtfile.h"
#include "sermon/sermonfiles.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/dictionarypanel.h"
#include "views/librarysidebar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget *widget, const QDir &out, const QString &name)
{
    settle(400);
    const QString path = out.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    QTextStream(ok ? stdout : stderr) << (ok ? "wrote " : "cannot write ") << path << '\n';
    return ok;
}

// Whether `inner` lies whole inside the window, said on the console either way.
bool inside(QWidget *window, QWidget *inner, const QRect &rect, const QString &what)
{
    const QRect inWindow(inner->mapTo(window, rect.topLeft()), rect.size());
    // Heights only: the icon tabs reach a few pixels under the content beside them by design.
    const bool ok = inner->isVisible() && rect.top() >= 0 && rect.bottom() < inner->height()
        && window->rect().contains(inWindow.adjusted(0, 0, -8, 0));
    if (!ok) {
        QTextStream(stderr) << "cut off: " << what << " at " << inWindow.x() << ',' << inWindow.y()
                            << ' ' << inWindow.width() << 'x' << inWindow.height() << '\n';
    }
    return ok;
}

// The window as a first start opens it must fit the screen's free area with every sidebar
// icon and "Add Books..." reachable; pictures of the reader and the AI page show the rest.
bool fitsScreen(MainWindow &window, const QDir &out, const QString &name)
{
    settle(800);
    const QRect available = window.screen()->availableGeometry();
    // A page whose least size is larger than the screen makes the window grow past it.
    auto fits = [&window, &available](const QString &shown) {
        const QRect frame = window.frameGeometry();
        QTextStream(stdout) << shown << ": free area " << available.width() << 'x'
                            << available.height() << ", window " << frame.width() << 'x'
                            << frame.height() << '\n';
        const bool ok = available.contains(frame);
        if (!ok)
            QTextStream(stderr) << shown << ": the window is larger than the screen's free area\n";
        return ok;
    };
    bool ok = fits(name);
    if (auto *iconBar = window.findChild<QTabBar *>(QStringLiteral("iconBar"))) {
        for (int i = 0; i < iconBar->count(); ++i)
            ok = inside(&window, iconBar, iconBar->tabRect(i), iconBar->tabToolTip(i)) && ok;
    }
    if (auto *link = window.findChild<QWidget *>(QStringLiteral("addBooksLink")))
        ok = inside(&window, link, link->rect(), QStringLiteral("Add Books...")) && ok;
    ok = save(&window, out, QStringLiteral("fit-%1").arg(name)) && ok;
    // The pages with the most controls: the AI panel, the builder, search, library, settings.
    if (auto *iconBar = window.findChild<QTabBar *>(QStringLiteral("iconBar"))) {
        const struct
        {
            int page;
            const char *name;
        } pages[] = {{LibrarySidebar::AiIcon, "ai"},
                     {LibrarySidebar::SermonIcon, "sermon"},
                     {LibrarySidebar::SearchIcon, "search"},
                     {LibrarySidebar::LibraryIcon, "library"},
                     {LibrarySidebar::SettingsIcon, "settings"}};
        for (const auto &page : pages) {
            emit iconBar->tabBarClicked(page.page);
            const QString shown =
                QStringLiteral("fit-%1-%2").arg(name, QString::fromLatin1(page.name));
            ok = save(&window, out, shown) && ok;
            ok = fits(shown) && ok;
        }
    }
    return ok;
}

// Sermons in the notes folder, so the list has rows and John 3 names two sermons.
void writeSermons()
{
    const QString folder = NotesFolder::sermonsFolder();
    QDir().mkpath(folder);
    const struct
    {
        const char *title;
        const char *subject;
        const char *passage;
        QDate date;
        const char *text;
    } sermons[] = {
        {"God So Loved", "The love of God", "John 3:16", QDate(2026, 12, 14),
         "For God so loved the world. Love gives: Romans 5:8."},
        {"Born of the Spirit", "New birth", "John 3:1-8", QDate(2026, 3, 8),
         "The wind blows where it wills (John 3:8)."},
        {"The Lord Is My Shepherd", "Trust", "Psalm 23", QDate(2025, 9, 21),
         "He leads me beside still waters."},
    };
    for (const auto &sermon : sermons) {
        QTextDocument manuscript;
        manuscript.setPlainText(QString::fromUtf8(sermon.text));
        SermonFiles::Metadata record;
        record.title = QString::fromUtf8(sermon.title);
        record.subject = QString::fromUtf8(sermon.subject);
        record.passage = QString::fromUtf8(sermon.passage);
        record.date = sermon.date;
        record.html = manuscript.toHtml();
        QString reason;
        if (!OdtFile::write(&manuscript, record,
                            folder + QLatin1Char('/') + record.title + QStringLiteral(".odt"),
                            &reason))
            QTextStream(stderr) << "cannot write a sermon: " << reason << '\n';
    }
}

// "Search everything" once the window's index of the whole shelf is built (a minute or two).
bool saveEverything(QWidget &window, const QDir &out)
{
    auto *everything = window.findChild<QCheckBox *>(QStringLiteral("searchEverything"));
    auto *query = window.findChild<QLineEdit *>(QStringLiteral("searchQuery"));
    if (!everything || !query)
        return false;
    everything->setChecked(true);
    QElapsedTimer waiting;
    waiting.start();
    const auto building = [&] {
        const ShelfIndex *index = window.findChild<ShelfIndex *>();
        return !index || index->isBuilding();
    };
    while (building() && waiting.elapsed() < 300000)
        settle(500);
    QTest::keyClick(query, Qt::Key_Return);
    settle(500);
    return save(&window, out, QStringLiteral("everything"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();
    if (argc != 2 && argc != 3) {
        QTextStream(stderr) << "usage: verantis-screenshots <output-folder> [<screen-name>]\n";
        return 2;
    }
    // With a screen name only the window as a first start opens it is pictured and checked.
    const QString fitName = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << out.path() << '\n';
        return 1;
    }

    loadStartupData(*BibleManager::instance(), *DictionaryManager::instance(),
                    *SermonManager::instance(), [](int, const QString &) {});
    // No welcome tour: it is modal and would wait for a click.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
        .setValue(QStringLiteral("firstRun"), false);
    if (fitName.isEmpty())
        writeSermons();
    MainWindow window;
    if (!fitName.isEmpty())
        return fitsScreen(window, out, fitName) ? 0 : 1;
    window.showNormal();
    window.resize(1440, 900);
    settle(800);

    auto *iconBar = window.findChild<QTabBar *>(QStringLiteral("iconBar"));
    auto sidebarPage = [iconBar](int index) {
        if (iconBar)
            emit iconBar->tabBarClicked(index);
    };

    // A chapter a pastor has worked on: a highlight, a margin note and a chapter note.
    const QString kjv = QStringLiteral("King James Version");
    NoteManager *notes = NoteManager::instance();
    notes->setHighlight(QStringLiteral("John"), 3, 16, QStringLiteral("#ffd700"));
    notes->setNoteText(QStringLiteral("John"), 3, 3,
                       QStringLiteral("Born again: Ezek 36:26, Titus 3:5"));
    notes->setNoteText(
        QStringLiteral("John"), 3, 0,
        QStringLiteral("Nicodemus comes by night; Jesus answers what he did not ask."));

    bool ok = true;
    if (auto *sidebar = window.findChild<LibrarySidebar *>())
        emit sidebar->chapterSelected(kjv, 43, 3);
    settle(1500); // the sermons are read in the background
    ok = save(&window, out, QStringLiteral("reader")) && ok;

    // Scofield's notes beside the chapter, at the verse of its note on the new birth.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    if (auto *reader = qobject_cast<BibleReader *>(tabs ? tabs->currentWidget() : nullptr)) {
        CommentaryManager *commentaries = CommentaryManager::instance();
        for (const QString &name : commentaries->getCommentaryNames()) {
            if (name.startsWith(QLatin1String("Scofield")))
                commentaries->setRememberedCommentary(name);
        }
        reader->showCommentary(3);
        QElapsedTimer loading;
        loading.start();
        while (reader->commentaryPanel()->markedEntryLabel().isEmpty() && loading.elapsed() < 20000)
            settle(100);
        ok = save(&window, out, QStringLiteral("commentary")) && ok;
        reader->toggleCommentary(false);
    }

    // The comparison comes from the "+" menu; its answer is scripted so no menu waits.
    if (auto *add = window.findChild<QPushButton *>(QStringLiteral("addTabButton"))) {
        const QStringList installed = BibleManager::instance()->getTranslationNames();
        const QString other = installed.value(installed.indexOf(kjv) == 0 ? 1 : 0);
        Dialogs::setScripted(true);
        Dialogs::queueAnswer(QStringLiteral("Split View Comparison/") + other);
        add->click();
        Dialogs::setScripted(false);
        ok = save(&window, out, QStringLiteral("comparison")) && ok;
    }

    // The Strong's numbers under the words, then "loved" clicked: its entry in the dictionary
    // panel, and from there every occurrence.
    if (auto *reader = qobject_cast<BibleReader *>(tabs ? tabs->widget(0) : nullptr);
        reader && reader->hasStrongsNumbers()) {
        tabs->setCurrentIndex(0);
        reader->toggleStrongsNumbers();
        ok = save(&window, out, QStringLiteral("interlinear")) && ok;
        reader->toggleStrongsNumbers();
        sidebarPage(LibrarySidebar::DictionaryIcon);
        reader->onAnchorClicked(QUrl(QStringLiteral("strong:G25")));
        settle(300);
        if (auto *panel = window.findChild<DictionaryPanel *>())
            emit panel->wordStudyRequested(QStringLiteral("G25"));
        ok = save(&window, out, QStringLiteral("wordstudy")) && ok;
    }

    const struct
    {
        int page;
        const char *name;
    } pages[] = {{LibrarySidebar::DictionaryIcon, "dictionary"},
                 {LibrarySidebar::SearchIcon, "search"},
                 {LibrarySidebar::SermonIcon, "sermon"},
                 {LibrarySidebar::SermonsIcon, "sermons"},
                 {LibrarySidebar::AiIcon, "ai"},
                 {LibrarySidebar::SettingsIcon, "settings"},
                 {LibrarySidebar::LibraryIcon, "library"}};
    for (const auto &page : pages) {
        sidebarPage(page.page);
        settle(300);
        const QString name = QString::fromLatin1(page.name);
        if (name == QLatin1String("search")) {
            if (auto *query = window.findChild<QLineEdit *>(QStringLiteral("searchQuery"))) {
                query->setText(QStringLiteral("born again"));
                QTest::keyClick(query, Qt::Key_Return);
            }
        } else if (name == QLatin1String("sermon")) {
            for (auto *editor : window.findChildren<QTextEdit *>(QStringLiteral("sermonEditor"))) {
                if (!editor->isVisible())
                    continue;
                editor->setFocus();
                QTest::keyClicks(editor, QStringLiteral("Born of the Spirit"));
                QTest::keyClick(editor, Qt::Key_Return);
                QTest::keyClicks(editor, QStringLiteral("[John 3:16]"));
                QTest::keyClick(editor, Qt::Key_Space);
            }
        }
        ok = save(&window, out, name) && ok;
        if (name == QLatin1String("search"))
            ok = saveEverything(window, out) && ok;
    }

    if (auto *help = window.findChild<HelpMenu *>())
        help->onHelp();
    settle(300);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->inherits("HelpWindow"))
            ok = save(top, out, QStringLiteral("help")) && ok;
    }

    // Add Books lists the SWORD modules installed on this machine.
    if (auto *addBooks = window.findChild<QAction *>(QStringLiteral("addBooksAction"))) {
        addBooks->trigger();
        settle(3000);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->inherits("AddBooksWindow"))
                ok = save(top, out, QStringLiteral("addbooks")) && ok;
        }
    }
    return ok ? 0 : 1;
}
