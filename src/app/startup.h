#pragma once

#include "data/notesfoldermove.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

class BibleManager;
class DictionaryManager;
class InstanceLock;
class NoteManager;
class QSettings;
class SermonManager;

// Names the application and gives it the look it has on every platform.
void setUpApplication();

// The splash image, or a black 600 x 400 pixmap when it cannot be read.
QPixmap splashPixmap();

// Finds the data folders and parses every translation and dictionary, reporting each step
// as a percentage and a message for the splash screen.
using StartupProgress = std::function<void(int percent, const QString &message)>;

void loadStartupData(BibleManager &bibles, DictionaryManager &dictionaries, SermonManager &sermons,
                     const StartupProgress &progress);

// Notes an earlier version kept in the folder it was started from (folder/user_notes.xml) are
// merged into the notes store once; the old file stays where it was, renamed to a backup so
// it is not merged again. Returns the backup's path; empty when there was nothing to merge or
// the merge failed (then *problem says why and the old file is left untouched).
QString mergeNotesLeftIn(const QString &folder, NoteManager &notes, QString *problem);

// The notes folder to start with: the one the user chose (saved), else the default. A chosen
// folder that is not there (a drive not plugged in, a sync folder moved away) is not made
// afresh, which would show an empty one: the default is used for this run and *problem says
// so; the choice stays saved for the next start.
QString notesFolderAtStart(const QString &saved, QString *problem);

// This copy's hold on its notes folder. At start main takes the lock on the folder in use;
// when the user chooses another folder the lock on it is taken first and the old one let go
// only once the change is done, so no moment leaves either folder to a second copy.
class NotesFolderClaim
{
public:
    // The one the program runs with, made for the folder in use when first asked for.
    static NotesFolderClaim &instance();

    explicit NotesFolderClaim(const QString &folder);
    ~NotesFolderClaim();
    NotesFolderClaim(const NotesFolderClaim &) = delete;
    NotesFolderClaim &operator=(const NotesFolderClaim &) = delete;

    InstanceLock &lock() { return *m_lock; }
    // Takes the lock on folder beside the one held; false with the reason when another
    // running copy holds it.
    bool prepare(const QString &folder, QString *reason);
    // The prepared lock becomes the one held; the old folder is let go.
    void commit();
    // The prepared lock is let go; the old one stays held.
    void abandon();

private:
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<InstanceLock> m_next;
};

// Makes folder the notes folder of the running program, with the user's choice for a folder
// holding files of its own: the files move (copied, checked, then removed), or the folder's
// own files are adopted, or the current ones are brought along and the notes merged. The
// notes store reads the new file at once and the choice is saved in settings. Nothing moves
// when the folder is refused, held by another copy, or a file cannot be carried whole.
NotesFolderMove::Outcome changeNotesFolder(const QString &folder, NotesFolderMove::Choice choice,
                                           NoteManager &notes, NotesFolderClaim &claim,
                                           QSettings &settings);
