#include "sermon/sermonworkfolder.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

const char kFolderPattern[] = "sermon-XXXXXX";
const char kFolderFilter[] = "sermon-*";
const char kOwnerFile[] = "owner";
constexpr qint64 kOwnerRecordMaxBytes = 4096;

// No save, load or export runs for a day; a folder that old is a leftover whoever made it.
constexpr qint64 kMaxAgeSecs = 24 * 60 * 60;
// The owner record is written right after the folder is made, so a folder without a readable
// one that is this old was left by a program that died in between.
constexpr qint64 kWithoutOwnerSecs = 10 * 60;

QString tr(const char *text)
{
    return QCoreApplication::translate("SermonWorkFolder", text);
}

// Which process made the folder, told apart from a later one that got the same id.
QByteArray ownerRecord()
{
    const qint64 pid = QCoreApplication::applicationPid();
    const std::optional<Platform::ProcessIdentity> identity = Platform::processIdentity(pid);
    const QStringList lines {QString::number(pid), QSysInfo::machineHostName(),
                             identity ? identity->executable : QString(),
                             identity ? identity->startTime : QString()};
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

enum class Owner {
    Running,
    Gone,
    Unreadable, // no record, or a damaged one
    Unknown, // another machine (a shared home), or a system that cannot tell
};

Owner ownerOf(const QString &folder)
{
    // Only a regular file: a pipe at that name would block the start-up in open().
    const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(kOwnerFile));
    if (info.isSymLink() || !info.isFile() || info.size() > kOwnerRecordMaxBytes)
        return Owner::Unreadable;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Owner::Unreadable;
    const QStringList lines =
        QString::fromUtf8(file.read(kOwnerRecordMaxBytes)).split(QLatin1Char('\n'));
    if (lines.size() < 4)
        return Owner::Unreadable;
    bool isNumber = false;
    const qint64 pid = lines.at(0).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return Owner::Unreadable;
    if (lines.at(1) != QSysInfo::machineHostName() || lines.at(2).isEmpty()
        || lines.at(3).isEmpty())
        return Owner::Unknown;
    const std::optional<Platform::ProcessIdentity> now = Platform::processIdentity(pid);
    if (!now || now->executable != lines.at(2) || now->startTime != lines.at(3))
        return Owner::Gone;
    return Owner::Running;
}

bool isStale(const QFileInfo &folder, const QDateTime &now)
{
    const qint64 age = folder.lastModified().secsTo(now);
    if (age > kMaxAgeSecs)
        return true;
    switch (ownerOf(folder.absoluteFilePath())) {
    case Owner::Gone:
        return true;
    case Owner::Unreadable:
        return age > kWithoutOwnerSecs;
    case Owner::Running:
    case Owner::Unknown:
        break;
    }
    return false;
}

} // namespace

SermonWorkFolder::SermonWorkFolder(const QString &root)
{
    const QString parent = root.isEmpty() ? defaultRoot() : root;
    if (parent.isEmpty() || !QDir().mkpath(parent)) {
        m_error = tr("the folder %1 could not be made").arg(QDir::toNativeSeparators(parent));
        return;
    }
    QTemporaryDir folder(parent + QLatin1Char('/') + QLatin1String(kFolderPattern));
    if (!folder.isValid()) {
        m_error = folder.errorString();
        return;
    }
    QFile owner(folder.filePath(QLatin1String(kOwnerFile)));
    const QByteArray record = ownerRecord();
    if (!owner.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || owner.write(record) != record.size() || !owner.flush()) {
        m_error = owner.errorString();
        return; // the temporary folder removes itself
    }
    owner.close();
    folder.setAutoRemove(false);
    m_path = folder.path();
}

SermonWorkFolder::~SermonWorkFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString SermonWorkFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

QString SermonWorkFolder::defaultRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/work");
}

int SermonWorkFolder::removeStale(const QString &root, const QDateTime &now)
{
    const QString parent = root.isEmpty() ? defaultRoot() : root;
    if (parent.isEmpty())
        return 0;
    const QFileInfoList folders = QDir(parent).entryInfoList(
        {QLatin1String(kFolderFilter)}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    int removed = 0;
    for (const QFileInfo &folder : folders) {
        // Never through a link: the folder it points to is not ours to empty.
        if (folder.isSymLink() || !isStale(folder, now))
            continue;
        if (QDir(folder.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
