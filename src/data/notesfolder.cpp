#include "data/notesfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace NotesFolder {

namespace {

QString &chosen()
{
    static QString folder;
    return folder;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("NotesFolder", text);
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// Every file of ours under folder, as paths relative to it.
QStringList ownFiles(const QString &folder)
{
    const QDir root(folder);
    QStringList files;
    for (const QString &name : ownNames()) {
        const QFileInfo info(root.filePath(name));
        if (info.isSymLink())
            continue;
        if (info.isFile()) {
            files << name;
        } else if (info.isDir()) {
            QDirIterator it(info.filePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << root.relativeFilePath(it.next());
        }
    }
    return files;
}

} // namespace

QString defaultPath()
{
    const QString home = QStandardPaths::isTestModeEnabled()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        : QDir::homePath();
    return QDir(home).filePath(QStringLiteral("Verantis"));
}

QString path()
{
    return chosen().isEmpty() ? defaultPath() : chosen();
}

void use(const QString &folder)
{
    chosen() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString notesFile()
{
    return QDir(path()).filePath(QStringLiteral("user_notes.xml"));
}

QString sermonsFolder()
{
    return QDir(path()).filePath(QStringLiteral("Sermons"));
}

QString libraryFolder()
{
    return QDir(path()).filePath(QStringLiteral("library"));
}

QStringList ownNames()
{
    return {QStringLiteral("user_notes.xml"), QStringLiteral("Sermons"), QStringLiteral("library"),
            QStringLiteral("merged")};
}

bool holdsOwnFiles(const QString &folder)
{
    return !ownFiles(folder).isEmpty();
}

bool moveOwnFiles(const QString &from, const QString &to, QString *reason)
{
    const QString source = QDir::cleanPath(QDir(from).absolutePath());
    const QString target = QDir::cleanPath(QDir(to).absolutePath());
    if (source == target)
        return true;
    if (target.startsWith(source + QLatin1Char('/'))) {
        *reason = tr("The new folder %1 lies inside the current one.")
                      .arg(QDir::toNativeSeparators(target));
        return false;
    }
    const QStringList files = ownFiles(source);
    const QDir in(source);
    const QDir out(target);
    for (const QString &file : files) {
        if (QFileInfo::exists(out.filePath(file))) {
            *reason = tr("%1 already exists; nothing was moved.")
                          .arg(QDir::toNativeSeparators(out.filePath(file)));
            return false;
        }
    }

    QStringList copied;
    const auto undo = [&copied, &out] {
        for (const QString &file : std::as_const(copied))
            QFile::remove(out.filePath(file));
    };
    for (const QString &file : files) {
        const QString copy = out.filePath(file);
        if (!QDir().mkpath(QFileInfo(copy).absolutePath())
            || !QFile::copy(in.filePath(file), copy)) {
            undo();
            *reason = tr("%1 could not be copied to %2; nothing was moved.")
                          .arg(QDir::toNativeSeparators(in.filePath(file)),
                               QDir::toNativeSeparators(target));
            return false;
        }
        copied << file;
        const QByteArray original = digest(in.filePath(file));
        if (original.isEmpty() || original != digest(copy)) {
            undo();
            *reason = tr("The copy of %1 did not match the original; nothing was moved.")
                          .arg(QDir::toNativeSeparators(in.filePath(file)));
            return false;
        }
    }
    // Every copy is whole: only now do the originals go.
    for (const QString &file : files)
        QFile::remove(in.filePath(file));
    for (const QString &name : ownNames()) {
        if (QFileInfo(in.filePath(name)).isDir()) {
            // Empty folders left behind; a folder that still holds something stays.
            QDirIterator it(in.filePath(name), QDir::Dirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QStringList folders;
            while (it.hasNext())
                folders.prepend(it.next());
            for (const QString &folder : std::as_const(folders))
                QDir().rmdir(folder);
            QDir().rmdir(in.filePath(name));
        }
    }
    return true;
}

} // namespace NotesFolder
