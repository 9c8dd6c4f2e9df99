/*
 * Decides where the notes folder lies and moves the program's own files (user_notes.xml and the
 * Sermons, library and merged folders) from one folder to another. A folder set by use overrides
 * the default under the home folder, or under the generic data location in test mode. Both moves
 * list the own files, skipping symbolic links, then carry copies each one, compares SHA-256
 * digests and deletes originals only after every copy matched. moveOwnFiles refuses any name
 * clash; bringOwnFilesAlong drops identical twins, gives clashing files a free name and leaves the
 * listed files behind.
 */
#include "data/notesfolder.h"

#include "data/notesfoldermove.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace NotesFolder {

namespace {

// The folder set by use, held in a function-local static shared by every caller; empty means
// defaultPath.
QString &chosen()
{
    static QString folder;
    return folder;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("NotesFolder", text);
}

// SHA-256 of the file's contents; empty when it cannot be opened or read, which callers treat as
// no match, so an unreadable file never counts as identical or as a good copy.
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
        // Linked entries are left out, here at the top and through NoSymLinks below, so only real
        // files are listed.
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
    // Stored as a cleaned absolute path; an empty folder sends path back to defaultPath.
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

namespace {

struct Copy
{
    QString from; // relative to the source folder
    QString to; // relative to the target folder
};

// Copies each file and checks each copy against its original; only when every copy is whole
// do the originals go, with the twins (originals the target already holds identically). On
// any failure the copies made so far are removed again and every original stays.
bool carry(const QString &source, const QString &target, const QList<Copy> &copies,
           const QStringList &twins, QString *reason)
{
    const QDir in(source);
    const QDir out(target);
    QStringList copied;
    QStringList made; // folders made for the copies, deepest first
    const auto undo = [&copied, &made, &out] {
        for (const QString &file : std::as_const(copied))
            QFile::remove(out.filePath(file));
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder);
    };
    for (const Copy &file : copies) {
        const QString copy = out.filePath(file.to);
        QStringList missing;
        // Walks up from the copy's folder, collecting each one not there yet, and stops at the
        // target itself: for "Sermons/a/b.txt" into an empty target it gathers target/Sermons/a,
        // then target/Sermons, deepest first, so undo can rmdir them in order.
        for (QString folder = QFileInfo(copy).absolutePath();
             !QFileInfo::exists(folder) && folder.size() > target.size();
             folder = QFileInfo(folder).absolutePath())
            missing << folder;
        const bool folderMade = QDir().mkpath(QFileInfo(copy).absolutePath());
        // Prepending keeps the whole list deepest first across files, since a later copy may make
        // folders below those made earlier.
        made = missing + made;
        if (!folderMade || !QFile::copy(in.filePath(file.from), copy)) {
            undo();
            *reason = tr("%1 could not be copied to %2; nothing was moved.")
                          .arg(QDir::toNativeSeparators(in.filePath(file.from)),
                               QDir::toNativeSeparators(target));
            return false;
        }
        copied << file.to;
        // The copy is checked against its source; an empty source digest fails too, and the copy
        // just made is then removed by undo.
        const QByteArray original = digest(in.filePath(file.from));
        if (original.isEmpty() || original != digest(copy)) {
            undo();
            *reason = tr("The copy of %1 did not match the original; nothing was moved.")
                          .arg(QDir::toNativeSeparators(in.filePath(file.from)));
            return false;
        }
    }
    // Every copy is whole: only now do the originals go.
    for (const Copy &file : copies)
        QFile::remove(in.filePath(file.from));
    for (const QString &file : twins)
        QFile::remove(in.filePath(file));
    for (const QString &name : ownNames()) {
        if (QFileInfo(in.filePath(name)).isDir()) {
            // Empty folders left behind; a folder that still holds something stays.
            QDirIterator it(in.filePath(name), QDir::Dirs | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QStringList folders;
            // Prepending puts the deepest folders first, so each is emptied of subfolders before
            // its parent; rmdir fails on any folder that still holds files, which then stays.
            while (it.hasNext())
                folders.prepend(it.next());
            for (const QString &folder : std::as_const(folders))
                QDir().rmdir(folder);
            QDir().rmdir(in.filePath(name));
        }
    }
    return true;
}

// Refuses a target inside the source: the copies would be carried again.
bool separate(const QString &source, const QString &target, QString *reason)
{
    // The added slash keeps a sibling such as "/a/notes2" from counting as inside "/a/notes".
    if (!target.startsWith(source + QLatin1Char('/')))
        return true;
    *reason =
        tr("The new folder %1 lies inside the current one.").arg(QDir::toNativeSeparators(target));
    return false;
}

} // namespace

bool moveOwnFiles(const QString &from, const QString &to, QString *reason)
{
    const QString source = QDir::cleanPath(QDir(from).absolutePath());
    const QString target = QDir::cleanPath(QDir(to).absolutePath());
    // Moving a folder onto itself does nothing and succeeds.
    if (source == target)
        return true;
    if (!separate(source, target, reason))
        return false;
    const QDir out(target);
    QList<Copy> copies;
    for (const QString &file : ownFiles(source)) {
        // A single clash stops the whole move before any file is copied.
        if (QFileInfo::exists(out.filePath(file))) {
            *reason = tr("%1 already exists; nothing was moved.")
                          .arg(QDir::toNativeSeparators(out.filePath(file)));
            return false;
        }
        copies.append({file, file});
    }
    return carry(source, target, copies, {}, reason);
}

bool bringOwnFilesAlong(const QString &from, const QString &to, const QStringList &leave,
                        QString *reason)
{
    const QString source = QDir::cleanPath(QDir(from).absolutePath());
    const QString target = QDir::cleanPath(QDir(to).absolutePath());
    if (source == target)
        return true;
    if (!separate(source, target, reason))
        return false;
    const QDir in(source);
    const QDir out(target);
    QList<Copy> copies;
    QStringList twins;
    QSet<QString> planned;
    const auto taken = [&out, &planned](const QString &file) {
        return planned.contains(file) || QFileInfo::exists(out.filePath(file));
    };
    for (const QString &file : ownFiles(source)) {
        // Files in leave are neither copied nor removed.
        if (leave.contains(file))
            continue;
        // A file the target already holds with the same contents is not copied; its original is
        // removed once every other copy has succeeded.
        if (QFileInfo(out.filePath(file)).isFile()) {
            const QByteArray there = digest(out.filePath(file));
            if (!there.isEmpty() && there == digest(in.filePath(file))) {
                twins << file;
                continue;
            }
        }
        // taken counts names already planned in this pass as well as files on disk, so two sources
        // that clash with one target name are weighed against each other too.
        const QString name = NotesFolderMove::freeName(file, taken);
        planned.insert(name);
        copies.append({file, name});
    }
    return carry(source, target, copies, twins, reason);
}

} // namespace NotesFolder
