#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// One highlight, margin note or chapter note (verse 0).
struct UserNote
{
    QString book;
    int chapter = 0;
    int verse = 0;
    QString text;
    QString color;
};

// The user's highlights and notes, kept in user_notes.xml in the working directory and
// rewritten after every change.
class NoteManager : public QObject
{
    Q_OBJECT

public:
    static NoteManager *instance();

    // Tests point a store of their own at a file in a temporary folder.
    explicit NoteManager(const QString &filePath, QObject *parent = nullptr);
    ~NoteManager() override = default;

    void loadNotes();
    void persist();
    void saveNote(const QString &book, int chapter, int verse, const QString &text,
                  const QString &color);
    QString getNote(const QString &book, int chapter, int verse) const;
    QString getHighlight(const QString &book, int chapter, int verse) const;

    QString filePath() const { return m_filePath; }
    // Where the unreadable part of a damaged notes file was kept, once it has been.
    QString damagedCopyPath() const { return m_damagedCopyPath; }

signals:
    // Emitted once when the notes file cannot be written; again only after a write has
    // succeeded in between, so typing does not raise one warning per keystroke.
    void writeFailed(const QString &message);

private:
    static QString key(const QString &book, int chapter, int verse);
    bool keepDamagedOriginal();

    QMap<QString, UserNote> m_notes;
    QMap<QString, QByteArray> m_encoded; // each note's element in the file, once written
    QString m_filePath;
    QString m_damagedCopyPath;
    bool m_fileDamaged = false;
    bool m_writeFailureReported = false;
};
