/*
 * Shared test helpers: synthetic Bible XML, whole-file reads and writes, an EPUB built with the
 * zip program, a colour contrast ratio, and a guard that restores the working folder.
 */
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace TestUtil {

// Builds books 1 and 43 with three chapters of three verses each, 18 verses in all; verse 3 of
// chapter 2 of book 43 with tag X reads "X text of 43:2:3.".
QByteArray smallBible(const QString &tag)
{
    QByteArray xml = "<bible>";
    for (int book : {1, 43}) {
        xml += "<book number=\"" + QByteArray::number(book) + "\">";
        for (int chapter = 1; chapter <= 3; ++chapter) {
            xml += "<chapter number=\"" + QByteArray::number(chapter) + "\">";
            for (int verse = 1; verse <= 3; ++verse)
                xml += QString("<verse number=\"%1\">%2 text of %3:%4:%1.</verse>")
                           .arg(verse)
                           .arg(tag)
                           .arg(book)
                           .arg(chapter)
                           .toUtf8();
            xml += "</chapter>";
        }
        xml += "</book>";
    }
    return xml + "</bible>";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first; the result is true only when the file opened and every
    // byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes mimetype, a container pointing at OEBPS/content.opf and the given files, keyed by
// relative path, into a temporary folder, then zips it. mimetype is stored first and uncompressed,
// as EPUB requires; only META-INF and OEBPS are added after it, so files under other keys are left
// out.
bool zipEpub(const QString &path, const QMap<QString, QByteArray> &files)
{
    QTemporaryDir work;
    const QString root = work.path();
    bool ok = writeFile(root + "/mimetype", "application/epub+zip")
        && writeFile(root + "/META-INF/container.xml",
                     "<?xml version=\"1.0\"?><container version=\"1.0\" "
                     "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                     "<rootfile full-path=\"OEBPS/content.opf\" "
                     "media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
    for (auto it = files.begin(); ok && it != files.end(); ++it)
        ok = writeFile(root + QLatin1Char('/') + it.key(), it.value());
    if (!ok)
        return false;
    const QString archive = root + "/book.epub";
    QProcess zip;
    zip.setWorkingDirectory(root);
    zip.start(QStringLiteral("zip"), {"-X", "-0", "-q", archive, "mimetype"});
    if (!zip.waitForFinished() || zip.exitCode() != 0)
        return false;
    zip.start(QStringLiteral("zip"), {"-X", "-r", "-q", archive, "META-INF", "OEBPS"});
    if (!zip.waitForFinished() || zip.exitCode() != 0)
        return false;
    // QFile::copy does not overwrite an existing file, so any file at path is removed first.
    QFile::remove(path);
    return QFile::copy(archive, path);
}

// Black on white gives (1 + 0.05) / (0 + 0.05) = 21 and equal colours give 1; swapping a and b
// gives the same result.
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Changes the working folder for the guard's lifetime and restores the folder that was current at
// construction when it is destroyed.
ScopedCurrentDir::ScopedCurrentDir(const QString &path) : m_previous(QDir::currentPath())
{
    QDir::setCurrent(path);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    QDir::setCurrent(m_previous);
}

} // namespace TestUtil
