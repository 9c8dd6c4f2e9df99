#pragma once

#include "data/bookshelf.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

// Adding books: lists the Bibles, commentaries and dictionaries installed for SWORD on this
// computer and converts one at a time with verantis-import into the user's own shelf
// folders, in a child process so the caller never waits. A finished book is registered with
// its store at once (whose change signal reaches the pickers); a failed or cancelled import
// leaves no file behind. It reports by signals and shows nothing itself.
class BookImport : public QObject
{
    Q_OBJECT

public:
    // tool: the converter to run; empty for the default (see setDefaultTool).
    explicit BookImport(const QString &tool = QString(), QObject *parent = nullptr);
    // An import still running is stopped and its files removed.
    ~BookImport() override;

    // The converter that services made without one use; empty restores verantis-import next
    // to the program. For tests, which cannot hand the main window's Add Books window a tool.
    static void setDefaultTool(const QString &path);

    QString tool() const { return m_tool; }
    bool isListing() const { return m_listProcess != nullptr; }
    bool isImporting() const { return m_importProcess != nullptr; }
    // The module being converted; meaningful while isImporting().
    BookShelf::Module currentModule() const { return m_module; }

    // Asks the tool which modules are installed: modulesListed or listFailed follows (at once
    // when the tool is missing). False, and nothing follows, while a list or an import runs.
    bool listModules();
    // Converts the module: progress while it runs, then imported, failed or cancelled (failed
    // at once when the shelf folder cannot be made). False, and nothing follows, while a
    // list or an import runs.
    bool start(const BookShelf::Module &module);
    // Stops the import running; cancelled follows once the tool has ended.
    void cancel();

signals:
    void modulesListed(const QList<BookShelf::Module> &modules);
    // message: a whole sentence for the user.
    void listFailed(const QString &message);
    void progress(int percent);
    // The book is on the shelf at filePath and registered with its store.
    void imported(const BookShelf::Module &module, const QString &filePath);
    // error: why, for the user.
    void failed(const BookShelf::Module &module, const QString &error);
    void cancelled(const BookShelf::Module &module);

private:
    void onListFinished(int exitCode, QProcess::ExitStatus status);
    void onListError(QProcess::ProcessError error);
    void onImportOutput();
    void onImportFinished(int exitCode, QProcess::ExitStatus status);
    void onImportError(QProcess::ProcessError error);
    // Ends an import: on success the book takes its place and is registered; otherwise
    // every file it left is removed and error tells why (empty when cancelled).
    void finishImport(bool succeeded, const QString &error);
    void removeLeftovers() const;
    static void registerBook(BookShelf::Kind kind, const QString &folder);
    // A file path in folder for the new book whose name no file and no registered book has.
    static QString freeTarget(const BookShelf::Module &module, const QString &folder);

    QString m_tool;
    QProcess *m_listProcess = nullptr;

    // The import running now
    QProcess *m_importProcess = nullptr;
    BookShelf::Module m_module;
    QString m_tempPath;
    QString m_targetPath;
    QByteArray m_importOut;
    QByteArray m_importErr;
    bool m_cancelled = false;
};
