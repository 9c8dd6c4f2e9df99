#pragma once

#include <QDate>
#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// What the list of sermons shows of one sermon file.
struct SermonSummary
{
    QString path;
    QString title;
    QString subject;
    QString passage;
    QDate date; // the sermon's date; invalid when the file gives none
    QDateTime lastChanged;
    QString text; // the manuscript as plain text, for finding words
    // For a sync engine's conflict copy: the path of the sermon it is another version of
    // (whether or not that file is still there); empty for a sermon of its own.
    QString versionOf;
    // (book number, chapter) of every chapter the passage or a quoted reference touches.
    QList<QPair<int, int>> chapters;
};

// Every sermon in a folder (and the folders below it), read in the background and kept
// current as files come, change and go.
class SermonShelf : public QObject
{
    Q_OBJECT

public:
    explicit SermonShelf(const QString &folder, QObject *parent = nullptr);
    ~SermonShelf() override;

    QString folder() const { return m_folder; }
    // Reads another folder instead (the notes folder moved); the list empties and fills again.
    void setFolder(const QString &folder);
    // Newest sermon date first (then last change); empty until the first reading finished.
    QList<SermonSummary> sermons() const { return m_sermons; }
    bool isReady() const { return m_ready; }
    // The sermons whose passage or quotations touch the chapter, newest first.
    QList<SermonSummary> touching(int book, int chapter) const;

    // Reads the folder again now; files unchanged since the last reading are not opened.
    void refresh();

    // A sermon file's summary: title, subject, passage and date from the file's record or
    // metadata (the title from the file name when it gives none), and its text. A sync
    // engine's conflict copy is titled as the other version it is: "God So Loved (other
    // version, 15 Dec 2026)", dated by its last change. Nothing for a file that cannot be read.
    static std::optional<SermonSummary> readSummary(const QString &path);
    // The chapters the references in text touch ("John 3:16" and "Ps 23" give (43, 3) and
    // (19, 23)), each once, in the order first met.
    static QList<QPair<int, int>> chaptersIn(const QString &text);
    // The list's filter: passage is a reference ("John 3", "Rom 8:28") or a book ("John")
    // that the sermon's chapters touch, or else words in its passage field; words must all be
    // in the title, subject, passage or text. Case is ignored; an empty filter lets all pass.
    static bool matches(const SermonSummary &sermon, const QString &passage, const QString &words);

signals:
    // The list changed: read for the first time, or a file came, changed or went.
    void changed();

private:
    void onRead();

    QString m_folder;
    // The folder the reading under way looks at; its result is dropped when that moved on.
    QString m_readingFolder;
    QList<SermonSummary> m_sermons;
    bool m_ready = false;
    bool m_readAgain = false;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QFutureWatcher<QList<SermonSummary>> m_reading;
};
