/*
 * Decides whether a chosen notes folder can replace the one in use, and finds free names for files
 * carried into a folder that already has them. relation() first compares the two paths as written,
 * made absolute and clean. Only when they come out Apart does it compare them again with links
 * resolved. plan() turns that relation, plus the chosen folder's state on disk, into a refusal
 * with a message, a question, or a plain move. freeName() keeps asking the caller's predicate
 * about numbered names until one is free.
 */
#include "data/notesfoldermove.h"

#include "data/notesfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace NotesFolderMove {

namespace {

// Every message here is looked up under the one context "NotesFolderMove".
QString tr(const char *text)
{
    return QCoreApplication::translate("NotesFolderMove", text);
}

// A relative path is made absolute against the current working directory before cleaning, so "./b"
// and "a/../b" compare equal to the same absolute path.
QString clean(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// The trailing separator keeps "/home/notes2" from counting as inside "/home/notes", while
// "/home/notes/Sermons" does count; equal paths are never inside each other.
bool within(const QString &inner, const QString &outer)
{
    // A root ("/", "C:/") already ends in its separator.
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner != outer && inner.startsWith(prefix);
}

Relation compare(const QString &current, const QString &chosen)
{
    if (current == chosen)
        return Relation::Same;
    if (within(chosen, current))
        return Relation::Inside;
    if (within(current, chosen))
        return Relation::Contains;
    return Relation::Apart;
}

// The path with every link resolved as far as it exists; the rest as written.
QString resolved(const QString &path)
{
    QString existing = path;
    QString rest;
    // Strips one component at a time until an existing part is left, moving the tail into rest:
    // with only "/a/link" existing, "/a/link/new/x" gives existing "/a/link" and rest "/new/x".
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // No slash, or only the leading one, means nothing but the root or a bare name is left, so
        // the path goes back unresolved.
        if (slash <= 0)
            return path;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    // An empty canonical path (resolution failed) also falls back to the path as written.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : QDir::cleanPath(canonical + rest);
}

} // namespace

Relation relation(const QString &current, const QString &chosen)
{
    // Only Apart falls through, so a link pointing at the folder in use, or into it, is still
    // caught by the resolved comparison.
    const Relation written = compare(clean(current), clean(chosen));
    if (written != Relation::Apart)
        return written;
    return compare(resolved(clean(current)), resolved(clean(chosen)));
}

Plan plan(const QString &current, const QString &chosen)
{
    const QString shown = QDir::toNativeSeparators(clean(chosen));
    switch (relation(current, chosen)) {
    case Relation::Same:
        return {Step::Refuse, tr("%1 is already the notes folder.").arg(shown)};
    case Relation::Inside:
        return {
            Step::Refuse,
            tr("%1 lies inside the notes folder in use; choose a folder outside it.").arg(shown)};
    case Relation::Contains:
        return {Step::Refuse,
                tr("The notes folder in use lies inside %1; choose a folder that does not "
                   "hold it.")
                    .arg(shown)};
    case Relation::Apart:
        break;
    }
    // These checks use the chosen path as given; a folder that does not exist yet passes all of
    // them and gets Move.
    const QFileInfo info(chosen);
    if (info.exists() && !info.isDir())
        return {Step::Refuse, tr("%1 is a file, not a folder.").arg(shown)};
    if (info.exists() && !info.isWritable())
        return {Step::Refuse, tr("Verantis may not write in %1.").arg(shown)};
    if (info.exists() && NotesFolder::holdsOwnFiles(chosen))
        return {Step::Ask, QString()};
    return {Step::Move, QString()};
}

QString freeName(const QString &relative, const std::function<bool(const QString &)> &taken)
{
    if (!taken(relative))
        return relative;
    // With no slash, slash is -1, so folder is empty and name is the whole path.
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString folder = relative.left(slash + 1);
    const QString name = relative.mid(slash + 1);
    // A leading dot is part of the name, not an ending.
    int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 (".hidden") or none puts the number at the end: ".hidden" gives ".hidden (2)",
    // "Advent.odt" gives "Advent (2).odt".
    if (dot <= 0)
        dot = name.size();
    const QString stem = name.left(dot);
    const QString ending = name.mid(dot);
    // The loop has no upper bound; it ends only when taken() reports a candidate free.
    for (int n = 2;; ++n) {
        const QString candidate =
            folder + stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ending;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace NotesFolderMove
