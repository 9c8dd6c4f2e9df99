#pragma once

#include "data/bookimport.h"
#include "data/bookshelf.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

// "Add Books": shows the Bibles, commentaries and dictionaries installed for SWORD on this
// computer and the progress of the one being added. The work (listing, converting,
// registering with the stores, removing what a failed import left) is BookImport's; the
// pickers learn of a new book from its store.
class AddBooksWindow : public QWidget
{
    Q_OBJECT

public:
    // Shown in a row whose book is there already, and after a successful import.
    static constexpr const char *kOnShelfText = "On the shelf";
    static constexpr const char *kAddedText = "Added";

    // importTool: the converter to run; empty for the default (see BookImport).
    explicit AddBooksWindow(QWidget *parent = nullptr, const QString &importTool = QString());
    ~AddBooksWindow() override;

    // Asks the tool again which modules are installed; nothing while a list or an import
    // runs. Also done whenever the window is shown.
    void refresh();
    bool isImporting() const;
    BookImport *bookImport() const { return m_import; }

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
    void onModulesListed(const QList<BookShelf::Module> &modules);
    void onListFailed(const QString &message);
    void fillList(const QList<BookShelf::Module> &modules);
    void addRow(QTreeWidgetItem *group, const BookShelf::Module &module, bool onShelf);
    void setRowState(Row &row, RowState state, const QString &text = QString());

    void startImport(int rowIndex);
    void onProgress(int percent);
    // The import of the row being added ended in this state.
    void endImport(RowState state, const QString &error = QString());

    BookImport *m_import = nullptr;

    // Widgets, owned through the parent chain
    QLabel *m_message = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_refreshButton = nullptr;

    QList<Row> m_rows;
    // The row being added, -1 when none is
    int m_importRow = -1;
};
