/*
 * Turns the workspace's tabs into two parallel string lists in the settings store, and reads them
 * back. encode and decode handle each tab's entry, a short '|'-separated line whose first field is
 * the kind key. encodePlace and decodePlace handle the matching JSON object, which holds place
 * names and, for every kind except Bible, Document and Sermon, the tab's own fields under '_'
 * keys. decodePlace must run after decode, because the tab's kind decides which of those keys it
 * applies. load and save handle both lists and the active index.
 */
#include "data/workspace.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

const QLatin1Char kSeparator('|');

// "D|path|title", where the title is the path's file name; a "|" inside the path must not
// cut it short.
QString documentPath(const QString &entry)
{
    // Tries each '|' after "D|" in turn and takes the first split whose right side is the left
    // side's file name: for "D|/a|b/n.txt|n.txt", "/a" (name "a") fails and "/a|b/n.txt" is
    // returned. When no split matches, as with a title that differs from the file name, the path
    // ends at the next '|'.
    const QString rest = entry.mid(2);
    for (qsizetype bar = rest.indexOf(kSeparator); bar >= 0;
         bar = rest.indexOf(kSeparator, bar + 1)) {
        const QString path = rest.left(bar);
        if (rest.mid(bar + 1) == QFileInfo(path).fileName())
            return path;
    }
    return entry.section(kSeparator, 1, 1);
}

// The kinds whose entries hold their fields themselves; the others keep them with the place.
bool writesFieldsInEntry(const WorkspaceTab &tab)
{
    using K = WorkspaceTab::Kind;
    // Only these three kinds have entry formats with room for their fields; every other kind keeps
    // translation, book, chapter, file and title in its place object.
    for (const char *key : {K::Bible, K::Document, K::Sermon}) {
        if (tab.is(key))
            return true;
    }
    return false;
}

// A later kind's key: letters alone, so it can never be read as an older entry.
bool isKindKey(const QString &entry)
{
    // One to eight letters, with no '|' or digits, so such an entry splits into a single field,
    // which decode reads as a kind.
    if (entry.isEmpty() || entry.size() > 8)
        return false;
    for (const QChar c : entry) {
        if (!c.isLetter())
            return false;
    }
    return true;
}

// decodePlace reads keys that start with '_' as these fields and all other keys as place names.
const char *const kTranslationField = "_translation";
const char *const kBookField = "_book";
const char *const kChapterField = "_chapter";
const char *const kFileField = "_file";
const char *const kTitleField = "_title";

} // namespace

WorkspaceTab WorkspaceTab::bible(const QString &translation, int book, int chapter)
{
    WorkspaceTab tab;
    tab.translation = translation;
    tab.book = book;
    tab.chapter = chapter;
    return tab;
}

WorkspaceTab WorkspaceTab::document(const QString &filePath, const QString &title)
{
    WorkspaceTab tab = of(Kind::Document);
    tab.filePath = filePath;
    tab.title = title;
    return tab;
}

WorkspaceTab WorkspaceTab::sermon(const QString &filePath)
{
    WorkspaceTab tab = of(Kind::Sermon);
    tab.filePath = filePath;
    return tab;
}

WorkspaceTab WorkspaceTab::of(const QString &kind)
{
    WorkspaceTab tab;
    tab.kind = kind;
    return tab;
}

bool WorkspaceTab::operator==(const WorkspaceTab &other) const
{
    return kind == other.kind && translation == other.translation && book == other.book
        && chapter == other.chapter && filePath == other.filePath && title == other.title
        && place == other.place;
}

QString Workspace::encode(const WorkspaceTab &tab)
{
    using K = WorkspaceTab::Kind;
    if (tab.is(K::Bible)) {
        return QStringLiteral("B|%1|%2|%3")
            .arg(tab.translation, QString::number(tab.book), QString::number(tab.chapter));
    }
    if (tab.is(K::Document))
        return QStringLiteral("D|%1|%2").arg(tab.filePath, tab.title);
    if (tab.is(K::Sermon)) {
        // A sermon never saved has no file to reopen.
        return tab.filePath.isEmpty() ? QStringLiteral("S") : QStringLiteral("S|") + tab.filePath;
    }
    // Any other kind is written as its key alone. A key that isKindKey rejects gives "", which
    // decode reads as no tab, so that tab is dropped on the next load.
    return isKindKey(tab.kind) ? tab.kind : QString();
}

std::optional<WorkspaceTab> Workspace::decode(const QString &entry)
{
    const QStringList fields = entry.split(kSeparator);
    const QString &letter = fields.first();
    WorkspaceTab tab;
    // Checked before the single-field case, so "S" alone is a never-saved sermon with an empty
    // path, and "S|a|b" keeps "a|b" as its path.
    if (letter == QLatin1String(WorkspaceTab::Kind::Sermon)) {
        // The path is the rest of the entry, "|" and all.
        tab.kind = letter;
        tab.filePath = entry.mid(2);
        return tab;
    }
    if (letter == QLatin1String(WorkspaceTab::Kind::Document)) {
        if (fields.size() <= 2)
            return std::nullopt;
        tab.kind = letter;
        tab.filePath = documentPath(entry);
        // The title is whatever follows the path and its '|', so it may hold '|' itself.
        tab.title = entry.mid(2 + tab.filePath.size() + 1);
        return tab;
    }
    // "B" alone skips this and falls through, to be rejected below because it has no location.
    if (fields.size() == 1 && letter != QLatin1String(WorkspaceTab::Kind::Bible)) {
        if (!isKindKey(letter))
            return std::nullopt;
        tab.kind = letter;
        return tab;
    }
    // New Bible entries hold their fields after "B|". Older ones ("translation|book|chapter")
    // start at field 0. Numbers that fail to parse read as 0.
    const int at =
        letter == QLatin1String("B") ? (fields.size() > 3 ? 1 : -1) : (fields.size() > 2 ? 0 : -1);
    if (at < 0)
        return std::nullopt;
    tab.translation = fields.at(at);
    tab.book = fields.at(at + 1).toInt();
    tab.chapter = fields.at(at + 2).toInt();
    return tab;
}

QString Workspace::encodePlace(const WorkspaceTab &tab)
{
    QJsonObject object;
    for (auto it = tab.place.cbegin(); it != tab.place.cend(); ++it)
        object.insert(it.key(), it.value());
    if (!writesFieldsInEntry(tab)) {
        const auto keep = [&object](const char *field, const QString &value) {
            if (!value.isEmpty())
                object.insert(QLatin1String(field), value);
        };
        keep(kTranslationField, tab.translation);
        // Zero and empty fields are left out, so decodePlace leaves those fields of the tab at
        // what they were.
        keep(kBookField, tab.book ? QString::number(tab.book) : QString());
        keep(kChapterField, tab.chapter ? QString::number(tab.chapter) : QString());
        keep(kFileField, tab.filePath);
        keep(kTitleField, tab.title);
    }
    // An empty object is stored as "", which decodePlace ignores.
    if (object.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void Workspace::decodePlace(const QString &stored, WorkspaceTab *tab)
{
    if (stored.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    // For Bible, Document and Sermon tabs the '_' keys are skipped, because their entries already
    // gave those fields.
    const bool fieldsInPlace = !writesFieldsInEntry(*tab);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            continue;
        const QString key = it.key();
        const QString value = it.value().toString();
        if (!key.startsWith(QLatin1Char('_')))
            tab->place.insert(key, value);
        else if (!fieldsInPlace)
            continue;
        else if (key == QLatin1String(kTranslationField))
            tab->translation = value;
        else if (key == QLatin1String(kBookField))
            tab->book = value.toInt();
        else if (key == QLatin1String(kChapterField))
            tab->chapter = value.toInt();
        else if (key == QLatin1String(kFileField))
            tab->filePath = value;
        else if (key == QLatin1String(kTitleField))
            tab->title = value;
    }
}

QStringList Workspace::encodedTabs() const
{
    QStringList entries;
    for (const WorkspaceTab &tab : tabs)
        entries << encode(tab);
    return entries;
}

QStringList Workspace::encodedPlaces() const
{
    QStringList places;
    for (const WorkspaceTab &tab : tabs)
        places << encodePlace(tab);
    return places;
}

QList<WorkspaceTab> Workspace::decodeTabs(const QStringList &entries, const QStringList &places)
{
    QList<WorkspaceTab> result;
    for (int i = 0; i < entries.size(); ++i) {
        auto tab = decode(entries.at(i));
        if (!tab)
            continue;
        // places.value(i) gives "" past the end of a shorter places list, and decodePlace then
        // leaves the tab as decode made it.
        decodePlace(places.value(i), &*tab);
        result << *tab;
    }
    return result;
}

int Workspace::savedActiveIndex(const QList<bool> &saved, int current)
{
    // Walks the tabs up to current and counts the saved ones as written. active takes the written
    // index of each saved tab at or left of current, or of the first saved tab after it when none
    // lies to the left. With saved true, false, true: current 1 gives 0, and current 2 gives 1.
    int active = -1;
    int written = 0;
    for (int i = 0; i < saved.size(); ++i) {
        if (saved.at(i)) {
            if (i <= current || active < 0)
                active = written;
            ++written;
        }
        if (i >= current && active >= 0)
            break;
    }
    return active;
}

Workspace Workspace::load(QSettings &settings)
{
    Workspace workspace;
    settings.beginGroup(QStringLiteral("Workspace"));
    const QStringList entries = settings.value(QStringLiteral("tabs")).toStringList();
    const QStringList places = settings.value(QStringLiteral("places")).toStringList();
    const int storedActive = settings.value(QStringLiteral("activeIndex"), 0).toInt();
    settings.endGroup();

    workspace.storedEmpty = entries.isEmpty();
    // An unreadable entry before the current one must not shift it onto its neighbour.
    workspace.activeIndex = -1;
    // The current tab is the last readable one at or before storedActive, or else the first
    // readable one after it. With entries bad, A, B: storedActive 2 gives index 1 (B), and
    // storedActive 0 gives index 0 (A).
    for (int i = 0; i < entries.size(); ++i) {
        auto tab = decode(entries.at(i));
        if (!tab)
            continue;
        decodePlace(places.value(i), &*tab);
        if (i <= storedActive || workspace.activeIndex < 0)
            workspace.activeIndex = int(workspace.tabs.size());
        workspace.tabs << *tab;
    }
    // A stored negative index means no tab was current, whatever the loop chose.
    if (storedActive < 0)
        workspace.activeIndex = -1;
    return workspace;
}

void Workspace::save(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("Workspace"));
    settings.setValue(QStringLiteral("tabs"), encodedTabs());
    settings.setValue(QStringLiteral("places"), encodedPlaces());
    settings.setValue(QStringLiteral("activeIndex"), activeIndex);
    settings.endGroup();
}
