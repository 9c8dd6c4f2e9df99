#pragma once

#include <QString>

// The data folders (bibles, dict, commentaries) are looked for in the working directory, then next to
// the program, then where an installed program keeps its data (share/verantis beside the
// bin folder), then one level above the program; the last candidate is used even when it is
// missing.
QString resolveDataFolder(const QString &folderName);
// The same with the program's folder given, for tests.
QString resolveDataFolder(const QString &folderName, const QString &programFolder);
