// A stand-in for the program in the tests of an import whose program is killed. It starts
// the import tool the way the Add Books window does, through the shelf's own call, prints
// "child <pid>" once the tool runs, then waits to be killed. The tool's output goes to a file,
// so that the tool never learns of the kill from a broken pipe, only from the system.
// Usage: import_parent <tool> <bible|commentary|dict> <module> <out> <tool output file>

#include "data/bookshelf.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5)
        return 2;
    BookShelf::Module module;
    module.kind = args.at(1) == QLatin1String("dict") ? BookShelf::Kind::Dictionary
        : args.at(1) == QLatin1String("commentary")   ? BookShelf::Kind::Commentary
                                                      : BookShelf::Kind::Bible;
    module.name = args.at(2);

    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardOutputFile(args.at(4));
    BookShelf::startTool(tool, args.at(0), BookShelf::importArguments(module, args.at(3)));
    if (!tool.waitForStarted(10000))
        return 1;
    std::printf("child %lld\n", static_cast<long long>(tool.processId()));
    std::fflush(stdout);
    return app.exec();
}
