#pragma once

#include "data/notemanager.h"

#include <QMap>
#include <QString>

// Merging two copies of the notes that grew apart, entry by entry against the version both
// started from: a notes file a sync engine brought in, a conflict copy, another machine's
// notes file. Nothing either side wrote is dropped.
namespace NotesMerge {

// The line that joins two texts written to the same verse on two machines.
QString joinLine();

// One note's text: a change on one side wins; when both sides changed it, both texts are
// kept, joined by joinLine() in an order that does not depend on which side is ours, so two
// machines merging the same pair agree. A text already kept in the other is not repeated, and
// a text that only goes on where the other stops is taken whole.
QString mergeText(const QString &base, const QString &ours, const QString &theirs);

// Every entry of ours and theirs, keyed as the notes store keys them. Texts merge as above;
// a highlight takes the latest change (by the entries' change times). With an empty base
// (a conflict copy, whose common version is not known) nothing is taken as dropped.
QMap<QString, UserNote> merge(const QMap<QString, UserNote> &base,
                              const QMap<QString, UserNote> &ours,
                              const QMap<QString, UserNote> &theirs);

} // namespace NotesMerge
