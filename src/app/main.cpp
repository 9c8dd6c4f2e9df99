#include "app/alreadyrunning.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/verantissplash.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "data/sermonmanager.h"
#include "platform/instancelock.h"
#include "platform/platform.h"
#include "product/version.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!Platform::hasDisplay()) {
        std::fputs("Verantis needs a graphical desktop: no display was found "
                   "(start it from a desktop session).\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    setUpApplication();

    // One notes folder wherever the program starts from (the one chosen on the settings tab,
    // else the default); one copy of the program per folder.
    QString folderProblem;
    {
        QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
        NotesFolder::use(
            notesFolderAtStart(Preferences::load(settings).notesFolder, &folderProblem));
    }
    QDir().mkpath(NotesFolder::path());
    if (!claimNotesFolder(NotesFolderClaim::instance().lock()))
        return 1;
    // Notes an earlier version kept where it was started from join the notes folder's.
    QString notesProblem;
    mergeNotesLeftIn(QDir::currentPath(), *NoteManager::instance(), &notesProblem);
    if (!notesProblem.isEmpty())
        qWarning() << "Notes left in the working folder:" << notesProblem;

    VerantisSplash splash(splashPixmap());
    splash.setVersion(QStringLiteral("Version " APP_VERSION));
    splash.show();
    QCoreApplication::processEvents();

    loadStartupData(
        *BibleManager::instance(), *DictionaryManager::instance(), *SermonManager::instance(),
        [&splash](int percent, const QString &message) { splash.setProgress(percent, message); });

    MainWindow window;
    window.show();
    splash.finish(&window);
    // With the window up, the books not on screen are parsed into the cache behind it.
    BibleManager::instance()->startBackgroundWork();
    DictionaryManager::instance()->startBackgroundWork();
    if (!folderProblem.isEmpty())
        Dialogs::warning(&window, QStringLiteral("Notes Folder Not Found"), folderProblem);
    return app.exec();
}
