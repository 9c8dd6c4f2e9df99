/*
 * Detaches a child process from its owner's slots, kills it if it still runs, and deletes it once
 * reaped.
 */
#include "library/childtool.h"

#include <QProcess>

void ChildTool::stop(QObject *owner, QProcess *process)
{
    QObject::disconnect(process, nullptr, owner, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->kill();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}
