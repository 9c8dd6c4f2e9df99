#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// One highlight, margin note or chapter note (verse 0).
struct UserNote
{
    QString book;
    int chapter = 0;
    int verse = 0;
    QString text;
    QString color;
    // When the entry last changed, in milliseconds since 1970 (UTC); 0 when not known.
    qint64 changed = 0;

    friend bool operator==(const UserNote &a, const UserNote &b)
    {
        return a.book == b.book && a.chapter == b.chapter && a.verse == b.verse && a.text == b.text
            && a.color == b.color && a.changed == b.changed;
    }
    friend bool operator!=(const UserNote &a, const UserNote &b) { return !(a == b); }
};

// The user's highlights and notes, kept in user_notes.xml in the notes folder and rewritten
// after every change. The file is watched: what another program writes there (a sync engine
// bringing another machine's notes) is merged into the notes in memory, and the conflict
// copies sync engines leave beside it are merged too and then kept in a "merged" folder.
class NoteManager : public QObject
{
    Q_OBJECT

public:
    static NoteManager *instance();

    // Tests point a store of their own at a file in a temporary folder.
    explicit NoteManager(const QString &filePath, QObject *parent = nullptr);
    ~NoteManager() override = default;

    // Reads the file again; notesReloaded follows, since any note may have changed.
    void loadNotes();
    // Keeps the notes in another file from now on (the notes folder changed): reads it,
    // watches it instead of the old one and emits notesReloaded, so open pages show its notes.
    // Changes the old file has not taken (a failed write) are not carried over: persist first.
    void useFile(const QString &filePath);
    // Writes every note to the file; false when the file could not be replaced (it then
    // stays as it was, and the notes stay in memory as unsaved).
    bool persist();
    // Text and colour of an entry are kept apart, so no action costs the other one: for a
    // verse, an empty text changes only the colour (highlighting, removing a highlight) and
    // a text changes the note and keeps the colour unless a colour is given too. The
    // chapter note (verse 0) always takes the text as given. A colour other than #rrggbb is
    // stored as no colour.
    void saveNote(const QString &book, int chapter, int verse, const QString &text,
                  const QString &color);
    // Change one part of an entry and keep the other. An empty text removes the note text,
    // an empty (or unchecked) colour the highlight.
    void setNoteText(const QString &book, int chapter, int verse, const QString &text);
    void setHighlight(const QString &book, int chapter, int verse, const QString &color);
    // Merges the notes of another notes file (another machine's) into these; nothing either
    // side holds is dropped. False with the reason when the file cannot be read whole.
    bool importNotes(const QString &path, QString *reason);
    // Every entry, keyed "book|chapter|verse".
    QMap<QString, UserNote> notes() const { return m_notes; }
    QString getNote(const QString &book, int chapter, int verse) const;
    QString getHighlight(const QString &book, int chapter, int verse) const;

    QString filePath() const { return m_filePath; }
    // Where the damaged notes file was kept as it was, once it has been.
    QString damagedCopyPath() const { return m_damagedCopyPath; }
    // For the user, once at start: why some notes could not be read and where the original
    // file is kept (the notes file itself is then rewritten with what could be read). Empty
    // when the file was read whole (or did not exist).
    QString loadProblem() const { return m_loadProblem; }
    // True while changes live only in memory because the last write failed.
    bool hasUnsavedChanges() const { return m_unsaved; }
    // Why the last write failed, for the user; empty after a successful write.
    QString unsavedReason() const { return m_unsavedReason; }

    // The colour if it is a plain "#rrggbb", else an empty string.
    static QString checkedColour(const QString &color);

    // The entries of a notes file, keyed "book|chapter|verse", read up to the first XML
    // error (later entries for a key replace earlier ones; colours checked). *damaged tells
    // whether an error cut the reading short.
    static QMap<QString, UserNote> parseNotes(const QByteArray &bytes, bool *damaged,
                                              QString *error = nullptr);

signals:
    // An entry changed through this store (its text, its colour or both); verse 0 is the
    // chapter note. Pages that show the chapter show it again.
    void notesChanged(const QString &book, int chapter, int verse);
    // Every note may have changed: the file was read again.
    void notesReloaded();
    // Emitted once when the notes file cannot be written; again only after a write has
    // succeeded in between, so typing does not raise one warning per keystroke.
    void writeFailed(const QString &message);

private:
    void readFile();
    // Brings in what changed on disk since the last read or write, then any conflict copies.
    void followDisk();
    // Takes merged as the notes; true when that changed any.
    bool takeMerged(const QMap<QString, UserNote> &merged);
    void watch();
    static QString key(const QString &book, int chapter, int verse);
    UserNote &entry(const QString &book, int chapter, int verse);
    void changed(const QString &book, int chapter, int verse);
    bool keepDamagedOriginal();
    QString damagedMessage() const;

    QMap<QString, UserNote> m_notes;
    QMap<QString, QByteArray> m_encoded; // each note's element in the file, once written
    QString m_filePath;
    QString m_damagedCopyPath;
    QString m_loadProblem;
    QString m_unsavedReason;
    bool m_fileDamaged = false;
    bool m_writeFailureReported = false;
    bool m_unsaved = false;
    // The notes as the file held them when last read or written, and its bytes then: the
    // common version a change from outside is merged against.
    QMap<QString, UserNote> m_base;
    QByteArray m_baseBytes;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
};
