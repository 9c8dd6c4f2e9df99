#pragma once

#include <QString>
#include <QStringList>

// The data folders (bibles, dict, commentaries) are looked for in the working directory, then next
// to the program, then where an installed program keeps its data (share/verantis beside the bin
// folder), then one level above the program; the last candidate is used even when it is missing.
QString resolveDataFolder(const QString &folderName);
// The same with the program's folder given, for tests.
QString resolveDataFolder(const QString &folderName, const QString &programFolder);

// Where books the user adds are kept: the folder of that name in the user's own data folder
// (on Linux ~/.local/share/Verantis), writable even when the bundled books are not.
QString userDataFolder(const QString &folderName);

// The folders a store scans for a folder name: the one resolveDataFolder finds, then the
// user's own folder of that name when it exists and is another one. A path given as absolute
// (a fixture folder) is scanned alone.
QStringList dataFolders(const QString &folderName);
