#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The stores log a line per load; at thousands of runs a second that output is the bottleneck.
// Fatal messages still abort so the fuzzer records them as crashes.
inline void quietQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "qFatal: %s\n", qPrintable(msg));
            std::abort();
        }
    });
}

// One application object for the whole run: the loaders yield to the event loop when one
// exists, and that path should be covered too.
inline void ensureApplication(char *programName)
{
    static int argc = 1;
    static char *argv[] = {programName, nullptr};
    static QCoreApplication app(argc, argv);
}

// Targets that lay out rich text need fonts, hence a GUI application; the offscreen platform
// needs no display.
inline void ensureGuiApplication(char *programName)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {programName, nullptr};
    static QGuiApplication app(argc, argv);
}

// A private folder that lives as long as the process.
inline QString workDir()
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        std::abort();
    }
    return dir.path();
}

// Empties the folder between runs so one input never sees files of another.
inline void clearFolder(const QString &path)
{
    QDir dir(path);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        dir.remove(name);
}

inline void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    file.write(reinterpret_cast<const char *>(data), qint64(size));
}

// A broken property is a finding: report it and abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                                                      \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);    \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

} // namespace fuzz
