#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// One saved tab of the workspace, as kept in the settings store's "tabs" list.
struct WorkspaceTab
{
    enum class Kind { Bible, Document, Sermon, Settings, Search, Library };

    Kind kind = Kind::Bible;
    // Bible tabs
    QString translation;
    int book = 0;
    int chapter = 0;
    // Document tabs; sermon tabs keep their sermon's file here (empty when never saved)
    QString filePath;
    QString title;

    static WorkspaceTab bible(const QString &translation, int book, int chapter);
    static WorkspaceTab document(const QString &filePath, const QString &title);
    static WorkspaceTab sermon(const QString &filePath);
    // A tab that keeps nothing but its kind.
    static WorkspaceTab of(Kind kind);

    bool operator==(const WorkspaceTab &other) const;
};

// The saved tabs and which one was current, with the stored string format:
// "B|translation|book|chapter", "D|path|title", "S" or "S|path", "T", "H", "L".
struct Workspace
{
    QList<WorkspaceTab> tabs;
    // Index into tabs; -1 for none.
    int activeIndex = 0;
    // The store held no tab list at all (a first start, or every tab was closed before
    // quitting). A list whose entries all fail to read is not empty: it restores no tab.
    bool storedEmpty = true;

    static QString encode(const WorkspaceTab &tab);
    // Nothing for an entry that names no tab. Older workspaces wrote Bible tabs as
    // "translation|book|chapter"; those are read too.
    static std::optional<WorkspaceTab> decode(const QString &entry);

    QStringList encodedTabs() const;
    // Entries that name no tab are dropped.
    static QList<WorkspaceTab> decodeTabs(const QStringList &entries);

    // The saved index of the current one among open tabs, of which only those marked in
    // `saved` are written: the current tab itself, else the nearest saved tab to its left,
    // else the first saved one; -1 when nothing is saved.
    static int savedActiveIndex(const QList<bool> &saved, int current);

    // "tabs" and "activeIndex" in the settings store's "Workspace" group. On loading, the
    // active index is moved past entries that could not be read, so it names the same tab.
    static Workspace load(QSettings &settings);
    void save(QSettings &settings) const;
};
