#pragma once

#include "data/bookshelf.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

// "Add Books": lists the Bibles, commentaries and dictionaries installed for SWORD on this
// computer and converts the chosen ones with verantis-import into the user's own shelf
// folders, one at a time, in a child process so the window never waits. A finished book is
// registered with its store at once and booksAdded() tells the owner to refresh its pickers.
// A failed or cancelled import leaves no file behind.
class AddBooksWindow : public QWidget
{
    Q_OBJECT

public:
    // Shown in a row whose book is there already, and after a successful import.
    static constexpr const char *kOnShelfText = "On the shelf";
    static constexpr const char *kAddedText = "Added";

    // importTool: the converter to run; empty for the default (verantis-import next to the
    // program).
    explicit AddBooksWindow(QWidget *parent = nullptr, const QString &importTool = QString());
    ~AddBooksWindow() override;

    // The converter that windows made without one use; empty restores verantis-import next to
    // the program. For tests, which cannot hand the main window's window a tool.
    static void setDefaultImportTool(const QString &path);

    // Asks the tool again which modules are installed; nothing while a list or an import
    // runs. Also done whenever the window is shown.
    void refresh();
    bool isImporting() const;

signals:
    void booksAdded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        BookShelf::Module module;
        QTreeWidgetItem *item = nullptr;
        QLabel *status = nullptr;
        QProgressBar *progress = nullptr;
        QPushButton *cancel = nullptr;
        QPushButton *add = nullptr;
    };
    enum class RowState { Available, OnShelf, Importing, Added, Failed, Cancelled };

    void showMessage(const QString &text);
    void onListFinished(int exitCode, QProcess::ExitStatus status);
    void onListError(QProcess::ProcessError error);
    void fillList(const QList<BookShelf::Module> &modules);
    void addRow(QTreeWidgetItem *group, const BookShelf::Module &module, bool onShelf);
    void setRowState(Row &row, RowState state, const QString &text = QString());

    void startImport(int rowIndex);
    void cancelImport();
    void onImportOutput();
    void onImportFinished(int exitCode, QProcess::ExitStatus status);
    void onImportError(QProcess::ProcessError error);
    // Ends an import: on success the book takes its place and is registered; otherwise
    // every file it left is removed and error tells why.
    void finishImport(bool succeeded, const QString &error);
    void removeLeftovers() const;
    void registerBook(BookShelf::Kind kind, const QString &folder);
    // A file path in folder for the new book whose name no file and no registered book has.
    QString freeTarget(const BookShelf::Module &module, const QString &folder) const;

    QString m_tool;

    // Widgets, owned through the parent chain
    QLabel *m_message = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_refreshButton = nullptr;

    QProcess *m_listProcess = nullptr;
    QList<Row> m_rows;

    // The import running now
    QProcess *m_importProcess = nullptr;
    int m_importRow = -1;
    QString m_tempPath;
    QString m_targetPath;
    QByteArray m_importOut;
    QByteArray m_importErr;
    bool m_cancelled = false;
};
