/*
 * Stateless rules behind book import: parsing the tool's tab-separated module list, building its
 * argument lists, reading its progress and error lines, naming output files, and finding leftover
 * temporary files and modules already on the shelf. BookImport lists modules with listArguments
 * and parseModuleList. It then picks a file stem and a temporary path, and starts the conversion
 * with importArguments through startTool. While the tool runs it reads progressOf and errorText
 * from its output.
 */
#include "data/bookshelf.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <algorithm>

namespace BookShelf {

namespace {

// The limit applies after blanks are collapsed. A cut stem is trimmed again so it never ends in a
// blank.
constexpr int kMaxStemLength = 80;
// A description shorter than this says too little to name a file after it.
constexpr int kMinDescriptionStem = 3;
constexpr int kMaxErrorLength = 500;

// Lines starting with this prefix are the tool's own messages; errorText prefers them over other
// lines.
const QLatin1String kToolPrefix("verantis-import: ");

// What a conversion's temporary files are called: the tool's output, and the output's own
// temporary file while the tool writes it.
const QLatin1String kPartPrefix(".verantis-import-");
const QLatin1String kPartSuffix(".part");
// 24 hours in seconds; see staleImportFiles.
constexpr qint64 kStaleAfterSeconds = 24 * 60 * 60;

// Names Windows keeps for devices, with or without an extension.
bool isDeviceName(const QString &stem)
{
    // The stem is upper-cased before lookup, so "nul" and "Com1" match too. cleanStem has already
    // replaced dots, so a name like "CON.txt" cannot reach this check.
    static const QSet<QString> names = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
        QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
        QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
        QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
        QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
        QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
        QStringLiteral("LPT9"),
    };
    return names.contains(stem.toUpper());
}

QString cleanStem(const QString &text)
{
    // Any character outside letters, digits and these becomes a blank, including '.', '/', '\' and
    // ':'.
    static const QString allowed = QStringLiteral(" -_(),'&");
    QString stem;
    stem.reserve(text.size());
    for (const QChar c : text) {
        // Surrogate halves are not letters on their own; such characters become blanks.
        stem += (c.isLetterOrNumber() || allowed.contains(c)) ? c : QLatin1Char(' ');
    }
    // simplified collapses runs of blanks and trims the ends. For example, "Genesis: 1/2" becomes
    // "Genesis 1 2".
    stem = stem.simplified();
    if (stem.size() > kMaxStemLength)
        stem = stem.left(kMaxStemLength).trimmed();
    if (isDeviceName(stem))
        stem += QLatin1Char('_');
    return stem;
}

} // namespace

QList<Module> parseModuleList(const QByteArray &tsv)
{
    // Only these three first fields are accepted; any other kind's line is skipped.
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("bible"), Kind::Bible},
        {QStringLiteral("commentary"), Kind::Commentary},
        {QStringLiteral("dict"), Kind::Dictionary},
    };
    QList<Module> modules;
    QSet<QString> seen;
    // Each line's '\r' is removed, so output with CRLF line ends parses the same.
    for (const QByteArray &rawLine : tsv.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).remove(QLatin1Char('\r'));
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || !kinds.contains(fields.at(0)))
            continue;
        const QString name = fields.at(1);
        // The name becomes one argument of the tool, after "--", and is shown as plain text;
        // control characters say it is not a name.
        if (name.isEmpty() || std::any_of(name.cbegin(), name.cend(), [](QChar c) {
                return c.category() == QChar::Other_Control;
            }))
            continue;
        const Kind kind = kinds.value(fields.at(0));
        // Fields are split on tabs, so the name holds none, and this key is unambiguous. The same
        // name listed under two kinds is kept twice.
        const QString key = fields.at(0) + QLatin1Char('\t') + name;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString description =
            fields.size() > 2 ? fields.mid(2).join(QLatin1Char(' ')).simplified() : QString();
        modules.append(Module {kind, name, description});
    }
    return modules;
}

QStringList listArguments()
{
    return {QStringLiteral("--list"), QStringLiteral("--tsv")};
}

QStringList importArguments(const Module &module, const QString &outPath)
{
    return {QStringLiteral("--progress"), QStringLiteral("--"), command(module.kind), module.name,
            outPath};
}

void startTool(QProcess &process, const QString &tool, const QStringList &arguments)
{
    Platform::endWithThisProgram(process);
    // Opened read-only, the tool gets no input from this side; only its output is read.
    process.start(tool, arguments, QIODevice::ReadOnly);
}

QString importPartPath(const QString &folder)
{
    // 64 random bits written as 16 zero-padded hex digits between the prefix and ".part". The
    // leading dot hides the file on Unix-like systems.
    return QDir(folder).filePath(
        kPartPrefix
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                   QLatin1Char('0'))
        + kPartSuffix);
}

QStringList staleImportFiles(const QStringList &folders, const QDateTime &now)
{
    QStringList stale;
    // The second pattern matches the tool's own temporary file beside the part file.
    const QStringList patterns = {kPartPrefix + QLatin1Char('*') + kPartSuffix,
                                  kPartPrefix + QLatin1Char('*') + kPartSuffix
                                      + QStringLiteral(".*")};
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue; // QDir would read it as the working directory
        const QFileInfoList files = QDir(folder).entryInfoList(
            patterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &file : files) {
            // The age must exceed 86400 seconds: a file modified 25 hours before now is listed,
            // one 23 hours old is kept.
            if (file.lastModified().secsTo(now) > kStaleAfterSeconds)
                stale << file.absoluteFilePath();
        }
    }
    return stale;
}

int removeStaleImportFiles(const QStringList &folders, const QDateTime &now)
{
    int removed = 0;
    for (const QString &path : staleImportFiles(folders, now))
        removed += QFile::remove(path) ? 1 : 0;
    return removed;
}

int progressOf(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    // "progress " is 9 bytes, hence mid(9). "progress 42\r" trims to 42, while "progress 150" or
    // "progress x" gives -1.
    if (!text.startsWith("progress "))
        return -1;
    bool ok = false;
    const int percent = text.mid(9).toInt(&ok);
    return ok && percent >= 0 && percent <= 100 ? percent : -1;
}

QString errorText(const QByteArray &standardError)
{
    QStringList own;
    QStringList other;
    for (const QByteArray &rawLine : standardError.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).simplified();
        if (line.isEmpty())
            continue;
        if (line.startsWith(kToolPrefix))
            own << line.mid(kToolPrefix.size());
        else
            other << line;
    }
    // When the tool never got to speak (a library missing), the system's lines explain why.
    QString text = (own.isEmpty() ? other : own).join(QLatin1Char(' '));
    if (text.size() > kMaxErrorLength)
        text = text.left(kMaxErrorLength - 3) + QStringLiteral("...");
    return text;
}

QString command(Kind kind)
{
    switch (kind) {
    case Kind::Bible:
        return QStringLiteral("bible");
    case Kind::Commentary:
        return QStringLiteral("commentary");
    case Kind::Dictionary:
        // A kind not matched above also gets "dict", so the function always returns a command.
        break;
    }
    return QStringLiteral("dict");
}

QString folderName(Kind kind)
{
    switch (kind) {
    case Kind::Bible:
        return QStringLiteral("bibles");
    case Kind::Commentary:
        return QStringLiteral("commentaries");
    case Kind::Dictionary:
        break;
    }
    return QStringLiteral("dict");
}

QString fileStem(const QString &description, const QString &moduleName)
{
    const QString fromDescription = cleanStem(description);
    // For example, a description of "Ps" cleans to two characters, so the module name is used
    // instead.
    if (fromDescription.size() >= kMinDescriptionStem)
        return fromDescription;
    const QString fromModule = cleanStem(moduleName);
    // "Book" is used when both clean to nothing, for example a name made only of "*" characters.
    return fromModule.isEmpty() ? QStringLiteral("Book") : fromModule;
}

QString moduleOfFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        // Only the first start element, the root, is read, so a large book is not parsed through.
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.attributes().value(QLatin1String("module")).toString().trimmed();
    }
    return QString();
}

QSet<QString> modulesOnShelf(const QStringList &folders)
{
    QSet<QString> modules;
    for (const QString &folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString module = moduleOfFile(file.absoluteFilePath());
            // Both values are lower-cased so callers can compare module names without regard to
            // case.
            if (!module.isEmpty())
                modules.insert(module.toLower());
            // completeBaseName drops only the last suffix: "My.Book.xml" gives "my.book".
            modules.insert(file.completeBaseName().toLower());
        }
    }
    return modules;
}

} // namespace BookShelf
