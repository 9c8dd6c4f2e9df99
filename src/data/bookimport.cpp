/*
 * Runs the external import tool in child processes to list the installable modules and to convert
 * one of them into the user's shelf folder, reporting only through signals. At most one child runs
 * at a time: listModules and start refuse while m_listProcess or m_importProcess is set. Every
 * handler checks that pointer first, so late signals from a dropped process do nothing. An import
 * writes to a hidden temporary path, turns standard output lines into progress and caps standard
 * error. finishImport then either renames the file to a free target and rescans the kind's store,
 * or removes the temporary files, and emits one of imported, cancelled or failed.
 */
#include "data/bookimport.h"

#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// %1 receives the tool's path in native separators; listModules reports this when the file at
// m_tool is not executable.
const char *const kNoToolText =
    "Books cannot be added here: the import tool %1 was not found next to Verantis. Install "
    "the complete program, then open this window again.";
const char *const kListFailedText = "The installed books could not be listed: %1";
const char *const kFolderFailedText = "The folder %1 could not be created.";
const char *const kStartFailedText = "The import tool could not be started: %1";
const char *const kCrashedText = "The import tool stopped unexpectedly.";
const char *const kExitCodeText = "The import failed (exit code %1).";
const char *const kNoFileText = "The import tool wrote no book.";
const char *const kMoveFailedText = "The book could not be put on the shelf: %1";

// Tries at a free file name made from the book's own names before plain numbered ones.
constexpr int kNamedAttempts = 10;
// Standard error is only read for its message.
constexpr qsizetype kMaxErrorBytes = 64 * 1024;

// A function-local static shared by all services. Only the constructor reads it, so setDefaultTool
// affects only services made afterwards.
QString &defaultTool()
{
    static QString tool;
    return tool;
}

} // namespace

BookImport::BookImport(const QString &tool, QObject *parent) : QObject(parent), m_tool(tool)
{
    // The order is an explicit tool, then the default set by setDefaultTool, then
    // "verantis-import" plus Platform::executableSuffix in the program's own folder.
    if (m_tool.isEmpty())
        m_tool = defaultTool();
    if (m_tool.isEmpty())
        m_tool = QCoreApplication::applicationDirPath() + QStringLiteral("/verantis-import")
            + Platform::executableSuffix();
}

BookImport::~BookImport()
{
    // The service goes with its window; an import still running must not leave a half book
    // behind.
    if (m_importProcess) {
        // Disconnecting before the kill keeps the finished and errorOccurred signals raised during
        // waitForFinished from reaching the handlers of an object being destroyed.
        m_importProcess->disconnect(this);
        m_importProcess->kill();
        // Waiting lets the tool stop writing first; otherwise it could recreate the temporary file
        // after removeLeftovers, which still sees m_tempPath.
        m_importProcess->waitForFinished();
        removeLeftovers();
    }
    if (m_listProcess) {
        m_listProcess->disconnect(this);
        m_listProcess->kill();
        m_listProcess->waitForFinished();
    }
}

void BookImport::setDefaultTool(const QString &path)
{
    defaultTool() = path;
}

bool BookImport::listModules()
{
    if (m_listProcess || m_importProcess)
        return false;
    // A missing tool returns true, because listFailed follows at once; false is kept for "busy,
    // nothing follows".
    if (!QFileInfo(m_tool).isExecutable()) {
        emit listFailed(tr(kNoToolText).arg(QDir::toNativeSeparators(m_tool)));
        return true;
    }
    // Parented to this service, so the process is deleted with it even when it never finishes.
    m_listProcess = new QProcess(this);
    connect(m_listProcess, &QProcess::finished, this, &BookImport::onListFinished);
    connect(m_listProcess, &QProcess::errorOccurred, this, &BookImport::onListError);
    BookShelf::startTool(*m_listProcess, m_tool, BookShelf::listArguments());
    return true;
}

void BookImport::onListError(QProcess::ProcessError error)
{
    // A tool that ran and failed reports through finished().
    if (error != QProcess::FailedToStart || !m_listProcess)
        return;
    // The reason is taken before the pointer is cleared. Clearing it before the emit lets a
    // listFailed listener call listModules again at once.
    const QString reason = m_listProcess->errorString();
    m_listProcess->deleteLater();
    m_listProcess = nullptr;
    emit listFailed(tr(kListFailedText).arg(reason));
}

void BookImport::onListFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_listProcess)
        return;
    // Both pipes are read before deleteLater, while the process object is still held.
    const QByteArray out = m_listProcess->readAllStandardOutput();
    const QByteArray err = m_listProcess->readAllStandardError();
    m_listProcess->deleteLater();
    m_listProcess = nullptr;

    // The tool's own message wins. When standard error is empty, the exit code or crash text is
    // used. For example, exit code 2 gives "The import failed (exit code 2)." inside
    // kListFailedText.
    if (status != QProcess::NormalExit || exitCode != 0) {
        QString reason = BookShelf::errorText(err);
        if (reason.isEmpty())
            reason =
                status == QProcess::NormalExit ? tr(kExitCodeText).arg(exitCode) : tr(kCrashedText);
        emit listFailed(tr(kListFailedText).arg(reason));
        return;
    }
    emit modulesListed(BookShelf::parseModuleList(out));
}

bool BookImport::start(const BookShelf::Module &module)
{
    if (m_importProcess || m_listProcess)
        return false;
    // The folder is the user data folder for the kind, such as "commentaries" for
    // Kind::Commentary. An empty result counts as failure, and true is returned because failed is
    // emitted.
    const QString folder = userDataFolder(BookShelf::folderName(module.kind));
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        emit failed(module, tr(kFolderFailedText).arg(QDir::toNativeSeparators(folder)));
        return true;
    }
    // m_module is set only after the folder check, so on that failure currentModule keeps its
    // previous value.
    m_module = module;
    // The target name is fixed before the tool runs. QFile::rename does not overwrite, so a file
    // appearing there meanwhile makes the final move fail with kMoveFailedText.
    m_targetPath = freeTarget(module, folder);
    // The tool writes next to the place the book takes, under a name no store reads; the
    // book moves in only once the tool has finished well.
    m_tempPath = BookShelf::importPartPath(folder);
    // Per-import state is reset here, because finishImport clears only the paths and the cancel
    // flag.
    m_importOut.clear();
    m_importErr.clear();
    m_cancelled = false;

    m_importProcess = new QProcess(this);
    connect(m_importProcess, &QProcess::readyReadStandardOutput, this, &BookImport::onImportOutput);
    connect(m_importProcess, &QProcess::readyReadStandardError, this, [this] {
        // Standard error is always drained, but bytes past the cap are dropped. For example, with
        // 60 KiB held and 10 KiB arriving, only 4 KiB are kept.
        const QByteArray bytes = m_importProcess->readAllStandardError();
        if (m_importErr.size() < kMaxErrorBytes)
            m_importErr += bytes.left(kMaxErrorBytes - m_importErr.size());
    });
    connect(m_importProcess, &QProcess::finished, this, &BookImport::onImportFinished);
    connect(m_importProcess, &QProcess::errorOccurred, this, &BookImport::onImportError);

    // The module name is one of the listed ones and goes to the tool as an argument of its
    // own, after "--"; no shell ever sees it.
    BookShelf::startTool(*m_importProcess, m_tool, BookShelf::importArguments(module, m_tempPath));
    return true;
}

void BookImport::cancel()
{
    if (!m_importProcess)
        return;
    // The flag is set before the kill, because a killed tool ends with CrashExit, and
    // onImportFinished must report a cancel rather than a crash.
    m_cancelled = true;
    // Cancelling is asynchronous: cancelled is emitted from onImportFinished once the process has
    // ended.
    m_importProcess->kill();
}

void BookImport::onImportOutput()
{
    if (!m_importProcess)
        return;
    // Output is buffered so a line split across reads is parsed only when its newline arrives; the
    // unfinished tail stays for the next call.
    m_importOut += m_importProcess->readAllStandardOutput();
    qsizetype end;
    while ((end = m_importOut.indexOf('\n')) >= 0) {
        // Lines that are not progress lines give -1 and are dropped without a signal.
        const int percent = BookShelf::progressOf(m_importOut.left(end));
        m_importOut.remove(0, end + 1);
        if (percent >= 0)
            emit progress(percent);
    }
    // A tool that never ends a line must not grow the buffer without bound.
    if (m_importOut.size() > kMaxErrorBytes)
        m_importOut.clear();
}

void BookImport::onImportError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !m_importProcess)
        return;
    // A process that never started emits no finished signal, so this is its only route to
    // finishImport.
    finishImport(false, tr(kStartFailedText).arg(m_importProcess->errorString()));
}

void BookImport::onImportFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_importProcess)
        return;
    // The last standard error bytes may arrive without a readyRead signal, so they are collected
    // here before the message is built.
    m_importErr += m_importProcess->readAllStandardError().left(kMaxErrorBytes);
    // Cancel is checked first, so a tool killed by cancel is never reported as crashed or as
    // failing.
    if (m_cancelled) {
        finishImport(false, QString());
        return;
    }
    if (status != QProcess::NormalExit) {
        finishImport(false, tr(kCrashedText));
        return;
    }
    if (exitCode != 0) {
        const QString reason = BookShelf::errorText(m_importErr);
        finishImport(false, reason.isEmpty() ? tr(kExitCodeText).arg(exitCode) : reason);
        return;
    }
    // Size 0 covers both a missing output file and an empty one, since QFileInfo reports 0 for a
    // file that does not exist.
    if (QFileInfo(m_tempPath).size() <= 0) {
        finishImport(false, tr(kNoFileText));
        return;
    }
    QFile book(m_tempPath);
    // The temporary file lies in the target's folder, so this is a rename within one folder and
    // not a copy.
    if (!book.rename(m_targetPath)) {
        finishImport(false, tr(kMoveFailedText).arg(book.errorString()));
        return;
    }
    finishImport(true, QString());
}

void BookImport::finishImport(bool succeeded, const QString &error)
{
    // The pointer is cleared first so handlers ignore anything more from this process. deleteLater
    // is used because this may run inside one of its own signals.
    QProcess *process = m_importProcess;
    m_importProcess = nullptr;
    process->disconnect(this);
    process->deleteLater();

    // Copies are taken because a listener of the signals below may call start, which overwrites
    // these members.
    const BookShelf::Module module = m_module;
    const QString target = m_targetPath;
    const bool wasCancelled = m_cancelled;
    if (succeeded)
        registerBook(module.kind, QFileInfo(target).absolutePath());
    else
        removeLeftovers();
    // The paths are cleared only after removeLeftovers, which needs m_tempPath.
    m_tempPath.clear();
    m_targetPath.clear();
    m_cancelled = false;

    // Listeners may start the next import from here.
    if (succeeded)
        emit imported(module, target);
    else if (wasCancelled)
        emit cancelled(module);
    else
        emit failed(module, error);
}

void BookImport::removeLeftovers() const
{
    // After finishImport m_tempPath is empty, so a later call from the destructor removes nothing.
    if (m_tempPath.isEmpty())
        return;
    QFile::remove(m_tempPath);
    // The tool's own temporary file, when it was stopped before it could drop it.
    const QFileInfo temp(m_tempPath);
    // This also removes any file named after the temporary file plus a dot and anything. Hidden is
    // needed because these names start with a dot.
    QDir folder = temp.absoluteDir();
    const QStringList leftovers =
        folder.entryList({temp.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        folder.remove(name);
}

void BookImport::registerBook(BookShelf::Kind kind, const QString &folder)
{
    // The kind's store rescans the whole shelf folder, which picks up the new file.
    switch (kind) {
    case BookShelf::Kind::Bible:
        BibleManager::instance()->scanTranslations(folder);
        break;
    case BookShelf::Kind::Commentary:
        CommentaryManager::instance()->scanCommentaries(folder);
        break;
    case BookShelf::Kind::Dictionary:
        DictionaryManager::instance()->scanDictionaries(folder);
        break;
    }
}

// Example with description "King James Version" and name "KJV": attempt 1 tries "King James
// Version.xml", 2 tries "King James Version (KJV).xml", 3 tries "King James Version (KJV) 2.xml",
// and so on up to attempt 10 ("... 9"). Attempt 11 tries "Added book 1.xml".
QString BookImport::freeTarget(const BookShelf::Module &module, const QString &folder)
{
    const QString stem = BookShelf::fileStem(module.description, module.name);
    const QString moduleStem = BookShelf::fileStem(QString(), module.name);
    const QDir dir(folder);
    for (int attempt = 1;; ++attempt) {
        QString candidate = stem;
        if (attempt > 1)
            candidate += QStringLiteral(" (%1)").arg(moduleStem);
        if (attempt > 2)
            candidate += QStringLiteral(" %1").arg(attempt - 1);
        // Names holding "EASTON" or "TCT" all register as one dictionary, whatever follows.
        if (attempt > kNamedAttempts)
            candidate = QStringLiteral("Added book %1").arg(attempt - kNamedAttempts);
        const QString fileName = candidate + QStringLiteral(".xml");
        if (dir.exists(fileName))
            continue;
        // A book registers under a name taken from its file name; one that is taken already
        // would keep the new book out of the pickers.
        bool taken = false;
        // Commentaries are checked only against existing files; Bibles and dictionaries also
        // against names their store already holds.
        if (module.kind == BookShelf::Kind::Bible)
            taken = BibleManager::instance()->getTranslationNames().contains(
                BibleManager::translationNameForFile(fileName));
        else if (module.kind == BookShelf::Kind::Dictionary)
            taken = DictionaryManager::instance()->getDictionaryNames().contains(
                DictionaryManager::dictionaryNameForFile(fileName));
        if (!taken)
            return dir.filePath(fileName);
    }
}
