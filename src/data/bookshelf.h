#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QProcess;

// The rules behind adding books: the SWORD modules verantis-import can convert, where a
// converted book goes and under which file name, and which modules are on the shelf already.
namespace BookShelf {

enum class Kind { Bible, Commentary, Dictionary };

struct Module
{
    Kind kind = Kind::Bible;
    QString name; // the SWORD module name, passed to the tool as it was listed
    QString description;

    bool operator==(const Module &other) const
    {
        return kind == other.kind && name == other.name && description == other.description;
    }
};

// The modules in the output of "verantis-import --list --tsv" (kind, module and description
// separated by tabs), in listed order. A name is kept as listed, blanks and a leading "-"
// included, since it goes to the tool after "--". Lines of another kind, without a module
// name, with control characters in the name or a second listing of a name are left out.
QList<Module> parseModuleList(const QByteArray &tsv);

// The tool's arguments for listing the modules, and for converting module into outPath with
// progress lines. The command, the module name and the path come after "--", so a name that
// starts with "-" is never taken for an option.
QStringList listArguments();
QStringList importArguments(const Module &module, const QString &outPath);
// Starts tool with arguments in process. The child ends with this program, also when the
// program is killed, so no conversion runs on alone and writes into the shelf.
void startTool(QProcess &process, const QString &tool, const QStringList &arguments);

// The temporary files of a conversion (the tool writes to a hidden ".verantis-import-*.part"
// beside the book, and its own temporary file beside that) that were left in these folders
// more than a day before now, by a program or tool that was killed. Younger ones may belong
// to an import running in another copy of the program.
QStringList staleImportFiles(const QStringList &folders, const QDateTime &now);
// Removes them; the number removed.
int removeStaleImportFiles(const QStringList &folders, const QDateTime &now);
// The hidden name of a conversion's temporary file in folder, with a random part.
QString importPartPath(const QString &folder);

// The percent of a "progress <percent>" line of the tool (0 to 100), or -1 for other lines.
int progressOf(const QByteArray &line);

// What the tool has to say about a failed run: its own error lines from standard error
// without the "verantis-import: " prefix, joined by blanks. Empty when it said nothing.
QString errorText(const QByteArray &standardError);

// The tool's command for a kind: "bible", "commentary" or "dict".
QString command(Kind kind);
// The shelf folder of a kind: "bibles", "commentaries" or "dict".
QString folderName(Kind kind);

// A file name without extension for a new book: letters, digits, blanks and - _ ( ) , ' &
// only (no path separators, no dots, since the name up to the first dot names the book),
// at most 80 characters, never a device name such as CON or NUL. The description is used
// when enough of it is left, since the file name is what the pickers show for Bibles and
// dictionaries; otherwise the module name, else "Book".
QString fileStem(const QString &description, const QString &moduleName);

// The module a book file was made from: the "module" attribute of its root element; empty
// when the file has none or cannot be read.
QString moduleOfFile(const QString &filePath);

// The modules (in lower case) whose books lie in these folders: the module named in each
// XML file, and each file's base name, for books put there by hand under the module's name.
QSet<QString> modulesOnShelf(const QStringList &folders);

} // namespace BookShelf
