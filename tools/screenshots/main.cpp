// Opens the main views of the program with the bundled data and saves a picture of each, so
// a person can look at what a pastor sees. Run under a display (scripts/screenshots uses a
// virtual one); the working directory is a scratch folder for notes and sermons.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/sermonmanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();
    if (argc != 2) {
        QTextStream(stderr) << "usage: verantis-screenshots <output-folder>\n";
        return 2;
    }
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
    MainWindow window;
    window.showNormal();
    window.resize(1440, 900);
    settle(800);

    auto *iconBar = window.findChild<QTabBar *>(QStringLiteral("iconBar"));
    auto sidebarPage = [iconBar](int index) {
        if (iconBar)
            emit iconBar->tabBarClicked(index);
    };

    bool ok = true;
    QMetaObject::invokeMethod(&window, "onChapterSelected",
                              Q_ARG(QString, QStringLiteral("King James Version")), Q_ARG(int, 43),
                              Q_ARG(int, 3));
    ok = save(&window, out, QStringLiteral("reader")) && ok;

    const struct
    {
        int page;
        const char *name;
    } pages[] = {{6, "dictionary"}, {2, "search"},   {3, "sermon"},
                 {4, "ai"},         {5, "settings"}, {1, "library"}};
    for (const auto &page : pages) {
        sidebarPage(page.page);
        ok = save(&window, out, QString::fromLatin1(page.name)) && ok;
    }

    QMetaObject::invokeMethod(&window, "onHelp");
    settle(300);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->inherits("HelpWindow"))
            ok = save(top, out, QStringLiteral("help")) && ok;
    }
    return ok ? 0 : 1;
}
