#pragma once

#include <QString>
#include <QStringList>

// The one folder that holds the pastor's own writing: the notes file, the sermons and the
// study library. ~/Verantis unless the user chose another (for example inside a folder a sync
// engine keeps), wherever the program was started from.
namespace NotesFolder {

// ~/Verantis; inside the test-mode data folder while tests run, never the real home.
QString defaultPath();
// The folder in use: the one given to use(), else the default.
QString path();
// Sets the folder in use for this run (an empty folder means the default).
void use(const QString &folder);

QString notesFile(); // user_notes.xml in the folder
QString sermonsFolder(); // Sermons in the folder
QString libraryFolder(); // library in the folder

// The names in a notes folder that are ours: what moving the folder carries.
QStringList ownNames();
// Whether folder already holds notes or sermons of its own (then changing to it asks whether
// to adopt them or to bring the current ones along).
bool holdsOwnFiles(const QString &folder);

// Brings the notes, sermons and library from one folder into another: everything is copied
// and each copy checked against its original before any original is removed, so a failure
// at any point leaves every file where it was (copies already made are removed again). A file
// that exists in both is not overwritten: the move fails and says which. False with the reason
// for the user.
bool moveOwnFiles(const QString &from, const QString &to, QString *reason);

// Brings the notes, sermons and library from one folder into another that holds files of its
// own, with the same care as moveOwnFiles, but never refusing for a name both hold: a file the
// other folder holds identically is only removed here, one that differs arrives beside it
// under a free name ("Advent (2).odt"). The relative paths in leave stay where they are (the
// notes file, when both folders hold one: the notes store merges it). False with the reason.
bool bringOwnFilesAlong(const QString &from, const QString &to, const QStringList &leave,
                        QString *reason);

} // namespace NotesFolder
