/*
 * Start-up work around the main window: naming the application, the splash image, scanning and
 * preloading the Bible and dictionary stores with progress, choosing and merging the notes folder,
 * and switching it while running. changeNotesFolder checks in order: the plan, the choice, folder
 * creation, pending notes and the new folder's lock. Only after the files are carried does it
 * switch the store and setting, commit the lock and merge old notes. NotesFolderClaim holds one
 * lock and at most one prepared lock beside it.
 */
#include "app/startup.h"

#include "data/biblemanager.h"
#include "data/bookshelf.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "data/sermonmanager.h"
#include "platform/instancelock.h"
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
// Lets the splash repaint and input be handled between the long synchronous loads below.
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
    // With no translations and no dictionaries, both loops are skipped, so the division by total
    // never runs with zero.
    const int total = translations.size() + dictionaryNames.size();
    int loaded = 0;

    // The bar announces the file being read, not the ones already done.
    for (const QString &name : translations) {
        ++loaded;
        // With 3 translations and 2 dictionaries, total is 5 and the steps report 22, 39, 56, 73
        // and 90 percent before the final 100.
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
    // Nothing is merged when the old file is absent or is the store's own file, compared by
    // canonical paths so links and relative forms match.
    if (!QFileInfo::exists(old)
        || QFileInfo(old).canonicalFilePath() == QFileInfo(notes.filePath()).canonicalFilePath())
        return QString();
    // A failed import returns empty and leaves the old file under its name, so a later call tries
    // it again.
    if (!notes.importNotes(old, problem))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = old + QStringLiteral(".merged-") + stamp;
    // When a backup from the same second exists, suffixes count up from 2, as .merged-<stamp>-2,
    // then -3, until a name is free.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = old + QStringLiteral(".merged-%1-%2").arg(stamp).arg(n);
    // The notes are already imported here, yet the old file keeps its name and would be imported
    // again; the caller gets *problem and no backup path.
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

QString notesFolderAtStart(const QString &saved, QString *problem)
{
    // An empty saved value, which changeNotesFolder stores for the default folder, yields the
    // default with no problem; an existing directory is used as it is.
    if (saved.isEmpty() || QFileInfo(saved).isDir())
        return saved.isEmpty() ? NotesFolder::defaultPath() : saved;
    *problem = QCoreApplication::translate("Startup",
                                           "The notes folder %1 was not found, so Verantis uses "
                                           "%2 for now. Nothing in either folder was changed; "
                                           "once the folder is back, start Verantis again.")
                   .arg(QDir::toNativeSeparators(saved),
                        QDir::toNativeSeparators(NotesFolder::defaultPath()));
    return NotesFolder::defaultPath();
}

NotesFolderClaim &NotesFolderClaim::instance()
{
    // Made on the first call with the folder in use then; later calls return the same claim, whose
    // held lock commit replaces.
    static NotesFolderClaim claim(NotesFolder::path());
    return claim;
}

NotesFolderClaim::NotesFolderClaim(const QString &folder)
    : m_lock(std::make_unique<InstanceLock>(folder))
{ }

NotesFolderClaim::~NotesFolderClaim() = default;

bool NotesFolderClaim::prepare(const QString &folder, QString *reason)
{
    // Any earlier prepared lock is replaced, and only HeldByOther refuses the folder.
    m_next = std::make_unique<InstanceLock>(folder);
    // A folder no lock can be made in guards nothing, as at start.
    if (m_next->acquire() != InstanceLock::Result::HeldByOther)
        return true;
    m_next.reset();
    *reason = QCoreApplication::translate("Startup",
                                          "Another copy of Verantis is open with the notes in "
                                          "%1; close it first.")
                  .arg(QDir::toNativeSeparators(folder));
    return false;
}

void NotesFolderClaim::commit()
{
    if (m_next)
        m_lock = std::move(m_next);
}

void NotesFolderClaim::abandon()
{
    m_next.reset();
}

NotesFolderMove::Outcome changeNotesFolder(const QString &folder, NotesFolderMove::Choice choice,
                                           NoteManager &notes, NotesFolderClaim &claim,
                                           QSettings &settings)
{
    using NotesFolderMove::Choice;
    NotesFolderMove::Outcome outcome;
    const QString old = NotesFolder::path();
    // A relative folder resolves against the current directory, and cleanPath drops trailing
    // separators and dot parts, so the plan and the saved setting compare like paths.
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const NotesFolderMove::Plan plan = NotesFolderMove::plan(old, target);
    if (plan.step == NotesFolderMove::Step::Refuse) {
        outcome.problem = plan.reason;
        return outcome;
    }
    // Moved into without a question, files of its own would be mixed with ours unasked.
    if (choice == Choice::Move && plan.step == NotesFolderMove::Step::Ask) {
        outcome.problem =
            QCoreApplication::translate("Startup", "%1 holds notes or sermons of its own.")
                .arg(QDir::toNativeSeparators(target));
        return outcome;
    }
    if (!QDir().mkpath(target)) {
        outcome.problem = QCoreApplication::translate("Startup", "%1 could not be made.")
                              .arg(QDir::toNativeSeparators(target));
        return outcome;
    }
    // What only lives in memory would stay behind with the old file.
    if (notes.hasUnsavedChanges() && !notes.persist()) {
        outcome.problem = notes.unsavedReason();
        return outcome;
    }
    // From here the new folder's lock is held beside the old one; the failed-carry path below
    // abandons it.
    if (!claim.prepare(target, &outcome.problem))
        return outcome;

    const QString notesName = QFileInfo(NotesFolder::notesFile()).fileName();
    // Notes are merged only when bringing files along and both folders already hold a notes file;
    // that file name is passed to bringOwnFilesAlong, and the old copy is merged after the switch.
    const bool mergeNotes = choice == Choice::BringAlong
        && QFileInfo::exists(QDir(old).filePath(notesName))
        && QFileInfo::exists(QDir(target).filePath(notesName));
    bool carried = true;
    if (choice == Choice::Move)
        carried = NotesFolder::moveOwnFiles(old, target, &outcome.problem);
    else if (choice == Choice::BringAlong)
        carried = NotesFolder::bringOwnFilesAlong(
            old, target, mergeNotes ? QStringList {notesName} : QStringList(), &outcome.problem);
    if (!carried) {
        claim.abandon();
        return outcome;
    }

    NotesFolder::use(target);
    notes.useFile(NotesFolder::notesFile());
    // The default folder is saved as an empty value, which notesFolderAtStart turns back into the
    // default path.
    Preferences::saveNotesFolder(
        settings, target == QDir::cleanPath(NotesFolder::defaultPath()) ? QString() : target);
    claim.commit();
    outcome.changed = true;
    // Both folders held notes: the old ones join the new folder's, and the old file is kept
    // beside where it was as a backup.
    if (mergeNotes)
        mergeNotesLeftIn(old, notes, &outcome.problem);
    return outcome;
}
