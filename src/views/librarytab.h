#pragma once

#include "library/documentrules.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QWidget>

class DocumentInfoReader;
class QListWidget;
class QListWidgetItem;
class QPoint;

// The user's study documents: the PDF and EPUB files in the "library" folder of the notes
// folder, each named by its own title once that is read in the background (the file name
// until then, and for documents without one). Opening is only asked for; the owner opens the
// reader.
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
    // The notes folder changed: shows the library folder in the new one.
    void followNotesFolder();
    void onItemDoubleClicked(QListWidgetItem *item);
    void onAddToLibrary();
    void onCustomContextMenu(const QPoint &pos);

private:
    void onInfoRead(const QString &path, const DocumentRules::DocumentInfo &info);

    QListWidget *m_list = nullptr;
    QString m_libraryPath;

    // Titles
    struct KnownInfo
    {
        qint64 size = -1;
        QDateTime modified;
        DocumentRules::DocumentInfo info;
    };
    DocumentInfoReader *m_infoReader = nullptr;
    QHash<QString, KnownInfo> m_known; // by absolute path; read again when the file changes
};
