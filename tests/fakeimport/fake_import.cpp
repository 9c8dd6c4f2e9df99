// A stand-in for verantis-import in the tests. "--list --tsv" prints the file named by
// VERANTIS_FAKE_IMPORT_LIST (nothing when it is unset). An import writes a tiny book of the
// asked kind after progress lines 0, 50 and 100; a module name tells it to misbehave instead:
//   Fail...   writes half a file, says why on stderr and exits with 1
//   Crash...  writes half a file and aborts
//   Empty...  exits with 0 without writing anything
//   Hang...   writes half a file, reports 10 percent and waits until it is killed
// Every call's arguments are appended to the file named by VERANTIS_FAKE_IMPORT_LOG, one
// argument per line, calls separated by a line "==".

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

void logArguments(const QStringList &args)
{
    const QByteArray path = qgetenv("VERANTIS_FAKE_IMPORT_LOG");
    if (path.isEmpty())
        return;
    QFile log(QString::fromLocal8Bit(path));
    if (!log.open(QIODevice::Append))
        return;
    for (const QString &arg : args)
        log.write(arg.toUtf8() + '\n');
    log.write("==\n");
}

void progress(int percent)
{
    std::printf("progress %d\n", percent);
    std::fflush(stdout);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray book(const QString &kind, const QString &module)
{
    const QByteArray name = module.toUtf8();
    if (kind == QLatin1String("bible"))
        return "<bible module=\"" + name + "\" name=\"" + name
            + "\"><book number=\"43\"><chapter number=\"1\"><verse number=\"1\">Stand-in "
              "verse.</verse></chapter></book></bible>\n";
    if (kind == QLatin1String("dict"))
        return "<dictionary module=\"" + name + "\" name=\"" + name
            + "\"><item><title>Standin</title><description>A stand-in entry."
              "</description></item></dictionary>\n";
    return "<commentary module=\"" + name + "\" name=\"" + name
        + " Notes\"><entry book=\"43\" chapter=\"1\" verse=\"1\" to=\"1\">A stand-in "
          "comment.</entry></commentary>\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    logArguments(args);

    if (args == QStringList {QStringLiteral("--list"), QStringLiteral("--tsv")}) {
        const QByteArray path = qgetenv("VERANTIS_FAKE_IMPORT_LIST");
        QFile list(QString::fromLocal8Bit(path));
        if (!path.isEmpty() && list.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = list.readAll();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        }
        return 0;
    }

    // As the real tool: "--progress", then "--" and the command, module and path.
    if (args.size() != 5 || args.at(0) != QLatin1String("--progress")
        || args.at(1) != QLatin1String("--")) {
        std::fprintf(stderr, "verantis-import: unexpected arguments\n");
        return 2;
    }
    const QString kind = args.at(2);
    const QString module = args.at(3);
    const QString out = args.at(4);
    const QByteArray whole = book(kind, module);
    const QByteArray half = whole.left(whole.size() / 2);

    progress(0);
    if (module.startsWith(QLatin1String("Fail"))) {
        writeFile(out, half);
        writeFile(out + QStringLiteral(".a1b2c3"), half); // as a stopped atomic write leaves
        std::fprintf(stderr, "verantis-import: module '%s' yields no verses of the 66 books\n",
                     qPrintable(module));
        return 1;
    }
    if (module.startsWith(QLatin1String("Crash"))) {
        writeFile(out, half);
        std::abort();
    }
    if (module.startsWith(QLatin1String("Empty")))
        return 0;
    if (module.startsWith(QLatin1String("Hang"))) {
        writeFile(out, half);
        progress(10);
        for (;;)
            QThread::sleep(1);
    }
    progress(50);
    if (!writeFile(out, whole)) {
        std::fprintf(stderr, "verantis-import: cannot write %s\n", qPrintable(out));
        return 1;
    }
    progress(100);
    std::printf("%s: 1 book -> %s\n", qPrintable(module), qPrintable(out));
    return 0;
}
