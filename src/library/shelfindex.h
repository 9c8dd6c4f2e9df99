#pragma once

#include "data/notemanager.h"
#include "data/versesearch.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace Xapian {
class Database;
}

// One full-text index over the whole shelf: the verses of every translation, commentary
// entries, dictionary and lexicon entries, the pastor's notes, sermons and library books (PDF
// pages, EPUB chapters). It lives in one Xapian database in the cache folder and is built on a
// worker thread of its own; each source (a book file, the notes, a sermon) is remembered with
// its version, so a later build reads only what changed and drops what went. A database that
// cannot be opened, or was written in another format, is removed and built again.
class ShelfIndex : public QObject
{
    Q_OBJECT

public:
    // In the order results are listed.
    enum class Kind { Bible, Commentary, Dictionary, Note, Sermon, Library };

    // Where a hit opens. source is the translation, commentary or dictionary name as its
    // store registers it, or the file of a sermon or library book; empty for a note.
    struct Place
    {
        Kind kind = Kind::Bible;
        QString source;
        int book = 0; // 1-66; chapter 0 is a book's introduction, verse 0 a chapter's
        int chapter = 0;
        int verse = 0;
        int lastVerse = 0; // a commentary entry covering several verses
        QString key; // a dictionary entry's key (its title in lower case)
        int page = 0; // a PDF's page, from 1
        QString anchor; // an EPUB chapter's anchor in the reader's page ("c3")
    };

    // A chapter as book (1-66) and chapter number.
    using ChapterId = QPair<int, int>;

    struct Hit
    {
        QString title; // "John 3:3 (KJV)", "Scofield: John 3:3", "Easton: Regeneration"
        QString snippet; // plain text around the hits
        QList<TextSpan> marks; // the hits in snippet
        Place place;
    };

    struct Group
    {
        Kind kind = Kind::Bible;
        QList<Hit> hits; // best first
        int estimated = 0; // about how many documents of the kind match
    };

    struct Result
    {
        QList<Group> groups; // only kinds with hits, in Kind order
        QString message; // why there are no hits (bad query, no index yet); empty otherwise
    };

    // What the index covers. Read by the worker: folders and files only, and the notes as a
    // copy taken on the window thread.
    struct Shelf
    {
        QStringList bibleFolders;
        QStringList commentaryFolders;
        QStringList dictionaryFolders;
        // The stores' parsed-file caches, used when they hold the file as it is now.
        QString bibleCacheFolder;
        QString dictionaryCacheFolder;
        QMap<QString, UserNote> notes;
        QString sermonsFolder;
        QString libraryFolder;
        // Where bundled pdftotext and unzip are looked for first.
        QString utilsFolder;

        // The program's shelf as the stores and the notes folder have it now; call on the
        // window thread.
        static Shelf current();
    };

    // Written into the database's metadata under kFormatKey; another value makes the next
    // opening build it again.
    static constexpr int kFormatVersion = 2;
    static constexpr char kFormatKey[] = "verantis-format";

    // The index folder under the user's cache location, empty when there is none.
    static QString defaultFolder();

    explicit ShelfIndex(const QString &folder, QObject *parent = nullptr);
    // Stops the worker between two documents and waits for it.
    ~ShelfIndex() override;

    QString folder() const { return m_folder; }
    void setShelf(const Shelf &shelf);
    Shelf shelf() const { return m_shelf; }

    // Brings the index up to date with the shelf in the background: new and changed sources
    // are read, gone ones removed. progress reports along the way, ready() when done.
    void build();
    // Reads one source again in the background, or removes it when its file has gone: a
    // translation, commentary or dictionary file, a sermon or a library book (path), or the
    // notes (Kind::Note, path ignored; the shelf's notes as setNotes gave them).
    void update(Kind kind, const QString &path = QString());
    // The notes changed: keeps the copy and reads them again.
    void updateNotes(const QMap<QString, UserNote> &notes);
    // True from build() or update() until ready().
    bool isBuilding() const { return m_pendingJobs > 0; }

    // Words, "a phrase", AND / OR / NOT and prefix* as Xapian's query parser reads them; up to
    // limit hits of each kind. Bad syntax gives no hits and a message, never an exception.
    Result search(const QString &query, int limit = 10);
    // The passages of the given kinds that share most with words, best first across the kinds:
    // what a question to the AI is grounded in. Words are plain words (anything but letters and
    // digits is dropped, so nothing in them is query syntax), any of them may match; each
    // snippet is about excerptBytes long. With chapters, only commentary entries and notes on
    // those chapters; then without words, all of them. None when there is no index yet.
    QList<Hit> passages(const QStringList &words, const QList<Kind> &kinds, int limit,
                        int excerptBytes, const QList<ChapterId> &chapters = {});

    // The heading of a kind's group: "Bible", "Commentaries", "Dictionaries", "My notes",
    // "Sermons", "Library".
    static QString kindName(Kind kind);
    // "es" for a Spanish source, else "en": from the SWORD module's language code when its
    // name starts with one ("spaRV1909eb", "engKJV2006eb"), else from the common words of the
    // sample text.
    static QString languageOf(const QString &module, const QString &sample);
    // The text of simple HTML (commentary entries, lexicon entries, EPUB chapters): tags out,
    // style and script content dropped, entities decoded, a blank where a block ends.
    static QString plainFromHtml(const QString &html);
    // Xapian's snippet (escaped for HTML, the hits between the two marks) as plain text with
    // the places of the hits.
    static QString unmarkSnippet(const QString &marked, const QString &start, const QString &end,
                                 QList<TextSpan> *marks);

signals:
    // From the window thread: sources read so far, of how many, and the one being read.
    void progress(int done, int total, const QString &what);
    // Every build and update asked for has finished; searches see all of it.
    void ready();

private:
    struct Job;
    void start(const std::shared_ptr<Job> &job);
    void run(const std::shared_ptr<Job> &job);
    void finished();
    Result search(const QString &query, int limit, bool retry);
    QList<Hit> passages(const QStringList &words, const QList<Kind> &kinds, int limit,
                        int excerptBytes, const QList<ChapterId> &chapters, bool retry);
    // Opens the database for searching, or brings it to its latest state; false (and why)
    // when there is none of this format yet.
    bool openReader(QString *message);

    QString m_folder;
    Shelf m_shelf;

    // The worker: one thread, jobs in the order asked
    QThreadPool m_pool;
    std::atomic<bool> m_cancel {false};
    int m_pendingJobs = 0;

    // Searching, on the caller's thread
    std::unique_ptr<Xapian::Database> m_reader;
};

Q_DECLARE_METATYPE(ShelfIndex::Place)
