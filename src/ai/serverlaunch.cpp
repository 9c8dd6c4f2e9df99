/*
 * Stateless helpers behind the local server launch. They find the server executable and a model
 * relative to the program folder and turn RAM, cores and the adapter text into command-line
 * arguments. They also format the log lines, the hardware summary, the setup problems and the
 * memory status line. The only state is the program-folder override for tests. LocalServer uses
 * locateServer() with setupProblem() before starting, then serverArguments() and the log helpers
 * during a launch.
 */
#include "ai/serverlaunch.h"

#include "platform/platform.h"
#include "style/palette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace ServerLaunch {

namespace {

const char kServerBaseName[] = "llama-server";
const char kLargeModel[] = "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf";
const char kSmallModel[] = "Llama-3.2-3B-Instruct-Q4_K_M.gguf";

const char kMemoryStyleNormal[] =
    "color: " THEME_MUTED_PANEL "; font-family: monospace; font-size: 11px;";
const char kMemoryStyleHigh[] =
    "color: " THEME_WARNING "; font-family: monospace; font-size: 11px;";
const char kMemoryStyleCritical[] =
    "color: " THEME_ERROR "; font-family: monospace; font-size: 11px; font-weight: bold;";

const char *const kListeningPhrases[] = {"HTTP server listening", "llama server listening",
                                         "server is listening"};

QString &testProgramDir()
{
    // Function-local static; empty means no override is in place.
    static QString dir;
    return dir;
}

bool isPlainFileName(const QString &name)
{
    // Rejects dot names and both separators, so a chosen model can only name a file directly
    // inside the AI folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int ramGbFromBytes(quint64 bytes)
{
    // Rounds to the nearest GB: 15.8 GiB gives 16, and 7.4 GiB gives 7.
    return qRound(double(bytes) / 1024.0 / 1024.0 / 1024.0);
}

void applyAdapterText(HardwareInfo &info, const QString &text)
{
    const auto has = [&text](const char *word) {
        return text.contains(QLatin1String(word));
    };
    const bool nvidia = has("NVIDIA");
    struct Row
    {
        bool matches;
        const char *vendor;
        const char *name;
        int vramGB;
    };
    // Rows are tried in order and the first match wins. The specific rows come before the generic
    // row of the same vendor, so a text with that vendor word and "1660" gets 6 GB. With no match,
    // info is left untouched.
    const Row rows[] = {
        {nvidia && has("2070"), "NVIDIA", "RTX 2070 8GB", 8},
        {nvidia && has("1660"), "NVIDIA", "GTX 1660 6GB", 6},
        {nvidia && has("30"), "NVIDIA", "RTX 30-series 8GB", 8},
        {nvidia, "NVIDIA", "NVIDIA GeForce GPU", 4},
        {has("AMD") || has("Radeon"), "AMD", "AMD Radeon GPU", 4},
        {has("Intel"), "Intel", "Intel UHD/Arc Graphics", 0},
    };
    for (const Row &row : rows) {
        if (!row.matches)
            continue;
        info.gpuVendor = QLatin1String(row.vendor);
        info.gpuName = QLatin1String(row.name);
        info.vramGB = row.vramGB;
        info.hasGpu = true;
        return;
    }
}

QString serverFileName()
{
    return QLatin1String(kServerBaseName) + Platform::executableSuffix();
}

Paths locateServer(const QString &dir, const QString &chosenModel)
{
    Paths paths;
    // With dir /opt/app/bin the candidates are /opt/app/bin/AI and /opt/app/AI; cleanPath removes
    // the "..".
    paths.searchedFolders << QDir(dir).absoluteFilePath(QStringLiteral("AI"))
                          << QDir::cleanPath(QDir(dir).absoluteFilePath(QStringLiteral("../AI")));
    for (const QString &folder : std::as_const(paths.searchedFolders)) {
        const QString candidate = folder + QLatin1Char('/') + serverFileName();
        if (QFileInfo(candidate).isFile()) {
            paths.aiFolder = folder;
            paths.executable = candidate;
            break;
        }
    }
    // Falls back to the PATH, which may also find nothing and leave the executable empty for
    // setupProblem() to report. The folder is the first existing candidate, else the last one, so
    // messages and the log always have a folder.
    if (paths.executable.isEmpty()) {
        paths.executable = QStandardPaths::findExecutable(serverFileName());
        for (const QString &folder : std::as_const(paths.searchedFolders)) {
            if (QFileInfo(folder).isDir()) {
                paths.aiFolder = folder;
                break;
            }
        }
        if (paths.aiFolder.isEmpty())
            paths.aiFolder = paths.searchedFolders.last();
    }

    paths.models = modelFiles(paths.aiFolder);
    // No choice takes the first of the ordered list. A choice must be a plain name present in the
    // folder, or it is reported as missing.
    if (chosenModel.isEmpty()) {
        if (!paths.models.isEmpty())
            paths.model = paths.aiFolder + QLatin1Char('/') + paths.models.first();
    } else if (isPlainFileName(chosenModel) && paths.models.contains(chosenModel)) {
        paths.model = paths.aiFolder + QLatin1Char('/') + chosenModel;
    } else {
        paths.missingModel = chosenModel;
    }
    return paths;
}

QStringList modelFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.gguf")}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    // Files starting with "mmproj" are left out in any letter case.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) {
                                   return name.startsWith(QLatin1String("mmproj"),
                                                          Qt::CaseInsensitive);
                               }),
                names.end());
    QStringList ordered;
    // The two usual models move to the front, the large one first: {a.gguf, small, large} becomes
    // {large, small, a.gguf}.
    for (const char *usual : {kLargeModel, kSmallModel}) {
        if (names.removeOne(QLatin1String(usual)))
            ordered << QLatin1String(usual);
    }
    return ordered + names;
}

QString setUpHelpHint()
{
    return QStringLiteral("See \"AI set-up\" in Help > Help for how to get a server and a model, "
                          "or use an online key or your own server.");
}

QString setupProblem(const Paths &paths)
{
    // Checked in order: the executable, then a chosen model that is absent, then no model at all.
    if (paths.executable.isEmpty()) {
        return QStringLiteral("No AI server found: looked for %1 in %2 and on the PATH. %3")
            .arg(serverFileName(), paths.searchedFolders.join(QStringLiteral(" and ")),
                 setUpHelpHint());
    }
    if (!paths.missingModel.isEmpty()) {
        return QStringLiteral("The model %1 chosen on the settings tab is not in %2. %3")
            .arg(paths.missingModel, paths.aiFolder, setUpHelpHint());
    }
    if (paths.model.isEmpty()) {
        return QStringLiteral("No model found: %1 holds no .gguf model file (such as %2). %3")
            .arg(paths.aiFolder, QLatin1String(kSmallModel), setUpHelpHint());
    }
    return QString();
}

QString programDir()
{
    if (!testProgramDir().isEmpty())
        return testProgramDir();
    return QCoreApplication::applicationDirPath();
}

void setTestProgramDir(const QString &dir)
{
    testProgramDir() = dir;
}

QStringList serverArguments(const HardwareInfo &info, const QString &modelPath, bool lowRam,
                            int port)
{
    int layers = 0;
    if (info.hasGpu) {
        // For the first vendor string, vramGB 8 gives 35 layers, 4 or 5 gives 20, and less gives
        // 15. With no GPU, 0 layers are offloaded.
        if (info.gpuVendor == QLatin1String("NVIDIA"))
            layers = info.vramGB >= 6 ? 35 : info.vramGB >= 4 ? 20 : 15;
        else if (info.gpuVendor == QLatin1String("AMD"))
            layers = 25;
        else if (info.gpuVendor == QLatin1String("Intel"))
            layers = 15;
        else
            layers = 10;
    }
    // ramGB 8 gives 4096 and 16 gives 16384; an unknown RAM of 0 gives the smallest, 2048.
    const int context = info.ramGB <= 7 ? 2048
        : info.ramGB <= 11              ? 4096
        : info.ramGB <= 15              ? 8192
                                        : 16384;
    // Half the cores within 2..8: 12 cores give 6, 2 cores give 2, and 32 cores give 8.
    const int threads = std::clamp(info.cpuCores / 2, 2, 8);
    const int batch = info.hasGpu ? 512 : 128;

    QStringList arguments {QStringLiteral("-m"),
                           modelPath,
                           QStringLiteral("--port"),
                           QString::number(port),
                           QStringLiteral("--n-gpu-layers"),
                           QString::number(layers),
                           QStringLiteral("--ctx-size"),
                           QString::number(context),
                           QStringLiteral("--threads"),
                           QString::number(threads),
                           QStringLiteral("--batch-size"),
                           QString::number(batch)};
    if (lowRam)
        arguments << QStringLiteral("--mlock");
    return arguments;
}

QString commandLine(const QString &executable, const QStringList &arguments)
{
    // Joined unquoted, for the log only; the process gets the argument list itself.
    return executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

QString hardwareSummary(const HardwareInfo &info)
{
    return QStringLiteral("Hardware: %1GB RAM, %2, %3 Mode Active")
        .arg(QString::number(info.ramGB), info.hasGpu ? info.gpuName : QStringLiteral("No GPU"),
             info.hasGpu ? QStringLiteral("GPU") : QStringLiteral("CPU"));
}

QString timeStamp(const QDateTime &time)
{
    return time.toString(Qt::TextDate);
}

QString launchLogText(const QDateTime &time, const HardwareInfo &info, const QString &command)
{
    return QStringLiteral("\n--- [%1] STARTING AI SERVER ---\n"
                          "Hardware: %2GB RAM, %3 CPU Cores, GPU: %4\n"
                          "Launch Command: %5\n")
        .arg(timeStamp(time), QString::number(info.ramGB), QString::number(info.cpuCores),
             info.gpuName, command);
}

QString outputLogText(const QDateTime &time, const QString &chunk)
{
    return QStringLiteral("[%1] %2").arg(timeStamp(time), chunk);
}

QString stoppedLogText(const QDateTime &time)
{
    return QStringLiteral("[%1] Server stopped.\n").arg(timeStamp(time));
}

bool reportsListening(const QString &chunk)
{
    // Any listed phrase anywhere in the chunk counts.
    for (const char *phrase : kListeningPhrases) {
        if (chunk.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

bool reportsVulkanFailure(const QString &chunk)
{
    return chunk.contains(QLatin1String("Vulkan 1.2 required"));
}

bool memoryLineFromMeminfo(const Platform::MemInfo &info, MemoryLine *line)
{
    // A zero total would make the ratio below a division by zero.
    if (info.totalKb <= 0 || !line)
        return false;
    const double totalGB = double(info.totalKb) / 1024.0 / 1024.0;
    const double availableGB = double(info.availableKb) / 1024.0 / 1024.0;
    // Clamped, so an available figure above the total shows as 0 used.
    const double usedGB = std::max(0.0, totalGB - availableGB);
    line->text = QStringLiteral("RAM: %1/%2 GB").arg(oneDecimal(usedGB), oneDecimal(totalGB));
    // With 16 GB total and 4 available, 12 is used: the ratio is 0.75, which takes the high style.
    // Above 0.9 the style is critical.
    const double ratio = usedGB / totalGB;
    line->style = QLatin1String(ratio > 0.9       ? kMemoryStyleCritical
                                    : ratio > 0.7 ? kMemoryStyleHigh
                                                  : kMemoryStyleNormal);
    return true;
}

} // namespace ServerLaunch
