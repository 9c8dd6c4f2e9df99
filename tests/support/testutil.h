#pragma once

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QString>

namespace TestUtil {

// A Bible file of Genesis and John, three chapters of three verses each, every verse reading
// "<tag> text of <book>:<chapter>:<verse>." so a test can tell translations and places apart.
QByteArray smallBible(const QString &tag);

// Writes bytes to a file, creating missing folders; fails the calling test on error.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Packs an EPUB with the real zip: the mimetype entry first and stored, a container naming
// OEBPS/content.opf, then files (paths relative to the book's root). Replaces path.
bool zipEpub(const QString &path, const QMap<QString, QByteArray> &files);

// The contrast ratio of two colours as the readability guidelines define it (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

// Runs the rest of a test in another working directory and returns to the old one after.
class ScopedCurrentDir
{
public:
    explicit ScopedCurrentDir(const QString &path);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir &) = delete;
    ScopedCurrentDir &operator=(const ScopedCurrentDir &) = delete;

private:
    QString m_previous;
};

} // namespace TestUtil
