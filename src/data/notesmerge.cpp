#include "data/notesmerge.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace NotesMerge {

QString joinLine()
{
    return QStringLiteral("\n----- also written on another machine -----\n");
}

namespace {

QStringList parts(const QString &text)
{
    return text.split(joinLine());
}

bool holdsAll(const QStringList &whole, const QStringList &some)
{
    return std::all_of(some.cbegin(), some.cend(),
                       [&whole](const QString &part) { return whole.contains(part); });
}

} // namespace

QString mergeText(const QString &base, const QString &ours, const QString &theirs)
{
    if (ours == theirs || theirs == base)
        return ours;
    if (ours == base)
        return theirs;
    // One side emptied the note while the other wrote to it: the writing is kept.
    if (ours.isEmpty())
        return theirs;
    if (theirs.isEmpty())
        return ours;
    // One side only wrote on where the other stopped: the longer text holds both.
    if (ours.startsWith(theirs))
        return ours;
    if (theirs.startsWith(ours))
        return theirs;
    const QStringList ourParts = parts(ours);
    const QStringList theirParts = parts(theirs);
    if (holdsAll(ourParts, theirParts))
        return ours;
    if (holdsAll(theirParts, ourParts))
        return theirs;
    QStringList all;
    for (const QString &part : ourParts + theirParts) {
        if (!all.contains(part))
            all.append(part);
    }
    std::sort(all.begin(), all.end());
    return all.join(joinLine());
}

QMap<QString, UserNote> merge(const QMap<QString, UserNote> &base,
                              const QMap<QString, UserNote> &ours,
                              const QMap<QString, UserNote> &theirs)
{
    QSet<QString> keys;
    for (const auto *side : {&base, &ours, &theirs}) {
        for (auto it = side->cbegin(); it != side->cend(); ++it)
            keys.insert(it.key());
    }

    QMap<QString, UserNote> merged;
    for (const QString &key : keys) {
        const UserNote b = base.value(key);
        const UserNote o = ours.value(key);
        const UserNote t = theirs.value(key);
        UserNote note = ours.contains(key) ? o : theirs.contains(key) ? t : b;
        note.text = mergeText(b.text, o.text, t.text);
        if (o.color == t.color || t.color == b.color)
            note.color = o.color;
        else if (o.color == b.color)
            note.color = t.color;
        else if (o.changed != t.changed)
            note.color = o.changed > t.changed ? o.color : t.color;
        else
            note.color = std::max(o.color, t.color); // same moment: both machines pick alike
        note.changed = std::max(o.changed, t.changed);
        // A missing entry reads as an empty one, so a dropped entry stays dropped unless the
        // other side changed it; an entry left with nothing in it is not kept.
        if (!note.text.isEmpty() || !note.color.isEmpty())
            merged.insert(key, note);
    }
    return merged;
}

} // namespace NotesMerge
