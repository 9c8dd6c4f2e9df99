#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The note kept in the AI folder about each local model server we launched, and the rule
// that decides from it whether a running process may be ended as a leftover.
namespace ServerRecord {

struct Record
{
    qint64 pid = 0;
    QString executable; // the path we launched, with links resolved
    QString startTime; // of the server process
    qint64 ownerPid = 0; // the copy of the program that launched it
    QString ownerStartTime;
};

// "key=value" lines. Older files hold only the bare process id; they read as a record
// without the other fields.
QByteArray encode(const Record &record);
Record decode(const QByteArray &bytes);

// One file per server, so copies of the program sharing the AI folder never overwrite or
// remove each other's notes.
QString fileName(qint64 pid);
// Matches every record file, the single one of older versions included.
QStringList fileNameFilters();
// Record files are a few lines; anything larger is not one of ours.
constexpr qint64 kMaxFileSize = 4096;

enum class Verdict {
    Keep, // the copy that launched it still runs: its server, not ours to end
    End, // a leftover of ours: end it, then drop the record
    Forget, // nothing to end (gone, someone else's, or a record we cannot trust)
};

// server and owner are what the system says now about the recorded ids; expectedExecutable
// is the server we are about to launch, with links resolved.
Verdict judge(const Record &record, const QString &expectedExecutable,
              const std::optional<Platform::ProcessIdentity> &server,
              const std::optional<Platform::ProcessIdentity> &owner, qint64 selfPid,
              Qt::CaseSensitivity pathCase);

} // namespace ServerRecord
