#pragma once

#include "library/documentrules.h"
#include "library/epubcontent.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class DocumentInfoReader;
class DocumentPage;
class EpubLoader;
class FindBar;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProcess;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QTextBrowser;
class QTimer;
template<typename T> class QFutureWatcher;

// One study document read as text: a PDF through pdftotext (its title and page count from
// pdfinfo), an EPUB through unzip in its reading order, with its title, its contents list, its
// links and its images. The tools run as processes owned by the reader and end with it; their
// output is parsed into the page on a worker thread, so the window never waits for a long
// book. A load that takes longer than a second shows a busy bar.
class DocumentReader : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentReader(const QString &filePath, QWidget *parent = nullptr);
    ~DocumentReader() override;

    // The page's plain text (read once, when the page was built).
    QString currentText() const;
    // True until the page, an error or the too-large notice is shown.
    bool isLoading() const { return m_loading; }
    QString filePath() const { return m_filePath; }
    // The size the zoom buttons set; the page shows it at the reading zoom.
    int fontSize() const { return m_fontSize; }
    // The reading text's zoom in percent, the same in every page.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // The bar that finds words in the page (Find, Find Next and Find Previous keys).
    FindBar *findBar() const { return m_findBar; }
    // The document's title, or its file name while it names none.
    QString title() const;
    // What the document says about itself, as far as read.
    DocumentRules::DocumentInfo info() const { return m_info; }

    // How far into the page the reader is: the character at the top left of the view. A
    // place set before the page is built (or while the reader is hidden) is taken as soon as
    // the page is on screen.
    int readingPosition() const;
    void setReadingPosition(int position);
    // Finds words in the text once it is shown, as the find bar would: where a search of the
    // whole shelf found them.
    void findWhenShown(const QString &words);

    // Fills the contents list from the book's contents as read; loading an EPUB does it as
    // soon as the contents are read.
    void extractToc();

    // Where bundled tools are looked for first; empty means the "utils" folder next to the
    // executable. For tests.
    static void setUtilsFolder(const QString &folder);
    static QString utilsFolder();

signals:
    // The document's title became known (the tab shows it).
    void titleChanged(const QString &title);

public slots:
    void zoomIn();
    void zoomOut();
    void toggleToc();
    void onTocItemClicked(QListWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyReadingPosition();
    void applyPendingFind();
    void startPdf();
    void startEpub();
    QProcess *startTool(const QString &name, const QStringList &arguments);
    // Runs a tool whose standard output is the page, showing the error page when it fails.
    void runContentTool(const QString &name, const QStringList &arguments);
    QString epubArchivePath();
    void takeOutput(QProcess *process);
    // Hands the whole output to a worker that builds the page.
    void buildPage(const QList<QByteArray> &pieces);
    void onPageBuilt();
    void showMessage(const QString &html);
    void showError();
    void showTooLarge();
    void finishLoading();
    void showContents();
    void setInfo(const DocumentRules::DocumentInfo &info);
    void readPdfInfo();
    void buildBookPage(const EpubContent::Book &book);
    // Scrolls to an anchor of the page: to its chapter first, so an anchor the chapter lacks
    // still lands at the chapter.
    void scrollToPageAnchor(const QString &anchor);
    void applyFontSize();
    void endProcess(QProcess *process);

    QString m_pendingFind;
    QString m_filePath;
    QTextBrowser *m_browser = nullptr;
    QWidget *m_tocPanel = nullptr;
    QListWidget *m_tocList = nullptr;
    int m_fontSize = 14;
    int m_zoom = 100;
    FindBar *m_findBar = nullptr;

    QPushButton *m_tocButton = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_detailsLabel = nullptr;
    DocumentRules::DocumentInfo m_info;
    DocumentInfoReader *m_infoReader = nullptr;
    EpubLoader *m_epubLoader = nullptr;
    QList<EpubContent::ContentsItem> m_contents;
    // Loading
    QProgressBar *m_loadingBar = nullptr;
    QTimer *m_loadingBarDelay = nullptr;
    bool m_loading = false;
    QList<QByteArray> m_output; // the content tool's output so far, as read
    qint64 m_outputBytes = 0;
    QFutureWatcher<std::shared_ptr<DocumentPage>> *m_pageBuild = nullptr;
    QString m_pageText; // the shown page's plain text
    bool m_pageShown = false;
    int m_pendingPosition = -1; // a reading position still to be taken
    // A plainly named copy for unzip when the real name holds its wildcard characters.
    std::unique_ptr<QTemporaryDir> m_privateCopyDir;
    QString m_archivePath;
};
