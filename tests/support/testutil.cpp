#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace TestUtil {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    QFile::remove(path);
    return QFile::copy(archive, path);
}

ScopedCurrentDir::ScopedCurrentDir(const QString &path) : m_previous(QDir::currentPath())
{
    QDir::setCurrent(path);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    QDir::setCurrent(m_previous);
}

} // namespace TestUtil
