#include "app/startup.h"

#include "data/biblemanager.h"
#include "data/bookshelf.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/sermonmanager.h"
#include "sermon/sermonworkfolder.h"
#include "style/palette.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

namespace {
void yieldToEvents()
{
    QCoreApplication::processEvents();
}
} // namespace

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Verantis"));
    QApplication::setApplicationDisplayName(QStringLiteral("Verantis"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/verantis.png")));
    // Lets the desktop match the window to its applications-menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.verantis.Verantis"));
}

QPixmap splashPixmap()
{
    QPixmap pixmap(QStringLiteral(":/splash.png"));
    if (pixmap.isNull()) {
        pixmap = QPixmap(600, 400);
        pixmap.fill(Palette::colour(THEME_BACKDROP));
    }
    return pixmap;
}

void loadStartupData(BibleManager &bibles, DictionaryManager &dictionaries, SermonManager &sermons,
                     const StartupProgress &progress)
{
    progress(5, QStringLiteral("Scanning resources..."));
    bibles.scanTranslations(QStringLiteral("bibles"));
    dictionaries.scanDictionaries(QStringLiteral("dict"));
    // Only the names: a commentary is read when a view first shows it.
    CommentaryManager::instance()->scanCommentaries(QStringLiteral("commentaries"));
    sermons.setSermonDirectory(QStringLiteral("sermons"));
    // What imports of a killed program left in the user's shelf.
    BookShelf::removeStaleImportFiles(
        {userDataFolder(BookShelf::folderName(BookShelf::Kind::Bible)),
         userDataFolder(BookShelf::folderName(BookShelf::Kind::Commentary)),
         userDataFolder(BookShelf::folderName(BookShelf::Kind::Dictionary))},
        QDateTime::currentDateTime());
    SermonWorkFolder::removeStale(); // left by a copy killed while saving a sermon
    yieldToEvents();

    const QStringList translations = bibles.getTranslationNames();
    const QList<QString> dictionaryNames = dictionaries.getDictionaryNames();
    const int total = translations.size() + dictionaryNames.size();
    int loaded = 0;

    // The bar announces the file being read, not the ones already done.
    for (const QString &name : translations) {
        ++loaded;
        progress(5 + (loaded * 85) / total, QStringLiteral("Loading Bible: %1").arg(name));
        bibles.preloadTranslation(name);
        yieldToEvents();
    }
    for (const QString &name : dictionaryNames) {
        ++loaded;
        progress(5 + (loaded * 85) / total, QStringLiteral("Loading Dictionary: %1").arg(name));
        dictionaries.preloadDictionary(name);
        yieldToEvents();
    }

    yieldToEvents();
    progress(100, QStringLiteral("Ready"));
    yieldToEvents();
}

QString mergeNotesLeftIn(const QString &folder, NoteManager &notes, QString *problem)
{
    const QString old = QDir(folder).filePath(QStringLiteral("user_notes.xml"));
    if (!QFileInfo::exists(old)
        || QFileInfo(old).canonicalFilePath() == QFileInfo(notes.filePath()).canonicalFilePath())
        return QString();
    if (!notes.importNotes(old, problem))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = old + QStringLiteral(".merged-") + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = old + QStringLiteral(".merged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(old, backup)) {
        *problem = QCoreApplication::translate("Startup",
                                               "%1 was merged into your notes but could "
                                               "not be renamed; it will be merged again.")
                       .arg(QDir::toNativeSeparators(old));
        return QString();
    }
    qInfo() << "Merged the notes left in" << folder << "and kept them as" << backup;
    return backup;
}
