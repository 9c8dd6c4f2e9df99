/*
 * Tracks the model server processes this program launched, one record file per server id in the AI
 * folder. Records are written as key=value lines; decode also reads an older file that holds only
 * a number. At launch, endLeftoverServer decodes every record, judges it, and then keeps the file,
 * deletes it, or ends the server and deletes it. recordServerProcess writes a record through
 * createFileBeside and replaceWithFile, and forgetServerProcess deletes it.
 */
#include "platform/serverrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace ServerRecord {

namespace {

const char kPidKey[] = "pid";
const char kExecutableKey[] = "executable";
const char kStartedKey[] = "started";
const char kOwnerKey[] = "owner";
const char kOwnerStartedKey[] = "owner-started";

const char kFilePrefix[] = "llama-server-";
const char kFileSuffix[] = ".pid";
const char kOlderFileName[] = "llama-server.pid";

qint64 toPid(const QByteArray &text)
{
    bool ok = false;
    const qint64 pid = text.trimmed().toLongLong(&ok);
    // Text that is not a number, zero or a negative value becomes 0, which is read as "no
    // process".
    return ok && pid > 0 ? pid : 0;
}

// Values are written on one line each; a line break in one would make up another key.
QByteArray oneLine(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // A value with a line break is written empty, which leaves the record incomplete so it is
    // later forgotten.
    return bytes.contains('\n') || bytes.contains('\r') ? QByteArray() : bytes;
}

bool complete(const Record &record)
{
    return record.pid > 1 && !record.executable.isEmpty() && !record.startTime.isEmpty();
}

} // namespace

QByteArray encode(const Record &record)
{
    QByteArray bytes;
    const auto line = [&bytes](const char *key, const QByteArray &value) {
        bytes += key;
        bytes += '=';
        bytes += value;
        bytes += '\n';
    };
    line(kPidKey, QByteArray::number(record.pid));
    line(kExecutableKey, oneLine(record.executable));
    line(kStartedKey, oneLine(record.startTime));
    line(kOwnerKey, QByteArray::number(record.ownerPid));
    line(kOwnerStartedKey, oneLine(record.ownerStartTime));
    return bytes;
}

Record decode(const QByteArray &bytes)
{
    Record record;
    const QList<QByteArray> lines = bytes.split('\n');
    // Older format: the first line is the id, e.g. "1234\n" gives pid 1234 with every other field
    // empty, so judge forgets it.
    if (!bytes.contains('=')) {
        record.pid = toPid(lines.value(0));
        return record;
    }
    for (const QByteArray &rawLine : lines) {
        // Drops a trailing CR so CRLF files decode. Lines with no key are skipped, unknown keys
        // are ignored, and a repeated key keeps its last value.
        const QByteArray line = rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == kPidKey)
            record.pid = toPid(value);
        else if (key == kExecutableKey)
            record.executable = QString::fromUtf8(value);
        else if (key == kStartedKey)
            record.startTime = QString::fromUtf8(value);
        else if (key == kOwnerKey)
            record.ownerPid = toPid(value);
        else if (key == kOwnerStartedKey)
            record.ownerStartTime = QString::fromUtf8(value);
    }
    return record;
}

QString fileName(qint64 pid)
{
    return QLatin1String(kFilePrefix) + QString::number(pid) + QLatin1String(kFileSuffix);
}

QStringList fileNameFilters()
{
    return {QLatin1String(kFilePrefix) + QLatin1Char('*') + QLatin1String(kFileSuffix),
            QLatin1String(kOlderFileName)};
}

// Keep when another running copy of the program owns the record. End only when the record is
// complete, is not ours, and the live server matches its path and start time. Everything else is
// Forget, e.g. the same path with start time 200 against a recorded 100 means the id was reused.
Verdict judge(const Record &record, const QString &expectedExecutable,
              const std::optional<Platform::ProcessIdentity> &server,
              const std::optional<Platform::ProcessIdentity> &owner, qint64 selfPid,
              Qt::CaseSensitivity pathCase)
{
    // Another copy of the program that still runs owns its server, even when it is the
    // same executable: ending it would cut that copy's conversation short.
    const bool ownerRuns = record.ownerPid > 0 && record.ownerPid != selfPid && owner
        && !record.ownerStartTime.isEmpty() && owner->startTime == record.ownerStartTime;
    if (ownerRuns)
        return Verdict::Keep;

    // A process id alone is reused by the system for unrelated programs.
    if (!complete(record) || record.pid == selfPid || !server || expectedExecutable.isEmpty())
        return Verdict::Forget;
    if (record.executable.compare(expectedExecutable, pathCase) != 0)
        return Verdict::Forget;
    if (server->executable.compare(record.executable, pathCase) != 0
        || server->startTime != record.startTime)
        return Verdict::Forget;
    return Verdict::End;
}

} // namespace ServerRecord

namespace Platform {

namespace {

QString resolvedPath(const QString &path)
{
    // Resolves links. A missing file gives an empty path, and judge then forgets every record.
    return QFileInfo(path).canonicalFilePath();
}

std::optional<ProcessIdentity> identityOf(qint64 pid)
{
    // Id 0, from a record that did not parse, skips the system query.
    return pid > 0 ? processIdentity(pid) : std::nullopt;
}

} // namespace

void endLeftoverServer(const QString &aiFolder, const QString &executable)
{
    const QString expected = resolvedPath(executable);
    const qint64 self = QCoreApplication::applicationPid();
    const QDir folder(aiFolder);
    const QFileInfoList files = folder.entryInfoList(ServerRecord::fileNameFilters(),
                                                     QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &info : files) {
        // Only plain, small files: a device or a pipe under a record's name must not hang us.
        QFile file;
        if (!openRegularFile(file, info.filePath()) || file.size() > ServerRecord::kMaxFileSize)
            continue;
        const ServerRecord::Record record =
            ServerRecord::decode(file.read(ServerRecord::kMaxFileSize));
        file.close();

        const std::optional<ProcessIdentity> server = identityOf(record.pid);
        const ServerRecord::Verdict verdict = ServerRecord::judge(
            record, expected, server, identityOf(record.ownerPid), self, pathCaseSensitivity());
        if (verdict == ServerRecord::Verdict::Keep)
            continue;
        // server is set whenever the verdict is End. If the end fails, the file stays so the next
        // launch tries again; Forget and a successful End both delete it.
        if (verdict == ServerRecord::Verdict::End && !endProcess(record.pid, *server))
            continue; // still there: try again at the next launch
        QFile::remove(info.filePath());
    }
}

void recordServerProcess(const QString &aiFolder, qint64 pid, const QString &executable)
{
    ServerRecord::Record record;
    record.pid = pid;
    record.executable = resolvedPath(executable);
    // If the server has already exited, startTime stays empty and the record will later be
    // forgotten.
    if (const std::optional<ProcessIdentity> server = identityOf(pid))
        record.startTime = server->startTime;
    record.ownerPid = QCoreApplication::applicationPid();
    if (const std::optional<ProcessIdentity> owner = identityOf(record.ownerPid))
        record.ownerStartTime = owner->startTime;

    // Written beside and put in place in one step: a failed write must not leave an empty
    // record behind, and a link under the record's name is replaced, never written through.
    const QString path = QDir(aiFolder).filePath(ServerRecord::fileName(pid));
    QFile file;
    if (!createFileBeside(file, path))
        return;
    const QByteArray bytes = ServerRecord::encode(record);
    // A short write deletes the new file and leaves any existing record untouched.
    if (file.write(bytes) != bytes.size()) {
        file.close();
        file.remove();
        return;
    }
    replaceWithFile(file, path);
}

void forgetServerProcess(const QString &aiFolder, qint64 pid)
{
    // Ids of zero or less delete nothing.
    if (pid > 0)
        QFile::remove(QDir(aiFolder).filePath(ServerRecord::fileName(pid)));
}

} // namespace Platform
