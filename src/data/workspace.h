#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// One saved tab of the workspace, as kept in the settings store's "tabs" list.
struct WorkspaceTab
{
    // The keys the stored entries begin with. A kind added later needs only a key of its own:
    // everything it keeps goes into place.
    struct Kind
    {
        static constexpr const char *Bible = "B";
        static constexpr const char *Document = "D";
        static constexpr const char *Sermon = "S";
        static constexpr const char *Settings = "T";
        static constexpr const char *Search = "H";
        static constexpr const char *Library = "L";
        static constexpr const char *Comparison = "C";
        static constexpr const char *Commentary = "M";
        static constexpr const char *Sermons = "R";
        static constexpr const char *WordStudy = "W";
    };

    QString kind = QString::fromLatin1(Kind::Bible);
    // Bible tabs (and any kind that shows a chapter)
    QString translation;
    int book = 0;
    int chapter = 0;
    // Document tabs; sermon tabs keep their sermon's file here (empty when never saved)
    QString filePath;
    QString title;
    // Where in itself the tab was (the verse at the top, a page, a query...), by name. Kept
    // beside the entry, so older versions read the entry and ignore the rest.
    QMap<QString, QString> place;

    static WorkspaceTab bible(const QString &translation, int book, int chapter);
    static WorkspaceTab document(const QString &filePath, const QString &title);
    static WorkspaceTab sermon(const QString &filePath);
    // A tab that keeps nothing but its kind.
    static WorkspaceTab of(const QString &kind);

    bool is(const char *key) const { return kind == QLatin1String(key); }
    int placeNumber(const QString &name) const { return place.value(name).toInt(); }
    bool operator==(const WorkspaceTab &other) const;
};

// The saved tabs and which one was current, with the stored string format:
// "B|translation|book|chapter", "D|path|title", "S" or "S|path", "T", "H", "L", and for the
// kinds that came later their key alone. A parallel "places" list holds each tab's place as a
// JSON object (with the fields of a later kind), "" for none.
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
    // The tab's place (and the fields a later kind does not write into its entry); "" when
    // there is nothing to keep.
    static QString encodePlace(const WorkspaceTab &tab);
    // Reads what encodePlace wrote into tab; anything else leaves tab as it is.
    static void decodePlace(const QString &stored, WorkspaceTab *tab);

    QStringList encodedTabs() const;
    QStringList encodedPlaces() const;
    // Entries that name no tab are dropped; places pair with entries by position.
    static QList<WorkspaceTab> decodeTabs(const QStringList &entries,
                                          const QStringList &places = {});

    // The saved index of the current one among open tabs, of which only those marked in
    // `saved` are written: the current tab itself, else the nearest saved tab to its left,
    // else the first saved one; -1 when nothing is saved.
    static int savedActiveIndex(const QList<bool> &saved, int current);

    // "tabs", "places" and "activeIndex" in the settings store's "Workspace" group. On
    // loading, the active index is moved past entries that could not be read, so it names the
    // same tab.
    static Workspace load(QSettings &settings);
    void save(QSettings &settings) const;
};
