#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real LibreOffice without its window, with a profile and home folder of its own for the
// test that makes it, so runs neither share nor touch the user's settings.
class LibreOffice
{
public:
    LibreOffice();

    bool isInstalled() const { return !m_program.isEmpty() && m_home.isValid(); }

    // Converts every file into outDir in one run (LibreOffice takes seconds to start); format
    // as soffice's --convert-to takes it ("odt", "fodt", "txt:Text").
    bool convert(const QString &format, const QStringList &files, const QString &outDir,
                 QString *log);

private:
    QString m_program;
    QTemporaryDir m_home;
};
