#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class BibleManager;
class DictionaryManager;
class NoteManager;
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
