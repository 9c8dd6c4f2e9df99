#pragma once

#include <QDateTime>
#include <QString>

// A private folder in which a sermon file is put together (or unpacked, or printed) before
// it takes its place, removed again when the object goes. It lives under a folder of ours in
// the user's cache, never in the shared temporary folder, and records which process made it:
// a folder left behind by a program that was killed in the middle of a save is found and
// removed by removeStale() at the next start.
class SermonWorkFolder
{
public:
    // Makes a fresh folder under root (the default root when empty).
    explicit SermonWorkFolder(const QString &root = QString());
    ~SermonWorkFolder();
    SermonWorkFolder(const SermonWorkFolder &) = delete;
    SermonWorkFolder &operator=(const SermonWorkFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // Why no folder could be made; empty when it was.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    // The folder the work folders are made in: "work" in the program's cache folder.
    static QString defaultRoot();
    // Removes the work folders under root (the default root when empty) that no running save
    // needs: those whose owner process has ended, those older than a day, and those without a
    // readable owner record that are older than a few minutes. Anything else in root, and
    // symbolic links, are left alone. Returns how many folders were removed.
    static int removeStale(const QString &root = QString(),
                           const QDateTime &now = QDateTime::currentDateTimeUtc());

private:
    QString m_path;
    QString m_error;
};
