// Stands in for another running copy of the program in the tests, so they can kill it the
// way a crash would and look at what it leaves behind.
//
//   process_helper lock <folder>
//       takes the notes-folder lock, prints "acquired", "held" or "unavailable", then stays
//       until it is ended
//   process_helper launch <server executable> <port>
//       starts the local model server from its folder as the panel does, records it, prints
//       the server's process id, then stays until it is ended
#include "platform/instancelock.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int holdLock(const QString &folder, QCoreApplication &app)
{
    InstanceLock lock(folder);
    switch (lock.acquire()) {
    case InstanceLock::Result::Acquired:
        say("acquired");
        return app.exec();
    case InstanceLock::Result::HeldByOther:
        say("held");
        return 0;
    case InstanceLock::Result::Unavailable:
        say("unavailable");
        return 0;
    }
    return 2;
}

int launchServer(const QString &executable, const QString &port, QCoreApplication &app)
{
    const QString aiFolder = QFileInfo(executable).absolutePath();
    QProcess server;
    server.setProgram(executable);
    server.setArguments({QStringLiteral("--port"), port});
    server.setWorkingDirectory(aiFolder);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so it outlives this copy the way a server outlives a crashed program.
    qint64 pid = 0;
    if (!server.startDetached(&pid)) {
        say("failed");
        return 1;
    }
    Platform::recordServerProcess(aiFolder, pid, executable);
    say(QByteArray::number(pid));
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("lock"))
        return holdLock(arguments.at(1), app);
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("launch"))
        return launchServer(arguments.at(1), arguments.at(2), app);
    std::fputs("usage: process_helper lock <folder> | launch <server> <port>\n", stderr);
    return 2;
}
