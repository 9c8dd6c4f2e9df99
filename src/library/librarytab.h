#pragma once

#include <QString>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QPoint;

// The user's study documents: the PDF and EPUB files in the "library" folder of the working
// directory. Opening is only asked for; the owner opens the reader.
class LibraryTab : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryTab(QWidget *parent = nullptr);
    ~LibraryTab() override = default;

    QString libraryPath() const { return m_libraryPath; }

signals:
    void openDocumentRequested(const QString &filePath);

public slots:
    void scanLibrary();
    void onItemDoubleClicked(QListWidgetItem *item);
    void onAddToLibrary();
    void onCustomContextMenu(const QPoint &pos);

private:
    QListWidget *m_list = nullptr;
    QString m_libraryPath;
};
