/*
 * Keeps one process-wide sermon folder, resolved against the working directory first, then beside
 * the program, and created when missing.
 */
#include "data/sermonmanager.h"

#include <QCoreApplication>
#include <QDir>

SermonManager *SermonManager::instance()
{
    static SermonManager manager;
    return &manager;
}

void SermonManager::setSermonDirectory(const QString &dir)
{
    m_sermonDirectory = dir;
    // A missing folder as given is looked for beside the program instead.
    if (!QDir(dir).exists())
        m_sermonDirectory = QCoreApplication::applicationDirPath() + "/" + dir;
    if (!QDir(m_sermonDirectory).exists())
        QDir().mkpath(m_sermonDirectory);
}
