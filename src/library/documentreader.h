#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class DocumentPage;
class QListWidget;
class QListWidgetItem;
class QProcess;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QTextBrowser;
class QTimer;
template<typename T> class QFutureWatcher;

// One study document read as text: a PDF through pdftotext, an EPUB through unzip with its
// contents list from the NCX. The tools run as processes owned by the reader and end with it;
// their output is parsed into the page on a worker thread, so the window never waits for a
// long book. A load that takes longer than a second shows a busy bar.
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
    int fontSize() const { return m_fontSize; }

    // Starts reading the contents list; the constructor does it for an EPUB.
    void extractToc();

    // Where bundled tools are looked for first; empty means the "utils" folder next to the
    // executable. For tests.
    static void setUtilsFolder(const QString &folder);
    static QString utilsFolder();

public slots:
    void zoomIn();
    void zoomOut();
    void toggleToc();
    void onTocItemClicked(QListWidgetItem *item);

private:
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
    void showContents(const QByteArray &ncx);
    void applyFontSize();
    void endProcess(QProcess *process);

    QString m_filePath;
    QTextBrowser *m_browser = nullptr;
    QWidget *m_tocPanel = nullptr;
    QListWidget *m_tocList = nullptr;
    int m_fontSize = 14;

    QPushButton *m_tocButton = nullptr;
    // Loading
    QProgressBar *m_loadingBar = nullptr;
    QTimer *m_loadingBarDelay = nullptr;
    bool m_loading = false;
    QList<QByteArray> m_output; // the content tool's output so far, as read
    qint64 m_outputBytes = 0;
    QFutureWatcher<std::shared_ptr<DocumentPage>> *m_pageBuild = nullptr;
    QString m_pageText; // the shown page's plain text
    bool m_pageShown = false;
    // The contents-list tool while it runs.
    QPointer<QProcess> m_tocProcess;
    // A plainly named copy for unzip when the real name holds its wildcard characters.
    std::unique_ptr<QTemporaryDir> m_privateCopyDir;
    QString m_archivePath;
};
