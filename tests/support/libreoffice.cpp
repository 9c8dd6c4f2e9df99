/*
 * Runs soffice headless to convert files into outDir, with HOME and the user profile pointing into
 * m_home. It reports success only when the process finished within the time limit, exited normally
 * and returned exit code 0.
 */
#include "support/libreoffice.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

LibreOffice::LibreOffice() : m_program(QStandardPaths::findExecutable(QStringLiteral("soffice")))
{ }

bool LibreOffice::convert(const QString &format, const QStringList &files, const QString &outDir,
                          QString *log)
{
    QProcess soffice;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and UserInstallation both point into m_home, so each run uses that folder's profile.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    soffice.setProcessEnvironment(environment);
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(
        m_program,
        QStringList {
            QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(m_home.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"),
            QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir}
            + files);
    // 240000 ms is four minutes; the merged output is read even after a timeout, and only then is
    // the process killed.
    const bool finished = soffice.waitForFinished(240000);
    *log = QString::fromLocal8Bit(soffice.readAll());
    if (!finished)
        soffice.kill();
    return finished && soffice.exitStatus() == QProcess::NormalExit && soffice.exitCode() == 0;
}
