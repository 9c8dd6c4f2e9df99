#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QListWidget;
class QListWidgetItem;
class QProcess;
class QPushButton;
class QTemporaryDir;
class QTextBrowser;

// One study document read as text: a PDF through pdftotext, an EPUB through unzip with its
// contents list from the NCX. The tools run as processes owned by the reader and end with it.
class DocumentReader : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentReader(const QString &filePath, QWidget *parent = nullptr);
    ~DocumentReader() override;

    QString currentText() const;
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
    void showContent(const QByteArray &output);
    void showError();
    void showContents(const QByteArray &ncx);
    void applyFontSize();
    void endProcess(QProcess *process);

    QString m_filePath;
    QTextBrowser *m_browser = nullptr;
    QWidget *m_tocPanel = nullptr;
    QListWidget *m_tocList = nullptr;
    int m_fontSize = 14;

    QPushButton *m_tocButton = nullptr;
    // The contents-list tool while it runs.
    QPointer<QProcess> m_tocProcess;
    // A plainly named copy for unzip when the real name holds its wildcard characters.
    std::unique_ptr<QTemporaryDir> m_privateCopyDir;
    QString m_archivePath;
};
