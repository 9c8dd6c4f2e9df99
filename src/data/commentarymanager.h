#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

class QByteArray;
class QThread;

// One comment: it covers verse..lastVerse of a chapter. Verse 0 is the chapter's
// introduction, chapter 0 the book's.
struct CommentaryEntry
{
    int book = 0; // 1-66
    int chapter = 0;
    int verse = 0;
    int lastVerse = 0;
    QString heading; // plain text, may be empty
    QString html; // simple HTML from outside: shown in a safe text view
};

struct Commentary
{
    QString name; // the module's description written in the file, else the file's base name
    QString module; // the SWORD module it was made from, when the file says so
    QString filePath;
    bool loaded = false;
    QString error; // why the file could not be read completely; empty when it could

    // Sorted by book, chapter, verse and last verse.
    QList<CommentaryEntry> entries;
    // book * 1000 + chapter -> first index in entries and the count of that chapter's entries.
    QHash<int, QPair<int, int>> chapters;

    // The entry covering the verse (the one starting nearest before it when several do),
    // or null.
    const CommentaryEntry *entryFor(int book, int chapter, int verse) const;
    // Every entry of the chapter in verse order, introductions first.
    QList<const CommentaryEntry *> chapterEntries(int book, int chapter) const;
};

// Process-wide store of the commentaries found in the "commentaries" folder. The file format
// (written by verantis-import commentary):
//   <commentary module="Scofield" name="Scofield Reference Notes, 1917 Edition">
//     <entry book="43" chapter="3" verse="3" to="3" heading="...">HTML as text</entry>
//   </commentary>
// "to" is the last verse covered (the verse itself when missing); "heading" is optional.
// A commentary file is read only when it is first needed: views ask for it in the background
// (loadInBackground) so the window never waits for a big one.
class CommentaryManager : public QObject
{
    Q_OBJECT

public:
    static CommentaryManager *instance();

    // Tests get a store of their own so that registrations never leak between cases.
    explicit CommentaryManager(QObject *parent = nullptr);
    // Waits for files still being read in the background.
    ~CommentaryManager() override;

    // Registers the files of the folder not registered yet; those already registered (and
    // loaded) stay as they are, also when their file has gone.
    void scanCommentaries(const QString &folderName);
    QStringList getCommentaryNames() const;
    // Loaded on first use; null for a name that is not registered.
    Commentary *getCommentary(const QString &name);
    void preloadCommentary(const QString &name);
    // The registration without loading it; null for a name that is not registered.
    const Commentary *findCommentary(const QString &name) const;
    bool isLoaded(const QString &name) const;
    bool isLoading(const QString &name) const { return m_loading.contains(name); }
    // Reads the commentary in a worker thread unless it is loaded or being read already;
    // commentaryLoaded(name) follows on this object's thread once it is in the store.
    void loadInBackground(const QString &name);

    const CommentaryEntry *entryFor(const QString &name, int book, int chapter, int verse);
    QList<const CommentaryEntry *> chapterEntries(const QString &name, int book, int chapter);

    // The commentary chosen last in any view (kept in the preferences between runs).
    QString rememberedCommentary() const { return m_remembered; }
    void setRememberedCommentary(const QString &name) { m_remembered = name; }
    // The commentary a new view opens with: the remembered one while it is installed, else the
    // first installed one, else none.
    QString commentaryToOpen() const;
    static QString commentaryToOpen(const QString &remembered, const QStringList &installed);

    // The name a file registers under: its root element's name attribute, else its base name.
    static QString commentaryNameForFile(const QString &filePath);
    // Reads commentary XML into the commentary's entries and chapter table; returns the error
    // text for a damaged file (the entries before the damage are kept), or empty. A set
    // cancel stops the reading between entries, keeping those read.
    static QString parseEntries(const QByteArray &data, Commentary &commentary,
                                bool yieldToEvents = false,
                                const std::atomic<bool> *cancel = nullptr);
    // Reads the registered commentary's file into it; safe in any thread when yieldToEvents
    // is false.
    static void readFile(Commentary &commentary, bool yieldToEvents,
                         const std::atomic<bool> *cancel = nullptr);

public slots:
    // Looks in the folder scanned last again (the "commentaries" folder before any scan) and
    // adds the files that came since; commentariesChanged follows when there are new ones.
    void rescanCommentaries();

signals:
    void commentariesChanged();
    void commentaryLoaded(const QString &name);

private:
    void loadFromFile(Commentary &commentary);
    void adoptLoaded(const QString &name, Commentary &&loaded);

    QMap<QString, Commentary> m_commentaries;
    QString m_folderName = QStringLiteral("commentaries");
    QString m_remembered;
    QString m_syncLoading; // file path being read on this thread
    QSet<QString> m_loading; // names being read in the background
    QList<QPointer<QThread>> m_workers;
};
