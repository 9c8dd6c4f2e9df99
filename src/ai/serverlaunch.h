#pragma once

#include "platform/meminfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The local model server: where it lives, the arguments it gets from the machine's figures,
// the log lines written about it, what its output tells us, and the memory line.
namespace ServerLaunch {

// What detection found out about the machine.
struct HardwareInfo
{
    int ramGB = 0;
    int cpuCores = 0;
    QString gpuName = QStringLiteral("None");
    int vramGB = 0;
    QString gpuVendor = QStringLiteral("Unknown");
    bool hasGpu = false;
};

// Installed memory in whole GB, rounded to the nearest.
int ramGbFromBytes(quint64 bytes);
// Recognises the graphics adapter class in the system's adapter listing.
void applyAdapterText(HardwareInfo &info, const QString &adapterText);

struct Paths
{
    // Where the models and the log are: the folder the server was found in, else the first
    // searched folder that exists, else the one a level up.
    QString aiFolder;
    // Empty when the server was found neither in an AI folder nor on the PATH.
    QString executable;
    // The model to load; empty when there is none to load.
    QString model;
    // The .gguf models in aiFolder, the preferred first.
    QStringList models;
    // The AI folders looked in, in order.
    QStringList searchedFolders;
    // The model chosen on the settings tab when it is not in aiFolder.
    QString missingModel;
};
// The server's file name with the platform's suffix ("llama-server", "llama-server.exe").
QString serverFileName();
// "AI" beside the program, else one level up, else the server on the PATH. The model is
// chosenModel (a file name in the AI folder) when given, else the first of modelFiles().
Paths locateServer(const QString &programDir, const QString &chosenModel = QString());
// The .gguf files of a folder: the two usual models first in their order, then the rest by
// name; vision projector files ("mmproj...") are no chat models and are left out.
QStringList modelFiles(const QString &folder);
// What keeps the server from being started, in words for the user; empty when nothing does.
QString setupProblem(const Paths &paths);
// Where the user reads how to set the local server up.
QString setUpHelpHint();
// The program's directory; tests put a temporary one in its place.
QString programDir();
void setTestProgramDir(const QString &dir);

QStringList serverArguments(const HardwareInfo &info, const QString &modelPath, bool lowRam,
                            int port);
QString commandLine(const QString &executable, const QStringList &arguments);
// "Hardware: 16GB RAM, RTX 30-series 8GB, GPU Mode Active"
QString hardwareSummary(const HardwareInfo &info);

// Log file lines.
QString timeStamp(const QDateTime &time);
QString launchLogText(const QDateTime &time, const HardwareInfo &info, const QString &command);
QString outputLogText(const QDateTime &time, const QString &chunk);
QString stoppedLogText(const QDateTime &time);

// What a chunk of server output says.
bool reportsListening(const QString &chunk);
bool reportsVulkanFailure(const QString &chunk);

struct MemoryLine
{
    QString text;
    QString style; // empty: leave the style as it is
};
// The line for the memory figures (with its colour), or nothing for a zero total.
bool memoryLineFromMeminfo(const Platform::MemInfo &info, MemoryLine *line);

} // namespace ServerLaunch
