#pragma once

#include <QDate>
#include <QString>

// The copies sync engines make when two machines changed one file at once.
namespace SyncConflicts {

// The name of the file a conflict copy was made of ("user_notes.xml" for
// "user_notes.sync-conflict-20261214-101500-ABCDEF1.xml"); empty when the name is not one of
// Syncthing's, Nextcloud's, ownCloud's or Dropbox's conflict copies.
QString originalName(const QString &fileName);

// The day a conflict copy was made, as its name says; invalid when the name carries no date
// (or is no conflict copy).
QDate madeOn(const QString &fileName);

} // namespace SyncConflicts
