/*
 * A sidebar panel for asking questions of an AI about the open passage. It lays out a status row,
 * a transcript, a context line, a question box and action buttons. It hands the asking to
 * ChatSession and the local model process to LocalServer, and shows their signals in the status
 * row and the transcript. The Local, Online and OwnServer modes come from the preferences. After
 * each change, updateState and updateSendButton rebuild the button, the status line and the Send
 * button from the mode, the session's setup problem, the server state and the last own-server
 * check. Links in the transcript are handled by onAnchorClicked and by an event filter on the
 * viewport: verse references, shelf sources and example prompts.
 */
#include "views/aihelper.h"

#include "ai/chatreply.h"
#include "ai/chatrequest.h"
#include "ai/chatsession.h"
#include "ai/localserver.h"
#include "ai/serverlaunch.h"
#include "ai/shelfsources.h"
#include "data/biblemanager.h"
#include "data/preferences.h"
#include "data/references.h"
#include "platform/platform.h"
#include "policy/resourcepolicy.h"
#include "style/palette.h"
#include "ui/safetextbrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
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

// Each style is built by joining literals with the THEME_* macros, so those macros must expand to
// string literals.
const char kRamLabelStyle[] =
    "color: " THEME_MUTED_PANEL "; font-family: monospace; font-size: 11px;";
const char kChatDisplayStyle[] = "QTextBrowser { background-color: " THEME_PANEL
                                 "; color: " THEME_TEXT_SOFT "; border: 1px solid " THEME_EDGE "; "
                                 "padding: 15px; }";
const char kContextLabelStyle[] =
    "color: " THEME_MUTED_PANEL "; font-size: 10px; font-style: italic; margin-left: 5px;";
const char kUseShelfStyle[] = "QCheckBox { color: " THEME_TEXT_SOFT "; font-size: 11px; }";
const char kUseShelfTip[] =
    "Send the passages of your commentaries, dictionaries, notes, sermons and books that best "
    "match the question with it, so the answer can cite them as [1], [2]";
const char kContextEmptyStyle[] =
    "color: " THEME_MUTED_PANEL "; font-size: 10px; font-style: italic;";
const char kContextActiveStyle[] = "color: " THEME_LINK "; font-size: 10px; font-weight: bold;";
const char kInputStyle[] =
    "QTextEdit { background-color: " THEME_INPUT "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_STRONG "; }";
const char kSendButtonStyle[] =
    "QPushButton { background-color: " THEME_ACCENT "; color: " THEME_TEXT_BRIGHT
    "; border: none; padding: 10px; "
    "font-weight: bold; } QPushButton:hover { background-color: " THEME_ACCENT_HOVER "; } "
    "QPushButton:disabled { background-color: " THEME_DISABLED_FILL "; color: " THEME_DISABLED
    "; }";
const char kCopyButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_SOFT
    "; border: 1px solid " THEME_BORDER "; padding: 5px; "
    "font-size: 11px; } QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; }";
const char kClearButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL_ON "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_LIT "; padding: 5px; "
    "font-size: 11px; } QPushButton:hover { background-color: " THEME_CONTROL_ON_HOVER "; }";
const char kOnlineButtonStyle[] =
    "QPushButton { background-color: " THEME_SUCCESS_FILL "; color: " THEME_TEXT_BRIGHT "; "
    "border-radius: 4px; font-weight: bold; }";
const char kStoppedButtonStyle[] =
    "QPushButton { background-color: " THEME_DANGER_FILL "; color: " THEME_TEXT_BRIGHT "; "
    "border-radius: 4px; font-weight: bold; }";
const char kStartingButtonStyle[] =
    "QPushButton { background-color: " THEME_PENDING_FILL "; color: " THEME_ON_HIGHLIGHT "; "
    "border-radius: 4px; font-weight: bold; }";
const char kRunningButtonStyle[] =
    "QPushButton { background-color: " THEME_SUCCESS_FILL "; color: " THEME_TEXT_BRIGHT "; "
    "border-radius: 4px; font-weight: bold; }";
const char kFallbackStatusStyle[] = "color: " THEME_WARNING "; font-weight: bold;";
// These sheets hold a %1 that setFontSize fills with the pixel size. Setting a sheet replaces the
// earlier one, so they repeat the colours and border of the sheets set in the constructor.
const char16_t kChatDisplayFontStyle[] =
    u"QTextEdit { background-color: " THEME_PANEL "; color: " THEME_TEXT_SOFT "; "
    u"border: 1px solid " THEME_EDGE "; font-size: %1px; }";
const char16_t kInputFontStyle[] =
    u"QTextEdit { background-color: " THEME_INPUT "; color: " THEME_TEXT_BRIGHT "; border: "
    u"1px solid " THEME_BORDER_STRONG "; font-size: %1px; }";

const char kNoKeyStatus[] = "No API key: add one on the settings tab";
const char16_t kCloudReady[] = u"<div style='color: " THEME_SUCCESS
                               "; font-weight: bold; margin-top: 20px; margin-bottom: 20px; "
                               u"text-align: left;'>Cloud AI is active and ready.</div>";
const char16_t kServerReady[] = u"<div style='color: " THEME_SUCCESS
                                "; font-weight: bold; margin-top: 20px; margin-bottom: 20px; "
                                u"text-align: left;'>AI Server is online and ready.</div>";
const char16_t kResetGreeting[] =
    u"<b>Conversation reset. Biblical Study Assistant initialized.</b><br>";
const char16_t kStoppedNote[] =
    u"<div style='color: " THEME_TEXT_DIM "; background-color: " THEME_RAISED
    "; padding: 10px; border-radius: 4px;'>"
    u"<i>Note: The AI server is currently <b>stopped</b>. Please press the "
    u"<b style='color: " THEME_ERROR
    ";'>Stopped</b> button at the top to start the assistant.</i></div>";
// Callers escape the text before it fills %1, so problem text never becomes markup in the
// transcript.
const char16_t kSetupLine[] =
    u"<div style='color: " THEME_WARNING "; background-color: " THEME_RAISED
    "; padding: 10px; border-radius: 4px;'>"
    u"%1</div>";
const char16_t kOwnServerReady[] = u"<div style='color: " THEME_SUCCESS
                                   "; font-weight: bold; margin-top: 20px; margin-bottom: 20px; "
                                   u"text-align: left;'>Using your own server at %1</div>";
// %1 receives the endpoint and %2 the check's detail; the whole filled line is escaped afterwards.
const char kOwnServerSilent[] =
    "Your server at %1 does not answer (%2). Start it, or check its address on the settings tab.";
const char16_t kClipboardNote[] = u"<br><i>Chat history copied to clipboard.</i>";
const char16_t kSermonNote[] = u"<br><i>Sent to Sermon Builder.</i>";
const char16_t kLowMemoryWarning[] =
    u"<div style='background-color: " THEME_WARNING_FILL
    "; padding: 10px; border-radius: 4px; border-left: 4px "
    u"solid " THEME_DANGER "; color: " THEME_WARNING_TEXT
    "; margin-bottom: 10px;'><b>\u26A0\uFE0F Hardware Warning:</b> "
    u"Your system has %1GB RAM. Local AI requires at least 8GB to run at a usable speed. We "
    u"recommend switching to <b>Online AI</b> in Settings for a better experience.</div>";

const char kExampleScheme[] = "example://";
constexpr int kContextPreviewLength = 40;
// For whole-GB figures, warning at 7 GB or less matches the warning text's "at least 8GB".
constexpr int kLowMemoryGB = 7;
// The hidden Low RAM box starts ticked on machines with up to 16 GB; applyPreferences later
// overrides this through setLowRamMode.
constexpr int kLowRamModeGB = 16;
// Pixels past the transcript's former end where the view rests after an answer or an error.
constexpr int kScrollIntoAnswer = 100;

// Shown once per run of the program, whichever panel sends first.
bool lowMemoryWarningShown = false;

} // namespace

AiHelper::AiHelper(QWidget *parent) : QWidget(parent)
{
    // Setup status row
    m_statusButton = new QPushButton(QStringLiteral("Stopped"), this);
    m_statusButton->setObjectName(QStringLiteral("aiStatusButton"));
    m_statusButton->setFixedWidth(120);
    m_lowRamCheck = new QCheckBox(QStringLiteral("Low RAM Mode"), this);
    m_lowRamCheck->setObjectName(QStringLiteral("aiLowRamCheck"));
    m_lowRamCheck->setChecked(LocalServer::installedRamGB() <= kLowRamModeGB);
    // The box is hidden but still decides the flag that toggleServer passes to
    // LocalServer::toggle.
    m_lowRamCheck->hide();
    m_statusLabel = new QLabel(QStringLiteral("Server is offline"), this);
    m_statusLabel->setObjectName(QStringLiteral("aiStatusLabel"));
    // Plain text, because onServerStatusText places server-supplied lines here.
    m_statusLabel->setTextFormat(Qt::PlainText);
    // Longer status lines wrap instead of widening the sidebar.
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_statusLabel->setMinimumWidth(60);
    m_ramLabel = new QLabel(QStringLiteral("RAM: --/-- GB"), this);
    m_ramLabel->setObjectName(QStringLiteral("aiRamLabel"));
    m_ramLabel->setStyleSheet(QLatin1String(kRamLabelStyle));

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusButton);
    statusRow->addWidget(m_statusLabel, 1);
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

    m_useShelfCheck = new QCheckBox(QStringLiteral("Use my shelf"), this);
    m_useShelfCheck->setObjectName(QStringLiteral("aiUseShelfCheck"));
    m_useShelfCheck->setChecked(true);
    m_useShelfCheck->setToolTip(QLatin1String(kUseShelfTip));
    m_useShelfCheck->setStyleSheet(QLatin1String(kUseShelfStyle));
    auto *contextRow = new QHBoxLayout;
    contextRow->addWidget(m_contextLabel, 1);
    contextRow->addWidget(m_useShelfCheck);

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
    // Send stays off until updateState or updateSendButton finds the mode ready.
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
    layout->addLayout(contextRow);
    layout->addLayout(questionRow);
    layout->addLayout(buttonRow);

    // Setup services
    m_chat = new ChatSession(this);
    m_server = new LocalServer(this);

    // Setup connections
    connect(m_chat, &ChatSession::answerReceived, this, &AiHelper::onAnswerReceived);
    connect(m_chat, &ChatSession::errorOccurred, this, &AiHelper::onChatError);
    connect(m_chat, &ChatSession::busyChanged, this, &AiHelper::updateSendButton);
    connect(m_chat, &ChatSession::ownServerChecked, this, &AiHelper::onOwnServerChecked);
    // The box was ticked before this connection existed, so its initial state is not passed to the
    // session. Later changes, from the user or from setUseShelf, reach both the session and the
    // signal.
    connect(m_useShelfCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_chat->setUsesShelf(on);
        emit useShelfToggled(on);
    });
    connect(m_server, &LocalServer::stateChanged, this, &AiHelper::updateState);
    connect(m_server, &LocalServer::noticeAdded, this, &AiHelper::appendHtml);
    connect(m_server, &LocalServer::outputReceived, this, &AiHelper::onServerOutput);
    connect(m_server, &LocalServer::statusTextChanged, this, &AiHelper::onServerStatusText);
    connect(m_server, &LocalServer::errorOccurred, this, &AiHelper::onServerError);
    connect(m_statusButton, &QPushButton::clicked, this, &AiHelper::toggleServer);
    connect(m_sendButton, &QPushButton::clicked, this, &AiHelper::sendMessage);
    connect(m_copyButton, &QPushButton::clicked, this, &AiHelper::copyToClipboard);
    connect(m_copyToSermonButton, &QPushButton::clicked, this, &AiHelper::copyToSermon);
    connect(m_clearButton, &QPushButton::clicked, this, &AiHelper::resetChat);
    // The RAM label is refreshed every second; the direct call below fills it at once instead of
    // leaving the placeholder for a second.
    m_memoryTimer = new QTimer(this);
    connect(m_memoryTimer, &QTimer::timeout, this, &AiHelper::updateMemoryStats);
    connect(m_chatDisplay, &QTextBrowser::anchorClicked, this, &AiHelper::onAnchorClicked);
    m_memoryTimer->start(1000);
    updateMemoryStats();

    // The transcript never navigates; clicks and hovers are ours.
    m_chatDisplay->setOpenLinks(false);
    m_chatDisplay->setOpenExternalLinks(false);
    // Mouse events of a scroll area arrive at its viewport, so the filter and the mouse tracking
    // for hover tooltips go there.
    m_chatDisplay->viewport()->installEventFilter(this);
    m_chatDisplay->viewport()->setMouseTracking(true);

    // Fills the transcript with the greeting for the current mode before any preferences arrive.
    resetChat();
    updateState(LocalServer::Stopped);
}

AiHelper::~AiHelper()
{
    m_server->stop();
    // Nothing may call back into a panel that is half gone.
    m_server->disconnect(this);
    m_chat->disconnect(this);
}

// Every session setting is passed on before setAiMode, because setAiMode ends in updateState and
// resetChat, which read the key, the address and the setup problem. With the mode last, the status
// row and greeting reflect all the new values at once.
void AiHelper::applyPreferences(const Preferences &preferences)
{
    m_preferences = preferences;
    setAiMaxTokens(preferences.aiMaxTokens);
    setLowRamMode(preferences.lowRam);
    setApiKey(preferences.apiKey);
    setOnlineModel(preferences.onlineModel);
    m_chat->setServerAddress(preferences.serverAddress);
    m_chat->setServerModel(preferences.serverModel);
    m_chat->setServerKey(preferences.serverKey);
    m_chat->setUnencryptedServer(preferences.unencryptedServer);
    m_server->setModelFile(preferences.localModel);
    setAiMode(int(preferences.aiMode));
}

void AiHelper::setAiMode(int mode)
{
    m_chat->setAiMode(Preferences::aiModeFromNumber(mode));
    // A mode change forgets any earlier reachability; in OwnServer mode resetChat then starts a
    // new check.
    m_ownServerStatus = OwnServerStatus::Unknown;
    updateState(state());
    resetChat();
}

void AiHelper::setApiKey(const QString &key)
{
    m_chat->setApiKey(key);
    // With or without a key decides whether online mode is ready.
    updateState(state());
}

void AiHelper::setOnlineModel(const QString &model)
{
    m_chat->setOnlineModel(model);
}

void AiHelper::setAiMaxTokens(int tokens)
{
    m_chat->setMaxTokens(tokens);
}

void AiHelper::setUseShelf(bool on)
{
    m_useShelfCheck->setChecked(on);
}

bool AiHelper::usesShelf() const
{
    return m_useShelfCheck->isChecked();
}

void AiHelper::setSourceProvider(ChatSession::SourceProvider provider)
{
    m_chat->setSourceProvider(std::move(provider));
}

int AiHelper::aiMaxTokens() const
{
    return m_chat->maxTokens();
}

int AiHelper::aiMode() const
{
    return int(m_chat->aiMode());
}

Preferences::AiMode AiHelper::mode() const
{
    return m_chat->aiMode();
}

QString AiHelper::previewTranslation() const
{
    return m_preferences.quotationTranslationIn(BibleManager::instance()->getTranslationNames());
}

LocalServer::State AiHelper::state() const
{
    return m_server->state();
}

// The preview takes the first 40 characters with newlines turned into spaces, so the label stays
// on one line. "..." is appended even when the context is shorter than that.
void AiHelper::setContextText(const QString &text)
{
    m_contextText = text.trimmed();
    if (m_contextText.isEmpty()) {
        m_contextLabel->setText(QStringLiteral("No active tab context"));
        m_contextLabel->setStyleSheet(QLatin1String(kContextEmptyStyle));
        return;
    }
    QString preview = m_contextText.left(kContextPreviewLength);
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_contextLabel->setText(QStringLiteral("Context: ") + preview + QStringLiteral("..."));
    m_contextLabel->setStyleSheet(QLatin1String(kContextActiveStyle));
}

void AiHelper::setFontSize(int size)
{
    m_fontSize = size;
    const QString pixels = QString::number(size);
    m_chatDisplay->setStyleSheet(QString::fromUtf16(kChatDisplayFontStyle).arg(pixels));
    m_input->setStyleSheet(QString::fromUtf16(kInputFontStyle).arg(pixels));
}

void AiHelper::setCurrentTranslation(const QString &translation)
{
    m_currentTranslation = translation;
}

void AiHelper::setLowRamMode(bool enabled)
{
    m_lowRamCheck->setChecked(enabled);
}

bool AiHelper::lowRamMode() const
{
    return m_lowRamCheck->isChecked();
}

void AiHelper::resetChat()
{
    // The order is: forget the session, clear the transcript, refresh the status row, then write
    // the greeting that suits the mode.
    m_chat->reset();
    m_chatDisplay->clear();
    updateState(state());

    const QString problem = m_chat->setupProblem();
    if (mode() == Preferences::AiMode::Online) {
        // When the session reports a setup problem, only that problem and the help hint are shown:
        // no ready line and no examples.
        if (!problem.isEmpty()) {
            showSetupProblem(problem);
            return;
        }
        appendHtml(QString::fromUtf16(kCloudReady));
        showExamples();
    } else if (mode() == Preferences::AiMode::OwnServer) {
        if (!problem.isEmpty()) {
            showSetupProblem(problem);
            return;
        }
        const QUrl endpoint = ChatRequest::ownServerEndpoint(m_chat->serverAddress());
        appendHtml(QString::fromUtf16(kOwnServerReady).arg(endpoint.toString().toHtmlEscaped()));
        showExamples();
        // The check runs after the ready line is written; its result arrives in
        // onOwnServerChecked.
        checkOwnServer();
    } else if (state() == LocalServer::Running) {
        appendHtml(QString::fromUtf16(kServerReady));
        showExamples();
    } else {
        appendHtml(QString::fromUtf16(kResetGreeting));
        appendHtml(QString::fromUtf16(kStoppedNote));
        // Said before the user presses the button: what is missing for the server to start.
        const QString serverProblem = m_server->setupProblem();
        if (!serverProblem.isEmpty())
            appendHtml(QString::fromUtf16(kSetupLine).arg(serverProblem.toHtmlEscaped()));
    }
}

void AiHelper::showSetupProblem(const QString &problem)
{
    // The problem and the hint are escaped separately, so the <br> joining them stays a real line
    // break.
    appendHtml(QString::fromUtf16(kSetupLine)
                   .arg(problem.toHtmlEscaped() + QStringLiteral("<br>")
                        + ServerLaunch::setUpHelpHint().toHtmlEscaped()));
}

void AiHelper::showExamples()
{
    QStringList installed = BibleManager::instance()->getTranslationNames();
    // The translation quotations come from is named first.
    const QString preferred = previewTranslation();
    // removeOne succeeds only if the preferred translation is installed, so an uninstalled name is
    // never added. With installed [A, B] and preferred B, the list becomes [B, A].
    if (installed.removeOne(preferred))
        installed.prepend(preferred);
    appendHtml(ChatReply::examplesHtml(ChatReply::examplePrompts(installed)));
}

void AiHelper::copyToClipboard()
{
    const QString text = m_chatDisplay->toPlainText();
    // An empty transcript copies nothing and adds no note. The note is appended after copying, so
    // it is not part of the copied text.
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
    // The same rule applies as for the clipboard: nothing is sent for an empty transcript, and the
    // note follows the emit.
    emit requestAppendToSermon(text);
    appendHtml(QString::fromUtf16(kSermonNote));
}

void AiHelper::onAnchorClicked(const QUrl &url)
{
    QString target = url.toString();
    // A reference with spaces ("1 John 4:8") is no valid URL, so Qt hands the click over
    // empty; the link under the pointer (or the keyboard's selected link) says what it was.
    if (target.isEmpty()) {
        // m_pressedAnchor was recorded by eventFilter when the mouse button went down.
        target = m_pressedAnchor;
        if (target.isEmpty())
            target = m_chatDisplay->textCursor().charFormat().anchorHref();
    }
    // It is cleared after each click, so a stale press cannot answer a later keyboard activation.
    m_pressedAnchor.clear();

    // Verse references are tried first, then shelf links (idFromLink gives a negative id for
    // anything else), then example prompts. Any other link is ignored.
    if (target.startsWith(QLatin1String(References::kLinkScheme))) {
        emit bibleReferenceClicked(References::referenceFromLink(target));
    } else if (const int id = ShelfSources::idFromLink(target); id >= 0) {
        // When the session has no source of that id, nothing is emitted.
        if (const ShelfSource *source = m_chat->source(id))
            emit shelfPlaceRequested(source->place, source->words);
    } else if (target.startsWith(QLatin1String(kExampleScheme))) {
        // The prompt is the percent-decoded text after the scheme. It goes into the question box
        // for the user to send, not straight to the session.
        const QString text =
            QUrl::fromPercentEncoding(target.mid(int(qstrlen(kExampleScheme))).toUtf8());
        m_input->setPlainText(text);
        m_input->setFocus();
        m_input->moveCursor(QTextCursor::End);
    }
}

bool AiHelper::eventFilter(QObject *obj, QEvent *event)
{
    // Only the transcript's viewport is filtered; other watched objects get the default handling.
    if (obj != m_chatDisplay->viewport())
        return QWidget::eventFilter(obj, event);

    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is not consumed, so the browser still processes the click and emits
        // anchorClicked with this anchor as a fallback.
        m_pressedAnchor = m_chatDisplay->anchorAt(mouse->position().toPoint());
        return QWidget::eventFilter(obj, event);
    }
    if (event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(obj, event);

    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QString anchor = m_chatDisplay->anchorAt(mouse->position().toPoint());
    // Tooltips are tried in order: check explanation, then shelf source, then verse preview.
    // Returning true consumes the move once a tooltip is shown, while any other anchor or none
    // hides the tooltip.
    const QString explanation = ChatReply::checkExplanation(anchor);
    if (!explanation.isEmpty()) {
        QToolTip::showText(mouse->globalPosition().toPoint(),
                           QStringLiteral("<p>%1</p>").arg(explanation.toHtmlEscaped()),
                           m_chatDisplay);
        return true;
    }
    if (const ShelfSource *source = m_chat->source(ShelfSources::idFromLink(anchor))) {
        QToolTip::showText(mouse->globalPosition().toPoint(),
                           QStringLiteral("<p><b>%1</b></p><p>%2</p>")
                               .arg(source->title.toHtmlEscaped(), source->text.toHtmlEscaped()),
                           m_chatDisplay);
        return true;
    }
    if (!anchor.startsWith(QLatin1String(References::kLinkScheme))) {
        QToolTip::hideText();
        return QWidget::eventFilter(obj, event);
    }
    const QString reference = References::referenceFromLink(anchor);
    const QString translation = previewTranslation();
    const References::Preview preview =
        References::versePreview(*BibleManager::instance(), translation, reference);
    // When the verse cannot be previewed, no tooltip is shown and the move passes on.
    if (preview.failed())
        return QWidget::eventFilter(obj, event);
    QToolTip::showText(
        mouse->globalPosition().toPoint(),
        ResourcePolicy::safeHtml(References::tooltipHtml(reference, translation, preview.html)),
        m_chatDisplay);
    return true;
}

void AiHelper::appendHtml(const QString &html)
{
    m_chatDisplay->append(html);
}

void AiHelper::scrollToBottom()
{
    QScrollBar *bar = m_chatDisplay->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// ---- the chat exchange ----

void AiHelper::sendMessage()
{
    // With a direct connection, a receiver can call setContextText before m_contextText is read by
    // ask below.
    emit aiRequestingContext();

    // Whatever keeps the question from leaving, it stays in the box to be sent later.
    const QString question = m_input->toPlainText().trimmed();
    if (question.isEmpty())
        return;
    // Local mode needs a running server; Online and OwnServer rely on the setup-problem check
    // further down.
    if (mode() == Preferences::AiMode::Local && state() != LocalServer::Running)
        return;
    // One exchange at a time: the button is off until the answer is in.
    if (m_chat->isBusy())
        return;
    if (const QString problem = m_chat->setupProblem(); !problem.isEmpty()) {
        showSetupProblem(problem);
        scrollToBottom();
        return;
    }

    // The warning shows at most once per run and only in Local mode. The flag is set only when the
    // warning is shown, so a machine above 7 GB never sets it.
    if (!lowMemoryWarningShown && mode() == Preferences::AiMode::Local) {
        // Only the memory figure is needed here, so the adapter query is not run again.
        const int ramGB = LocalServer::installedRamGB();
        if (ramGB <= kLowMemoryGB) {
            appendHtml(QString::fromUtf16(kLowMemoryWarning).arg(ramGB));
            lowMemoryWarningShown = true;
        }
    }

    // The translation quotations should come from is given to the session before each question.
    m_chat->setCheckedTranslation(previewTranslation());
    // If the session refuses the question, nothing is written and the question stays in the box.
    if (!m_chat->ask(question, m_contextText))
        return;
    appendHtml(ChatReply::questionHtml(question));
    // The sources are read after ask, so the list shows the passages sent with this question; it
    // appears only when some were attached.
    const QList<ShelfSource> sources = m_chat->lastSources();
    if (!sources.isEmpty())
        appendHtml(ShelfSources::sentListHtml(sources, m_chat->lastSourcesFrom()));
    appendHtml(ChatReply::waitingLineHtml());
    scrollToBottom();
    // The box is cleared only once the question has gone. updateSendButton then sees the session
    // busy and turns Send off.
    m_input->clear();
    updateSendButton();
}

void AiHelper::onAnswerReceived(const QString &html, const QMap<QString, QString> &prepFields,
                                bool prepRequested)
{
    QScrollBar *bar = m_chatDisplay->verticalScrollBar();
    // The mark is taken before the waiting line is removed and the answer appended. If the old
    // maximum was 2000, the view lands at 2100, showing the top of the new entry.
    const int mark = bar->maximum();
    ChatReply::removeWaitingLine(m_chatDisplay->document());
    if (!prepFields.isEmpty())
        emit requestUpdateSermonPrep(prepFields, prepRequested);
    appendHtml(html);
    // The view rests near the start of the new entry, not at its end.
    bar->setValue(mark + kScrollIntoAnswer);
}

void AiHelper::onChatError(const QString &message, const QString &html)
{
    // Only the HTML form is shown; the plain message is not used here.
    Q_UNUSED(message)
    QScrollBar *bar = m_chatDisplay->verticalScrollBar();
    const int mark = bar->maximum();
    ChatReply::removeWaitingLine(m_chatDisplay->document());
    appendHtml(html);
    updateSendButton();
    bar->setValue(mark + kScrollIntoAnswer);
    // A failed exchange may mean the user's server went away: the status row says so.
    if (mode() == Preferences::AiMode::OwnServer)
        checkOwnServer();
}

void AiHelper::checkOwnServer()
{
    // Checking is shown while the request is out; onOwnServerChecked replaces it with Reachable or
    // Unreachable.
    m_ownServerStatus = OwnServerStatus::Checking;
    updateState(state());
    m_chat->checkOwnServer();
}

void AiHelper::onOwnServerChecked(bool reachable, const QString &detail)
{
    // A result that arrives after the user has left OwnServer mode is dropped.
    if (mode() != Preferences::AiMode::OwnServer)
        return;
    m_ownServerStatus = reachable ? OwnServerStatus::Reachable : OwnServerStatus::Unreachable;
    updateState(state());
    // A transcript note is added only when the setup is complete; otherwise the status row already
    // names the problem.
    if (!reachable && m_chat->setupProblem().isEmpty()) {
        const QString address = ChatRequest::ownServerEndpoint(m_chat->serverAddress()).toString();
        appendHtml(
            QString::fromUtf16(kSetupLine)
                .arg(QString::fromLatin1(kOwnServerSilent).arg(address, detail).toHtmlEscaped()));
        scrollToBottom();
    }
}

// ---- the local server ----

void AiHelper::updateState(LocalServer::State state)
{
    // The lambda sets the button text, its colour and the status line together, so the three never
    // disagree.
    const auto show = [this](const char *button, const char *style, const QString &line) {
        m_statusButton->setText(QLatin1String(button));
        m_statusButton->setStyleSheet(QLatin1String(style));
        m_statusLabel->setText(line);
    };
    const QString problem = m_chat->setupProblem();
    // In Online mode an empty setup problem means active. A missing key is named plainly, and any
    // other problem is shown in its own words.
    if (mode() == Preferences::AiMode::Online) {
        // Without a key nothing can be asked, so it is not shown as active.
        if (problem.isEmpty())
            show("Online Active", kOnlineButtonStyle, QStringLiteral("Using Cloud AI Engine"));
        else if (m_chat->apiKey().isEmpty())
            show("No API Key", kStoppedButtonStyle, QLatin1String(kNoKeyStatus));
        else
            show("Unknown Key", kStoppedButtonStyle, problem);
    } else if (mode() == Preferences::AiMode::OwnServer) {
        const QString host = ChatRequest::ownServerEndpoint(m_chat->serverAddress()).authority();
        // A setup problem outranks any check result, and Unknown shows as "Checking..." just like
        // Checking.
        if (!problem.isEmpty())
            show("Not Set Up", kStoppedButtonStyle, problem);
        else if (m_ownServerStatus == OwnServerStatus::Reachable)
            show("Reachable", kRunningButtonStyle, QStringLiteral("Answers at ") + host);
        else if (m_ownServerStatus == OwnServerStatus::Unreachable)
            show("No Answer", kStoppedButtonStyle, QStringLiteral("No answer at ") + host);
        else
            show("Checking...", kStartingButtonStyle, QStringLiteral("Asking ") + host);
    } else if (state == LocalServer::Starting) {
        show("Starting...", kStartingButtonStyle, QStringLiteral("Initializing AI Model..."));
    } else if (state == LocalServer::Running) {
        show("Running", kRunningButtonStyle, QStringLiteral("AI Helper Ready"));
    } else {
        show("Stopped", kStoppedButtonStyle, QStringLiteral("AI Helper Offline"));
    }
    // Every status change ends here, so Send always matches the state just shown.
    updateSendButton();
}

void AiHelper::updateSendButton()
{
    // While an answer is on its way the button stays off.
    bool ready = false;
    // Local mode needs the server running. The two network modes need only a complete setup, and
    // any mode is blocked while the session is busy.
    switch (mode()) {
    case Preferences::AiMode::Local:
        ready = state() == LocalServer::Running;
        break;
    case Preferences::AiMode::Online:
    case Preferences::AiMode::OwnServer:
        // An own server that did not answer the check may have been started since.
        ready = m_chat->setupProblem().isEmpty();
        break;
    }
    m_sendButton->setEnabled(ready && !m_chat->isBusy());
}

void AiHelper::toggleServer()
{
    // The user's own server is never started or stopped by us; the button asks it again.
    if (mode() == Preferences::AiMode::OwnServer) {
        // With an incomplete setup the button does nothing, because the status row already shows
        // the problem.
        if (m_chat->setupProblem().isEmpty())
            checkOwnServer();
        return;
    }
    // The hidden Low RAM box decides how the local server is started.
    m_server->toggle(lowRamMode());
}

void AiHelper::onServerOutput(const QString &html)
{
    appendHtml(html);
    scrollToBottom();
}

void AiHelper::onServerStatusText(const QString &text, bool fallback)
{
    m_statusLabel->setText(text);
    // Once set, the warning colour stays for every later status text.
    if (fallback)
        m_statusLabel->setStyleSheet(QLatin1String(kFallbackStatusStyle));
}

void AiHelper::onServerError(const QString &message, const QString &html)
{
    // Only the HTML form is written to the transcript.
    Q_UNUSED(message)
    appendHtml(html);
}

void AiHelper::updateMemoryStats()
{
    quint64 total = 0;
    quint64 available = 0;
    ServerLaunch::MemoryLine line;
    // On failure the label shows an error and keeps its previous style.
    if (!Platform::globalMemoryStatus(&total, &available)) {
        m_ramLabel->setText(QStringLiteral("RAM: Error"));
        return;
    }
    // Both figures are divided by 1024 and passed as the pair memoryLineFromMeminfo reads. When it
    // declines, the label keeps its last text and style.
    if (ServerLaunch::memoryLineFromMeminfo({qint64(total / 1024), qint64(available / 1024)},
                                            &line)) {
        m_ramLabel->setText(line.text);
        m_ramLabel->setStyleSheet(line.style);
    }
}
