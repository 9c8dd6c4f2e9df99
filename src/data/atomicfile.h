#pragma once

#include <QByteArray>
#include <QString>

// The one way the program replaces a file. The new bytes go to a temporary file beside the
// target, every write is checked as it happens, and only a complete, checked file takes the
// target's place. On any failure the temporary file is dropped, the target stays byte for
// byte as it was, and the reason (for the user) is handed back.
//
// Written unbuffered on purpose: a buffered QSaveFile keeps small writes in memory and only
// flushes them inside commit(), which on Qt 6.4 ignores a failing flush and renames the
// short temporary file over the good one (a full disk then leaves an empty file behind).

// Replaces path, a file the program owns (a cache, the notes, a book it converted), with
// data. A link at path is replaced by the new file itself: the file it points to is never
// written. False, with *error set, when the file was left as it was.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// Replaces target, a file the user chose (a sermon saved or exported, a book added to the
// library), with the bytes of source, with the same guarantee. A link at target is followed:
// the user may have made it on purpose, and the file it names is the one they mean.
bool replaceFileAtomically(const QString &source, const QString &target, QString *error = nullptr);

// ---- test seam ----
// While reason is not empty, every write through the functions above fails after the
// temporary file was opened, as on a full disk, and reports reason. Empty turns it off.
void setAtomicWriteFailureForTesting(const QString &reason);
