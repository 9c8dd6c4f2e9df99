#include "data/workspace.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QLatin1Char kSeparator('|');

// "D|path|title", where the title is the path's file name; a "|" inside the path must not
// cut it short.
QString documentPath(const QString &entry)
{
    const QString rest = entry.mid(2);
    for (qsizetype bar = rest.indexOf(kSeparator); bar >= 0;
         bar = rest.indexOf(kSeparator, bar + 1)) {
        const QString path = rest.left(bar);
        if (rest.mid(bar + 1) == QFileInfo(path).fileName())
            return path;
    }
    return entry.section(kSeparator, 1, 1);
}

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

WorkspaceTab WorkspaceTab::of(Kind kind)
{
    WorkspaceTab tab;
    tab.kind = kind;
    return tab;
}

bool WorkspaceTab::operator==(const WorkspaceTab &other) const
{
    return kind == other.kind && translation == other.translation && book == other.book
        && chapter == other.chapter && filePath == other.filePath && title == other.title;
}

QString Workspace::encode(const WorkspaceTab &tab)
{
    switch (tab.kind) {
    case WorkspaceTab::Kind::Bible:
        return QStringLiteral("B|%1|%2|%3")
            .arg(tab.translation, QString::number(tab.book), QString::number(tab.chapter));
    case WorkspaceTab::Kind::Document:
        return QStringLiteral("D|%1|%2").arg(tab.filePath, tab.title);
    case WorkspaceTab::Kind::Sermon:
        // A sermon never saved has no file to reopen.
        return tab.filePath.isEmpty() ? QStringLiteral("S") : QStringLiteral("S|") + tab.filePath;
    case WorkspaceTab::Kind::Settings:
        return QStringLiteral("T");
    case WorkspaceTab::Kind::Search:
        return QStringLiteral("H");
    case WorkspaceTab::Kind::Library:
        return QStringLiteral("L");
    }
    return QString();
}

std::optional<WorkspaceTab> Workspace::decode(const QString &entry)
{
    const QStringList fields = entry.split(kSeparator);
    const QString &letter = fields.first();
    WorkspaceTab tab;
    if (letter == QLatin1String("S")) {
        // The path is the rest of the entry, "|" and all.
        tab.kind = WorkspaceTab::Kind::Sermon;
        tab.filePath = entry.mid(2);
        return tab;
    }
    if (letter == QLatin1String("T")) {
        tab.kind = WorkspaceTab::Kind::Settings;
        return tab;
    }
    if (letter == QLatin1String("H")) {
        tab.kind = WorkspaceTab::Kind::Search;
        return tab;
    }
    if (letter == QLatin1String("L")) {
        tab.kind = WorkspaceTab::Kind::Library;
        return tab;
    }
    if (letter == QLatin1String("D")) {
        if (fields.size() <= 2)
            return std::nullopt;
        tab.kind = WorkspaceTab::Kind::Document;
        tab.filePath = documentPath(entry);
        tab.title = entry.mid(2 + tab.filePath.size() + 1);
        return tab;
    }
    const int at =
        letter == QLatin1String("B") ? (fields.size() > 3 ? 1 : -1) : (fields.size() > 2 ? 0 : -1);
    if (at < 0)
        return std::nullopt;
    tab.kind = WorkspaceTab::Kind::Bible;
    tab.translation = fields.at(at);
    tab.book = fields.at(at + 1).toInt();
    tab.chapter = fields.at(at + 2).toInt();
    return tab;
}

QStringList Workspace::encodedTabs() const
{
    QStringList entries;
    for (const WorkspaceTab &tab : tabs)
        entries << encode(tab);
    return entries;
}

QList<WorkspaceTab> Workspace::decodeTabs(const QStringList &entries)
{
    QList<WorkspaceTab> result;
    for (const QString &entry : entries) {
        if (const auto tab = decode(entry))
            result << *tab;
    }
    return result;
}

int Workspace::savedActiveIndex(const QList<bool> &saved, int current)
{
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
    const int storedActive = settings.value(QStringLiteral("activeIndex"), 0).toInt();
    settings.endGroup();

    workspace.storedEmpty = entries.isEmpty();
    // An unreadable entry before the current one must not shift it onto its neighbour.
    workspace.activeIndex = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const auto tab = decode(entries.at(i));
        if (!tab)
            continue;
        if (i <= storedActive || workspace.activeIndex < 0)
            workspace.activeIndex = int(workspace.tabs.size());
        workspace.tabs << *tab;
    }
    if (storedActive < 0)
        workspace.activeIndex = -1;
    return workspace;
}

void Workspace::save(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("Workspace"));
    settings.setValue(QStringLiteral("tabs"), encodedTabs());
    settings.setValue(QStringLiteral("activeIndex"), activeIndex);
    settings.endGroup();
}
