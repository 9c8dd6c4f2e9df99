#pragma once

#include <QByteArray>
#include <QString>

namespace TestUtil {

// Writes bytes to a file, creating missing folders; fails the calling test on error.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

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
