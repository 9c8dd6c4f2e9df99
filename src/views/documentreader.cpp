/*
 * Shows a PDF or EPUB file as reflowed text in a tab, with a contents list, zoom, a find bar and a
 * button that hands the file to the system viewer. The constructor builds the widgets, then starts
 * by type either the pdftotext tool through runContentTool or an EpubLoader for a book. Tool
 * output is gathered in pieces on the GUI thread. buildPage or buildBookPage then builds a
 * DocumentPage on a worker, and onPageBuilt moves its document into the browser. Any failure or
 * oversized output ends in showMessage, which clears the text and page state. A reading position
 * or a search given early waits until the page is built and the widget is visible.
 */
#include "views/documentreader.h"

#include "data/preferences.h"
#include "library/childtool.h"
#include "library/documentinforeader.h"
#include "library/documentpage.h"
#include "library/documentrules.h"
#include "library/epubloader.h"
#include "style/palette.h"
#include "ui/findbar.h"
#include "ui/safetextbrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

const char kTopBarStyle[] =
    "background-color: " THEME_CONTROL "; border-bottom: 1px solid " THEME_BORDER ";";
const char kFileNameStyle[] = "font-weight: bold; color: " THEME_TEXT_SOFT ";";
const char kDetailsStyle[] = "color: " THEME_MUTED_PANEL "; padding-left: 12px; border: none;";
const char kTocButtonStyle[] = "background-color: " THEME_CONTROL_HOVER
                               "; color: " THEME_TEXT_BRIGHT "; padding: 5px 10px; border: none;";
const char kZoomButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL_HOVER "; color: " THEME_TEXT_BRIGHT
    "; font-weight: bold; border: none; "
    "font-size: 18px; } QPushButton:hover { background-color: " THEME_CONTROL_ON "; }";
const char kTocPanelStyle[] =
    "background-color: " THEME_PANEL "; border-right: 1px solid " THEME_DIVIDER ";";
const char kContentsLabelStyle[] = "font-weight: bold; color: " THEME_LINK "; padding: 10px;";
const char kTocListStyle[] =
    "QListWidget { background: transparent; color: " THEME_TEXT_SOFT
    "; border: none; } QListWidget::item { "
    "padding: 8px; border-bottom: 1px solid " THEME_DIVIDER "; } QListWidget::item:hover { "
    "background-color: " THEME_ROW_HOVER "; }";
const char kBrowserStyle[] =
    "background-color: " THEME_BASE "; color: " THEME_TEXT "; border: none; padding: 40px;";
const char kViewerButtonStyle[] = "background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
                                  "; padding: 10px; border: 1px solid " THEME_BORDER ";";

// Two em spaces a level, up to this many levels.
constexpr int kMaxContentsIndent = 6;
// How long a closing reader waits for a killed tool to go.
constexpr int kEndToolMs = 3000;
// Loads shorter than this finish without a busy bar flashing up.
constexpr int kLoadingBarDelayMs = 1000;

// Shared by every reader for the life of the program. It is set by setUtilsFolder, and while it is
// empty utilsFolder() gives the folder next to the executable.
QString &utilsFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

DocumentReader::DocumentReader(const QString &filePath, QWidget *parent)
    : QWidget(parent), m_filePath(filePath)
{
    // The type decides the viewer button's label, whether there is one at all, and which loader
    // starts at the end.
    const DocumentRules::DocumentType type = DocumentRules::documentType(m_filePath);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Setup top bar
    auto *topBar = new QWidget(this);
    topBar->setStyleSheet(QLatin1String(kTopBarStyle));
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(10, 5, 10, 5);
    m_nameLabel = new QLabel(topBar);
    m_nameLabel->setObjectName(QStringLiteral("documentName"));
    // A file name or a title may hold any characters, markup included.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setText(QFileInfo(m_filePath).fileName());
    m_nameLabel->setStyleSheet(QLatin1String(kFileNameStyle));
    topLayout->addWidget(m_nameLabel);
    m_detailsLabel = new QLabel(topBar);
    m_detailsLabel->setObjectName(QStringLiteral("documentDetails"));
    m_detailsLabel->setTextFormat(Qt::PlainText);
    m_detailsLabel->setStyleSheet(QLatin1String(kDetailsStyle));
    m_detailsLabel->hide();
    topLayout->addWidget(m_detailsLabel);
    topLayout->addStretch();

    m_loadingBar = new QProgressBar(topBar);
    m_loadingBar->setObjectName(QStringLiteral("loadingBar"));
    m_loadingBar->setRange(0, 0); // busy: the length of a tool's output is not known ahead
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedWidth(120);
    m_loadingBar->hide();
    topLayout->addWidget(m_loadingBar);
    // Started when a load begins and stopped by finishLoading, so the bar appears only if the load
    // is still running after kLoadingBarDelayMs.
    m_loadingBarDelay = new QTimer(this);
    m_loadingBarDelay->setSingleShot(true);
    m_loadingBarDelay->setInterval(kLoadingBarDelayMs);
    connect(m_loadingBarDelay, &QTimer::timeout, m_loadingBar, &QWidget::show);

    m_tocButton = new QPushButton(tr("Table of Contents"), topBar);
    m_tocButton->setObjectName(QStringLiteral("tocButton"));
    m_tocButton->setStyleSheet(QLatin1String(kTocButtonStyle));
    connect(m_tocButton, &QPushButton::clicked, this, &DocumentReader::toggleToc);
    topLayout->addWidget(m_tocButton);

    // An em dash serves as the minus sign.
    auto *zoomOutButton = new QPushButton(QString(QChar(0x2014)), topBar);
    zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    zoomOutButton->setFixedSize(40, 30);
    zoomOutButton->setStyleSheet(QLatin1String(kZoomButtonStyle));
    connect(zoomOutButton, &QPushButton::clicked, this, &DocumentReader::zoomOut);
    topLayout->addWidget(zoomOutButton);

    auto *zoomInButton = new QPushButton(QStringLiteral("+"), topBar);
    zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    zoomInButton->setFixedSize(40, 30);
    zoomInButton->setStyleSheet(QLatin1String(kZoomButtonStyle));
    connect(zoomInButton, &QPushButton::clicked, this, &DocumentReader::zoomIn);
    topLayout->addWidget(zoomInButton);
    outer->addWidget(topBar);

    // Setup body: contents panel and page
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->setContentsMargins(0, 0, 0, 0);

    m_tocPanel = new QWidget(this);
    m_tocPanel->setObjectName(QStringLiteral("tocPanel"));
    m_tocPanel->setFixedWidth(250);
    m_tocPanel->setStyleSheet(QLatin1String(kTocPanelStyle));
    auto *tocLayout = new QVBoxLayout(m_tocPanel);
    auto *contentsLabel = new QLabel(tr("Contents"), m_tocPanel);
    contentsLabel->setStyleSheet(QLatin1String(kContentsLabelStyle));
    tocLayout->addWidget(contentsLabel);
    m_tocList = new QListWidget(m_tocPanel);
    m_tocList->setObjectName(QStringLiteral("tocList"));
    m_tocList->setStyleSheet(QLatin1String(kTocListStyle));
    connect(m_tocList, &QListWidget::itemClicked, this, &DocumentReader::onTocItemClicked);
    tocLayout->addWidget(m_tocList);
    m_tocPanel->hide();
    body->addWidget(m_tocPanel);

    m_browser = new SafeTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("documentBrowser"));
    m_browser->setFont(QFont(QStringLiteral("Georgia"), m_fontSize));
    m_browser->setStyleSheet(QLatin1String(kBrowserStyle));
    // Links inside a book would otherwise replace the page with a file the browser cannot
    // load; the book's links were made into anchors of the page, which are scrolled to.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    // Only links with a fragment are followed; any other click is ignored.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.hasFragment())
            scrollToPageAnchor(url.fragment(QUrl::FullyDecoded));
    });
    body->addWidget(m_browser);
    outer->addLayout(body);

    // Setup find bar, under the page
    m_findBar = new FindBar(m_browser, this);
    m_findBar->addShortcutsTo(this);
    outer->addWidget(m_findBar);

    // Setup system viewer button
    if (type != DocumentRules::DocumentType::Other) {
        const QString text = type == DocumentRules::DocumentType::Pdf
            ? tr("Open in System Viewer (Full Layout)")
            : tr("Open in System Viewer");
        auto *viewerButton = new QPushButton(text, this);
        viewerButton->setObjectName(QStringLiteral("systemViewerButton"));
        viewerButton->setStyleSheet(QLatin1String(kViewerButtonStyle));
        connect(viewerButton, &QPushButton::clicked, this,
                [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath)); });
        outer->addWidget(viewerButton, 0, Qt::AlignHCenter);
    }

    if (type == DocumentRules::DocumentType::Pdf)
        startPdf();
    else if (type == DocumentRules::DocumentType::Epub)
        startEpub();
}

DocumentReader::~DocumentReader()
{
    // A page still being built is dropped by its worker; its result never reaches us.
    if (m_pageBuild) {
        // Disconnecting keeps onPageBuilt from running on a reader being destroyed. Cancelling
        // makes the worker's isCanceled check true, so DocumentPage's build can give up early.
        m_pageBuild->disconnect(this);
        m_pageBuild->future().cancel();
    }
    // The tools die with the page, and none of their notifications may reach it while it
    // is being taken apart.
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes)
        endProcess(process);
    // Every tool is ended before any is waited on, so they stop together. Each wait lasts at most
    // kEndToolMs.
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(kEndToolMs);
    }
}

QString DocumentReader::title() const
{
    // The title comes from the document's info, falling back to the file name until info is read.
    return DocumentRules::tabTitle(m_info, QFileInfo(m_filePath).fileName());
}

QString DocumentReader::currentText() const
{
    // The whole text of a long book is asked for on every tab switch; reading it from the
    // browser would take long each time.
    return m_pageShown ? m_pageText : m_browser->toPlainText();
}

void DocumentReader::setUtilsFolder(const QString &folder)
{
    // An empty folder restores the default.
    utilsFolderOverride() = folder;
}

QString DocumentReader::utilsFolder()
{
    const QString &folder = utilsFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/utils")
                            : folder;
}

void DocumentReader::zoomIn()
{
    m_fontSize = DocumentRules::zoomedIn(m_fontSize);
    applyFontSize();
}

void DocumentReader::zoomOut()
{
    const int size = DocumentRules::zoomedOut(m_fontSize);
    // When DocumentRules gives back the same size, the font is not set again.
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    applyFontSize();
}

void DocumentReader::setZoom(int percent)
{
    if (percent == m_zoom)
        return;
    // percent is combined with m_fontSize by Preferences::zoomedSize in applyFontSize, so the
    // reader's own zoom and this one apply together.
    m_zoom = percent;
    applyFontSize();
}

void DocumentReader::applyFontSize()
{
    m_browser->setFont(QFont(QStringLiteral("Arial"), Preferences::zoomedSize(m_fontSize, m_zoom)));
}

void DocumentReader::toggleToc()
{
    m_tocPanel->setVisible(m_tocPanel->isHidden());
}

void DocumentReader::onTocItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // Entries without an anchor carry no UserRole data, and a click on them does nothing.
    const QVariant anchor = item->data(Qt::UserRole);
    if (anchor.isValid())
        scrollToPageAnchor(anchor.toString());
}

void DocumentReader::scrollToPageAnchor(const QString &anchor)
{
    const QString chapter = EpubContent::chapterOfAnchor(anchor);
    // When the anchor lies inside a chapter with an anchor of its own, the chapter's anchor is
    // scrolled to first and then the anchor itself.
    if (!chapter.isEmpty() && chapter != anchor)
        m_browser->scrollToAnchor(chapter);
    m_browser->scrollToAnchor(anchor);
}

QProcess *DocumentReader::startTool(const QString &name, const QStringList &arguments)
{
    // Parented to the reader so the destructor can find and end it. Input comes from the null
    // device and errors are discarded, so only standard output is read. The caller starts the
    // process.
    auto *process = new QProcess(this);
    process->setProgram(DocumentRules::toolProgram(name, utilsFolder()));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    return process;
}

void DocumentReader::endProcess(QProcess *process)
{
    ChildTool::stop(this, process);
}

void DocumentReader::startPdf()
{
    // The loading page shows until the text arrives or a message replaces it.
    m_browser->setHtml(DocumentRules::pdfLoadingPage());
    // A PDF has no contents list here.
    m_tocButton->setEnabled(false);

    runContentTool(QStringLiteral("pdftotext"), DocumentRules::pdfTextArguments(m_filePath));
}

void DocumentReader::runContentTool(const QString &name, const QStringList &arguments)
{
    m_loading = true;
    m_loadingBarDelay->start();
    QProcess *process = startTool(name, arguments);
    // Taken as it comes, so a book that unpacks to far more than the limit is stopped as soon
    // as it passes it, before it fills memory.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        takeOutput(process);
        // Past the limit the tool is ended and the too-large page shown. The PDF's info is still
        // read, so the header can show title and pages.
        if (m_outputBytes > DocumentRules::kMaxTextBytes) {
            endProcess(process);
            showTooLarge();
            readPdfInfo();
        }
    });
    connect(process, &QProcess::finished, this, [this, process] {
        takeOutput(process);
        endProcess(process);
        // The last output is taken before the size check, so the limit also holds for output that
        // only arrives at exit.
        if (m_outputBytes > DocumentRules::kMaxTextBytes)
            showTooLarge();
        else
            buildPage(std::exchange(m_output, {}));
        // After the text, so the two tools never wait on the same file together.
        readPdfInfo();
    });
    // A tool that never starts never finishes either.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start is handled here; a tool that started reports through finished.
        if (error != QProcess::FailedToStart)
            return;
        endProcess(process);
        showError();
    });
    process->start(QIODevice::ReadOnly);
}

QString DocumentReader::epubArchivePath()
{
    const QString path = QFileInfo(m_filePath).absoluteFilePath();
    // A path that needs no copy is used as it is. Otherwise the book is copied into a temporary
    // folder that lives as long as m_privateCopyDir, and an empty path on any failure makes
    // startEpub show the error page.
    if (!DocumentRules::needsPrivateCopy(path))
        return path;
    m_privateCopyDir = std::make_unique<QTemporaryDir>();
    if (!m_privateCopyDir->isValid())
        return QString();
    const QString copy = m_privateCopyDir->filePath(QStringLiteral("book.epub"));
    return QFile::copy(path, copy) ? copy : QString();
}

void DocumentReader::startEpub()
{
    m_browser->setHtml(DocumentRules::epubLoadingPage());
    m_archivePath = epubArchivePath();
    if (m_archivePath.isEmpty()) {
        showError();
        return;
    }

    m_loading = true;
    m_loadingBarDelay->start();
    m_epubLoader = new EpubLoader(
        m_archivePath, DocumentRules::toolProgram(QStringLiteral("unzip"), utilsFolder()), this);
    connect(m_epubLoader, &EpubLoader::metadataRead, this,
            [this](const QString &title, const QStringList &authors) {
                // A book's metadata carries no page count, so pages is given as 0.
                setInfo({title, authors, 0});
            });
    connect(m_epubLoader, &EpubLoader::contentsRead, this,
            [this](const QList<EpubContent::ContentsItem> &items) {
                m_contents = items;
                showContents();
            });
    connect(m_epubLoader, &EpubLoader::bookRead, this, &DocumentReader::buildBookPage);
    connect(m_epubLoader, &EpubLoader::failed, this, &DocumentReader::showError);
    connect(m_epubLoader, &EpubLoader::tooLarge, this, &DocumentReader::showTooLarge);
    m_epubLoader->start();
}

void DocumentReader::extractToc()
{
    showContents();
}

void DocumentReader::readPdfInfo()
{
    // One info reader per document; later calls return here, so the too-large path and the
    // finished handler do not read the info twice.
    if (m_infoReader)
        return;
    m_infoReader = new DocumentInfoReader(utilsFolder(), this);
    connect(m_infoReader, &DocumentInfoReader::infoRead, this,
            [this](const QString &, const DocumentRules::DocumentInfo &info) { setInfo(info); });
    m_infoReader->read({m_filePath});
}

void DocumentReader::setInfo(const DocumentRules::DocumentInfo &info)
{
    // The old title is taken before m_info changes, so titleChanged is emitted only when the tab's
    // title really changes.
    const QString oldTitle = title();
    m_info = info;
    m_nameLabel->setText(DocumentRules::displayName(m_info, QFileInfo(m_filePath).fileName()));
    const QString details = DocumentRules::pageCountText(m_info.pages);
    m_detailsLabel->setText(details);
    m_detailsLabel->setVisible(!details.isEmpty());
    if (title() != oldTitle)
        emit titleChanged(title());
}

void DocumentReader::takeOutput(QProcess *process)
{
    // Kept in pieces: growing one array would copy everything read so far again and again,
    // tens of MB at a time, on the GUI thread.
    QByteArray piece = process->readAllStandardOutput();
    // An empty read adds nothing to the count or the pieces.
    if (piece.isEmpty())
        return;
    m_outputBytes += piece.size();
    m_output.append(std::move(piece));
}

void DocumentReader::buildPage(const QList<QByteArray> &pieces)
{
    // The count is reset as it is read, so the next load starts from 0. A tool that wrote nothing
    // gets the error page.
    const qint64 bytes = std::exchange(m_outputBytes, 0);
    if (bytes == 0) {
        showError();
        return;
    }
    const DocumentRules::DocumentType type = DocumentRules::documentType(m_filePath);
    // The font is taken now on the GUI thread and copied into the worker, which lays out with it.
    const QFont font = m_browser->font();
    m_pageBuild = new QFutureWatcher<std::shared_ptr<DocumentPage>>(this);
    connect(m_pageBuild, &QFutureWatcherBase::finished, this, &DocumentReader::onPageBuilt);
    m_pageBuild->setFuture(QtConcurrent::run(
        [type, pieces, bytes, font](QPromise<std::shared_ptr<DocumentPage>> &promise) {
            // The worker joins the pieces into one array reserved at the total size, so it grows
            // only once and off the GUI thread.
            QByteArray output;
            output.reserve(bytes);
            for (const QByteArray &piece : pieces)
                output += piece;
            promise.addResult(DocumentPage::build(type, output, font,
                                                  [&promise] { return promise.isCanceled(); }));
        }));
}

void DocumentReader::buildBookPage(const EpubContent::Book &book)
{
    const QFont font = m_browser->font();
    m_pageBuild = new QFutureWatcher<std::shared_ptr<DocumentPage>>(this);
    connect(m_pageBuild, &QFutureWatcherBase::finished, this, &DocumentReader::onPageBuilt);
    m_pageBuild->setFuture(
        QtConcurrent::run([book, font](QPromise<std::shared_ptr<DocumentPage>> &promise) {
            promise.addResult(
                DocumentPage::buildBook(book, font, [&promise] { return promise.isCanceled(); }));
        }));
}

void DocumentReader::onPageBuilt()
{
    // m_pageBuild is cleared first, so the destructor never cancels a build that has finished. The
    // watcher is deleted later because this runs in its own signal.
    QFutureWatcher<std::shared_ptr<DocumentPage>> *build = std::exchange(m_pageBuild, nullptr);
    build->deleteLater();
    const std::shared_ptr<DocumentPage> page =
        build->future().resultCount() > 0 ? build->future().result() : nullptr;
    if (!page || page->isEmpty()) {
        showError();
        return;
    }
    QTextDocument *document = page->take(m_browser);
    // The zoom may have changed while the page was built.
    document->setDefaultFont(m_browser->font());
    // The browser lays a long document out a piece at a time from here.
    m_browser->setDocument(document);
    // The plain text is kept for currentText, and m_pageShown lets position and find requests
    // apply from now on.
    m_pageText = page->plainText();
    m_pageShown = true;
    finishLoading();
    // The browser knows its final size once the event loop has laid it out.
    QTimer::singleShot(0, this, &DocumentReader::applyReadingPosition);
}

int DocumentReader::readingPosition() const
{
    // A position not yet applied is returned as it was given, so saving it before the page is
    // built loses nothing.
    if (m_pendingPosition >= 0)
        return m_pendingPosition;
    if (!m_pageShown)
        return 0;
    // Otherwise it is the character at the viewport's top-left corner, the first text the reader
    // sees.
    return m_browser->cursorForPosition(QPoint(0, 0)).position();
}

void DocumentReader::setReadingPosition(int position)
{
    // Negative positions become 0; -1 is kept for "nothing pending".
    m_pendingPosition = qMax(0, position);
    applyReadingPosition();
}

void DocumentReader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Deferred to the event loop so the browser has its size before the page is scrolled.
    if (m_pendingPosition >= 0 || !m_pendingFind.isEmpty())
        QTimer::singleShot(0, this, &DocumentReader::applyReadingPosition);
}

void DocumentReader::findWhenShown(const QString &words)
{
    m_pendingFind = words;
    applyPendingFind();
}

void DocumentReader::applyPendingFind()
{
    // The words wait until the page is built and the reader is visible. They are cleared once
    // used, so each search runs a single time.
    if (m_pendingFind.isEmpty() || !m_pageShown || !isVisible())
        return;
    m_findBar->setWords(m_pendingFind);
    m_findBar->openBar();
    m_findBar->findNext();
    m_pendingFind.clear();
}

void DocumentReader::applyReadingPosition()
{
    applyPendingFind();
    if (m_pendingPosition < 0 || !m_pageShown || !isVisible())
        return;
    QTextCursor cursor(m_browser->document());
    // characterCount() includes the closing paragraph separator, so one less is the last valid
    // position: 5000 in a 1200-character document becomes 1199.
    cursor.setPosition(qMin(m_pendingPosition, m_browser->document()->characterCount() - 1));
    QScrollBar *bar = m_browser->verticalScrollBar();
    // The cursor's top is measured in viewport coordinates, so adding it to the scroll value
    // brings that line to the top of the view.
    bar->setValue(bar->value() + m_browser->cursorRect(cursor).top());
    m_pendingPosition = -1;
}

void DocumentReader::showMessage(const QString &html)
{
    // Clearing the page state makes currentText read the message from the browser and
    // readingPosition give 0.
    m_output.clear();
    m_outputBytes = 0;
    m_pageShown = false;
    m_pageText.clear();
    m_browser->setHtml(html);
    finishLoading();
}

void DocumentReader::showError()
{
    showMessage(DocumentRules::documentType(m_filePath) == DocumentRules::DocumentType::Pdf
                    ? DocumentRules::pdfErrorPage()
                    : DocumentRules::epubErrorPage());
}

void DocumentReader::showTooLarge()
{
    showMessage(DocumentRules::tooLargePage(DocumentRules::documentType(m_filePath),
                                            DocumentRules::kMaxTextBytes));
}

void DocumentReader::finishLoading()
{
    m_loading = false;
    m_loadingBarDelay->stop();
    m_loadingBar->hide();
}

void DocumentReader::showContents()
{
    // Filled anew each time rather than added to.
    m_tocList->clear();
    for (const EpubContent::ContentsItem &entry : std::as_const(m_contents)) {
        // Two em spaces for each level, capped at kMaxContentsIndent levels: depth 2 gives 4
        // spaces, and depth 9 gives 12.
        const QString indent(std::min(entry.depth, kMaxContentsIndent) * 2, QChar(0x2003));
        auto *item = new QListWidgetItem(indent + entry.label, m_tocList);
        if (!entry.anchor.isEmpty())
            item->setData(Qt::UserRole, entry.anchor);
    }
}
