/*
 * Builds the AI panel's widgets and wires them together, and handles the parts that need no
 * server: the context line, font size, transcript reset, copy buttons and transcript links. The
 * constructor creates the widgets, the QProcess for the local server and the
 * QNetworkAccessManager, and connects their signals to the slots. It then starts a one-second
 * memory timer and ends with resetChat and updateState(Stopped). resetChat empties the history
 * down to a single system message and rewrites the greeting according to m_aiMode and m_state.
 * Clicks on transcript links arrive in onAnchorClicked, helped by the viewport's event filter,
 * which also shows verse previews on hover.
 */
#include "ai/aihelper.h"

#include "ai/chatrequest.h"
#include "data/biblemanager.h"
#include "platform/platform.h"
#include "ui/resourcepolicy.h"
#include "ui/safetextbrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kRamLabelStyle[] = "color: #888; font-family: monospace; font-size: 11px;";
const char kChatDisplayStyle[] =
    "QTextBrowser { background-color: #252526; color: #cccccc; border: 1px solid #3d3d3d; "
    "padding: 15px; }";
const char kContextLabelStyle[] = "color: #666; font-size: 10px; font-style: italic; margin-left: 5px;";
const char kContextEmptyStyle[] = "color: #666; font-size: 10px; font-style: italic;";
const char kContextActiveStyle[] = "color: #007acc; font-size: 10px; font-weight: bold;";
const char kInputStyle[] = "QTextEdit { background-color: #3c3c3c; color: white; border: 1px solid #555; }";
const char kSendButtonStyle[] =
    "QPushButton { background-color: #007acc; color: white; border: none; padding: 10px; "
    "font-weight: bold; } QPushButton:hover { background-color: #0062a3; }";
const char kCopyButtonStyle[] =
    "QPushButton { background-color: #333; color: #ccc; border: 1px solid #444; padding: 5px; "
    "font-size: 11px; } QPushButton:hover { background-color: #444; }";
const char kClearButtonStyle[] =
    "QPushButton { background-color: #555; color: #fff; border: 1px solid #666; padding: 5px; "
    "font-size: 11px; } QPushButton:hover { background-color: #666; }";
const char kOnlineButtonStyle[] =
    "QPushButton { background-color: #2e7d32; color: white; border-radius: 4px; font-weight: bold; }";
// %1 is filled by setFontSize with the size in pixels. The sheet replaces the constructor's, so
// colours and border are repeated here.
const char16_t kChatDisplayFontStyle[] =
    u"QTextEdit { background-color: #252526; color: #cccccc; border: 1px solid #3d3d3d; font-size: %1px; }";
const char16_t kInputFontStyle[] =
    u"QTextEdit { background-color: #3c3c3c; color: white; border: 1px solid #555; font-size: %1px; }";

const char16_t kCloudReady[] =
    u"<div style='color: #4caf50; font-weight: bold; margin-top: 20px; margin-bottom: 20px; "
    u"text-align: left;'>Cloud AI is active and ready.</div>";
const char16_t kServerReady[] =
    u"<div style='color: #4caf50; font-weight: bold; margin-top: 20px; margin-bottom: 20px; "
    u"text-align: left;'>AI Server is online and ready.</div>";
const char16_t kResetGreeting[] = u"<b>Conversation reset. Biblical Study Assistant initialized.</b><br>";
const char16_t kStoppedNote[] =
    u"<div style='color: #aaa; background-color: #2d2d2d; padding: 10px; border-radius: 4px;'>"
    u"<i>Note: The AI server is currently <b>stopped</b>. Please press the "
    u"<b style='color: #f44336;'>Stopped</b> button at the top to start the assistant.</i></div>";
const char16_t kExamples[] =
    u"<p style='color: #eee; margin-top: 10px;'><b>Try these examples:</b></p>"
    u"<p style='margin-left: 10px; color: #add8e6;'>\u2022 Compare John 3:16 in ESV and KJV</p>"
    u"<p style='margin-left: 10px; color: #add8e6;'>\u2022 Word study on 'agape' in John 3:16</p>"
    u"<p style='margin-left: 10px; color: #add8e6;'>\u2022 Fill in the sermon prep sheet for "
    u"Ezekiel 36:22-24</p>"
    u"<p style='margin-left: 10px; color: #add8e6;'>\u2022 Give me some cross references for "
    u"2 Timothy 3:16</p>";
const char16_t kClipboardNote[] = u"<br><i>Chat history copied to clipboard.</i>";
const char16_t kSermonNote[] = u"<br><i>Sent to Sermon Builder.</i>";
// %1 is the reference, %2 the translation and %3 the preview. eventFilter fills these and passes
// the result through ResourcePolicy::safeHtml before showing it.
const char16_t kPreviewTemplate[] =
    u"<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding: 10px; "
    u"max-width: 400px;'><b style='color: #569cd6;'>%1 (%2)</b><br/><br/>%3</div>";

const char kBibleScheme[] = "bible://";
const char kExampleScheme[] = "example://";
// Number of characters of context shown in the label before "..." is added.
constexpr int kContextPreviewLength = 40;

} // namespace

AiHelper::AiHelper(QWidget *parent) : QWidget(parent)
{
    m_systemPrompt = ChatRequest::systemPrompt();

    // Setup status row
    m_statusButton = new QPushButton(QStringLiteral("Stopped"), this);
    m_statusButton->setObjectName(QStringLiteral("aiStatusButton"));
    m_statusButton->setFixedWidth(120);
    m_lowRamCheck = new QCheckBox(QStringLiteral("Low RAM Mode"), this);
    m_lowRamCheck->setObjectName(QStringLiteral("aiLowRamCheck"));
    quint64 totalBytes = 0;
    // ramGB is 0 when the memory query fails, which also counts as low RAM. For example, 16 GB
    // checks the box and 32 GB leaves it unchecked. The box stays hidden, so setLowRamMode later
    // decides what lowRamMode reports.
    const int ramGB = Platform::globalMemoryStatus(&totalBytes, nullptr)
                          ? ServerLaunch::ramGbFromBytes(totalBytes)
                          : 0;
    m_lowRamCheck->setChecked(ramGB <= 16);
    m_lowRamCheck->hide();
    m_statusLabel = new QLabel(QStringLiteral("Server is offline"), this);
    m_statusLabel->setObjectName(QStringLiteral("aiStatusLabel"));
    // Plain text, so any status message set later is never read as markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_ramLabel = new QLabel(QStringLiteral("RAM: --/-- GB"), this);
    m_ramLabel->setObjectName(QStringLiteral("aiRamLabel"));
    m_ramLabel->setStyleSheet(QLatin1String(kRamLabelStyle));

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusButton);
    statusRow->addWidget(m_statusLabel);
    statusRow->addStretch();
    statusRow->addWidget(m_ramLabel);

    // Setup transcript, context line, question and buttons
    m_chatDisplay = new SafeTextBrowser(this);
    m_chatDisplay->setObjectName(QStringLiteral("aiChatDisplay"));
    m_chatDisplay->setReadOnly(true);
    m_chatDisplay->setPlaceholderText(QStringLiteral("AI Chat History will appear here..."));
    m_chatDisplay->setStyleSheet(QLatin1String(kChatDisplayStyle));
    m_chatDisplay->setAlignment(Qt::AlignLeft);

    m_contextLabel = new QLabel(QStringLiteral("No active tab context"), this);
    m_contextLabel->setObjectName(QStringLiteral("aiContextLabel"));
    m_contextLabel->setTextFormat(Qt::PlainText);
    m_contextLabel->setStyleSheet(QLatin1String(kContextLabelStyle));

    m_input = new QTextEdit(this);
    m_input->setObjectName(QStringLiteral("aiInput"));
    m_input->setFixedHeight(60);
    m_input->setAcceptRichText(false);
    m_input->setPlaceholderText(QStringLiteral("Ask a question or paste text here..."));
    m_input->setStyleSheet(QLatin1String(kInputStyle));
    m_sendButton = new QPushButton(QStringLiteral("Send"), this);
    m_sendButton->setObjectName(QStringLiteral("aiSendButton"));
    m_sendButton->setFixedHeight(60);
    m_sendButton->setStyleSheet(QLatin1String(kSendButtonStyle));
    // Send starts off; resetChat turns it on in mode 1, and onReplyFinished re-enables it when the
    // mode or server state allows.
    m_sendButton->setEnabled(false);
    auto *questionRow = new QHBoxLayout;
    questionRow->addWidget(m_input);
    questionRow->addWidget(m_sendButton);

    m_copyButton = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    m_copyButton->setObjectName(QStringLiteral("aiCopyButton"));
    m_copyButton->setStyleSheet(QLatin1String(kCopyButtonStyle));
    m_copyToSermonButton = new QPushButton(QStringLiteral("Copy to Sermon"), this);
    m_copyToSermonButton->setObjectName(QStringLiteral("aiCopyToSermonButton"));
    m_copyToSermonButton->setStyleSheet(QLatin1String(kCopyButtonStyle));
    m_clearButton = new QPushButton(QStringLiteral("Clear Chat"), this);
    m_clearButton->setObjectName(QStringLiteral("aiClearButton"));
    m_clearButton->setStyleSheet(QLatin1String(kClearButtonStyle));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_copyButton);
    buttonRow->addWidget(m_copyToSermonButton);
    buttonRow->addWidget(m_clearButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(statusRow);
    layout->addWidget(m_chatDisplay);
    layout->addWidget(m_contextLabel);
    layout->addLayout(questionRow);
    layout->addLayout(buttonRow);

    // Both are children of the panel, so Qt deletes them with it. The destructor disconnects them
    // first.
    m_serverProcess = new QProcess(this);
    m_network = new QNetworkAccessManager(this);

    // Setup connections
    connect(m_serverProcess, &QProcess::readyReadStandardOutput, this, &AiHelper::onProcessOutput);
    connect(m_serverProcess, &QProcess::readyReadStandardError, this, &AiHelper::onProcessOutput);
    connect(m_serverProcess, &QProcess::errorOccurred, this, &AiHelper::onProcessError);
    connect(m_serverProcess, &QProcess::finished, this, &AiHelper::onProcessFinished);
    connect(m_serverProcess, &QProcess::started, this, &AiHelper::onProcessStarted);
    connect(m_statusButton, &QPushButton::clicked, this, &AiHelper::toggleServer);
    connect(m_sendButton, &QPushButton::clicked, this, &AiHelper::sendMessage);
    connect(m_copyButton, &QPushButton::clicked, this, &AiHelper::copyToClipboard);
    connect(m_copyToSermonButton, &QPushButton::clicked, this, &AiHelper::copyToSermon);
    connect(m_clearButton, &QPushButton::clicked, this, &AiHelper::resetChat);
    connect(m_network, &QNetworkAccessManager::finished, this, &AiHelper::onReplyFinished);
    m_memoryTimer = new QTimer(this);
    connect(m_memoryTimer, &QTimer::timeout, this, &AiHelper::updateMemoryStats);
    connect(m_chatDisplay, &QTextBrowser::anchorClicked, this, &AiHelper::onAnchorClicked);
    // Refreshes every 1000 ms. The direct call fills the RAM label now instead of leaving "--/--"
    // for the first second.
    m_memoryTimer->start(1000);
    updateMemoryStats();

    // The transcript never navigates; clicks and hovers are ours.
    m_chatDisplay->setOpenLinks(false);
    m_chatDisplay->setOpenExternalLinks(false);
    // The filter sits on the viewport, where mouse events actually arrive. Mouse tracking delivers
    // move events without a button held, which the hover previews need.
    m_chatDisplay->viewport()->installEventFilter(this);
    m_chatDisplay->viewport()->setMouseTracking(true);

    // resetChat calls updateState(m_state) itself, with m_state still Stopped here; the explicit
    // updateState then settles the status row.
    resetChat();
    updateState(Stopped);
}

AiHelper::~AiHelper()
{
    stopServer();
    // Nothing may call back into a panel that is half gone.
    m_serverProcess->disconnect(this);
    m_network->disconnect(this);
    // m_network is already disconnected, so the aborted reply's finished signal no longer reaches
    // onReplyFinished.
    dropPendingReply();
}

void AiHelper::setContextText(const QString &text)
{
    // Trimmed first, so text of only whitespace counts as no context.
    m_contextText = text.trimmed();
    if (m_contextText.isEmpty()) {
        m_contextLabel->setText(QStringLiteral("No active tab context"));
        m_contextLabel->setStyleSheet(QLatin1String(kContextEmptyStyle));
        return;
    }
    // For example, a 100-character context shows its first 40 characters with line breaks turned
    // into spaces. "..." is added even when the context has 40 characters or fewer.
    QString preview = m_contextText.left(kContextPreviewLength);
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_contextLabel->setText(QStringLiteral("Context: ") + preview + QStringLiteral("..."));
    m_contextLabel->setStyleSheet(QLatin1String(kContextActiveStyle));
}

void AiHelper::setFontSize(int size)
{
    // The value is kept for fontSize(). Both style sheets are replaced whole, with the size filled
    // in.
    m_fontSize = size;
    const QString pixels = QString::number(size);
    m_chatDisplay->setStyleSheet(QString::fromUtf16(kChatDisplayFontStyle).arg(pixels));
    m_input->setStyleSheet(QString::fromUtf16(kInputFontStyle).arg(pixels));
}

void AiHelper::setCurrentTranslation(const QString &translation)
{
    // Only stored; hover previews look up verses in this translation and name it in their header.
    m_currentTranslation = translation;
}

void AiHelper::setLowRamMode(bool enabled)
{
    // The hidden check box is the only place the mode is kept; lowRamMode reads it back.
    m_lowRamCheck->setChecked(enabled);
}

bool AiHelper::lowRamMode() const
{
    return m_lowRamCheck->isChecked();
}

void AiHelper::resetChat()
{
    // An answer still on its way belongs to the conversation being thrown away.
    dropPendingReply();
    // The new history holds just the system message, built from the prompt read in the
    // constructor.
    m_history = QJsonArray();
    m_history.append(ChatRequest::message(QStringLiteral("system"), m_systemPrompt));
    m_chatDisplay->clear();
    // Restores the status row for the current state first; mode 1 then overwrites the button, the
    // label and Send.
    updateState(m_state);

    // Mode 1 is the cloud engine. Any other mode depends on the local server's state.
    if (m_aiMode == 1) {
        m_statusButton->setText(QStringLiteral("Online Active"));
        m_statusButton->setStyleSheet(QLatin1String(kOnlineButtonStyle));
        m_statusLabel->setText(QStringLiteral("Using Cloud AI Engine"));
        m_sendButton->setEnabled(true);
        appendHtml(QString::fromUtf16(kCloudReady));
        showExamples();
    } else if (m_state == Running) {
        appendHtml(QString::fromUtf16(kServerReady));
        showExamples();
    } else {
        appendHtml(QString::fromUtf16(kResetGreeting));
        appendHtml(QString::fromUtf16(kStoppedNote));
    }
}

void AiHelper::showExamples()
{
    appendHtml(QString::fromUtf16(kExamples));
}

void AiHelper::copyToClipboard()
{
    // Copies the transcript as plain text, so markup is dropped. An empty transcript leaves the
    // clipboard alone and adds no note. The note itself joins the transcript, so a later copy
    // includes it.
    const QString text = m_chatDisplay->toPlainText();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    appendHtml(QString::fromUtf16(kClipboardNote));
}

void AiHelper::copyToSermon()
{
    const QString text = m_chatDisplay->toPlainText();
    if (text.isEmpty())
        return;
    // The transcript goes out as plain text through the signal; the panel appends only a note.
    emit requestAppendToSermon(text);
    appendHtml(QString::fromUtf16(kSermonNote));
}

void AiHelper::onAnchorClicked(const QUrl &url)
{
    QString target = url.toString();
    // A reference with spaces ("1 John 4:8") is no valid URL, so Qt hands the click over
    // empty; the link under the pointer (or the keyboard's selected link) says what it was.
    if (target.isEmpty()) {
        // eventFilter stores the link under the last press. Failing that, the text cursor's anchor
        // covers a link chosen with the keyboard.
        target = m_pressedAnchor;
        if (target.isEmpty())
            target = m_chatDisplay->textCursor().charFormat().anchorHref();
    }
    // Cleared on every click so an old press is never reused by a later empty one.
    m_pressedAnchor.clear();

    if (target.startsWith(QLatin1String(kBibleScheme))) {
        emit bibleReferenceClicked(target.mid(int(qstrlen(kBibleScheme))));
    } else if (target.startsWith(QLatin1String(kExampleScheme))) {
        const QString text =
            QUrl::fromPercentEncoding(target.mid(int(qstrlen(kExampleScheme))).toUtf8());
        m_input->setPlainText(text);
        m_input->setFocus();
        m_input->moveCursor(QTextCursor::End);
    }
}

bool AiHelper::eventFilter(QObject *obj, QEvent *event)
{
    // Events for any other watched object go to the base class unchanged.
    if (obj != m_chatDisplay->viewport())
        return QWidget::eventFilter(obj, event);

    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Records the link under the press but does not consume the event, so the browser still
        // handles the press.
        m_pressedAnchor = m_chatDisplay->anchorAt(mouse->position().toPoint());
        return QWidget::eventFilter(obj, event);
    }
    if (event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(obj, event);

    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QString anchor = m_chatDisplay->anchorAt(mouse->position().toPoint());
    if (!anchor.startsWith(QLatin1String(kBibleScheme))) {
        QToolTip::hideText();
        return QWidget::eventFilter(obj, event);
    }
    const QString reference = anchor.mid(int(qstrlen(kBibleScheme)));
    const QString preview =
        BibleManager::instance()->getVersePreview(m_currentTranslation, reference);
    // An unknown reference or translation shows nothing new, and the move passes on.
    if (preview == QLatin1String(kReferenceNotFound) || preview == QLatin1String(kTranslationNotFound))
        return QWidget::eventFilter(obj, event);
    // The filled template passes through ResourcePolicy::safeHtml before display. Returning true
    // consumes this move event.
    QToolTip::showText(mouse->globalPosition().toPoint(),
                       ResourcePolicy::safeHtml(QString::fromUtf16(kPreviewTemplate)
                                                    .arg(reference, m_currentTranslation, preview)),
                       m_chatDisplay);
    return true;
}

void AiHelper::appendHtml(const QString &html)
{
    // Each call starts a new paragraph in the transcript.
    m_chatDisplay->append(html);
}

void AiHelper::scrollToBottom()
{
    QScrollBar *bar = m_chatDisplay->verticalScrollBar();
    // Jumps to the maximum as laid out now, which is the end of the transcript.
    bar->setValue(bar->maximum());
}
