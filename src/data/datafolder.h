#pragma once

#include <QString>

// The data folders (bibles, dict) are looked for in the working directory, then next to
// the program, then one level above it; the last candidate is used even when it is missing.
QString resolveDataFolder(const QString &folderName);
