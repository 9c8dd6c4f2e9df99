/*
 * Builds the scrollable settings page and turns its controls back into a Preferences value when
 * Save is clicked. The constructor lays out the appearance, notes folder, AI engine and local
 * performance groups. buildNotesFolderBox, buildLocalBox and buildOwnServerBox create widgets that
 * the later update calls and connects use, so they must run before those. Save copies the controls
 * into a fresh Preferences and emits settingsSaved, first asking about an unencrypted own-server
 * address. A notes folder change instead takes effect at once through the NotesFolderChange
 * callback and then emits notesFolderChanged. Hardware figures come from the platform memory
 * query, the thread count and an asynchronous HardwareQuery, and they drive the response-length
 * advice.
 */
#include "views/settingstab.h"

#include "ai/chatrequest.h"
#include "ai/hardwarequery.h"
#include "ai/serverlaunch.h"
#include "data/notesfolder.h"
#include "platform/platform.h"
#include "style/palette.h"
#include "ui/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The indicators get a look of their own: the dark palette leaves the native ones nearly
// invisible.
const char kTabStyle[] =
    "QLabel { font-size: 14px; } QGroupBox { font-size: 16px; font-weight: bold; } QComboBox, "
    "QSpinBox, QRadioButton, QLineEdit { font-size: 14px; } "
    "QRadioButton::indicator, QCheckBox::indicator { width: 14px; height: 14px; border: 1px "
    "solid " THEME_INDICATOR "; background-color: " THEME_RAISED "; } "
    "QRadioButton::indicator { border-radius: 8px; } QCheckBox::indicator { border-radius: 3px; } "
    "QRadioButton::indicator:hover, QCheckBox::indicator:hover { border-color: " THEME_LINK "; } "
    "QRadioButton::indicator:checked { background-color: qradialgradient(cx: 0.5, cy: 0.5, "
    "radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 " THEME_ACCENT_BRIGHT
    ", stop: 0.45 " THEME_ACCENT_BRIGHT ", stop: 0.55 " THEME_RAISED ", "
    "stop: 1 " THEME_RAISED "); border-color: " THEME_ACCENT_BRIGHT "; } "
    "QCheckBox::indicator:checked { background-color: " THEME_ACCENT
    "; border-color: " THEME_ACCENT_BRIGHT "; }";
const char kTitleStyle[] = "font-size: 24px; font-weight: bold; color: " THEME_LINK ";";
const char kGroupStyle[] =
    "QGroupBox { font-weight: bold; border: 1px solid " THEME_BORDER "; margin-top: "
    "10px; padding-top: 20px; color: " THEME_TEXT_DIM "; } QGroupBox::title { "
    "subcontrol-origin: margin; left: 10px; padding: 0 3px; }";
const char kComboStyle[] =
    "QComboBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_STRONG "; padding: 5px; }";
// With a border of its own the spin box draws its buttons from the style sheet, so they are
// given a look (and the arrows drawn on them) here.
const char kSpinStyle[] =
    "QSpinBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_STRONG "; padding: 5px; "
    "padding-right: 22px; } "
    "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 20px; "
    "background-color: " THEME_CONTROL_HOVER "; border-left: 1px solid " THEME_BORDER_STRONG "; } "
    "QSpinBox::up-button { subcontrol-position: top right; border-bottom: 1px "
    "solid " THEME_BORDER_STRONG "; } "
    "QSpinBox::down-button { subcontrol-position: bottom right; } "
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background-color: " THEME_CONTROL_ON
    "; } "
    "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background-color: " THEME_ACCENT
    "; } "
    "QSpinBox::up-arrow { image: url(:/spin-up.png); width: 9px; height: 6px; } "
    "QSpinBox::down-arrow { image: url(:/spin-down.png); width: 9px; height: 6px; }";
const char kApiKeyStyle[] =
    "QLineEdit { background-color: " THEME_FIELD_DARK "; color: " THEME_KEY "; border: 1px "
    "solid " THEME_BORDER "; padding: 5px; }";
const char kModelStyle[] =
    "QLineEdit { background-color: " THEME_FIELD_DARK "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 5px; }";
const char kKeyLinkStyle[] = "font-size: 11px;";
const char kTipStyle[] = "color: " THEME_MUTED "; font-size: 11px; font-style: italic;";
const char kKeyNoticeStyle[] = "color: " THEME_WARNING "; font-size: 11px;";
const char kSetupStyle[] = "color: " THEME_MUTED "; font-size: 11px;";
const char kHardwareStyle[] = "color: " THEME_MUTED "; font-size: 11px;";
// The 115px left margin indents the advice and warning lines inside the performance group, away
// from its left edge.
const char kRecommendStyle[] =
    "color: " THEME_LINK "; font-style: italic; font-size: 11px; margin-left: 115px;";
const char kWarningStyle[] = "color: " THEME_WARNING "; font-size: 11px; margin-left: 115px;";
const char kLowRamStyle[] =
    "QCheckBox { color: " THEME_TEXT_SOFT "; margin-top: 10px; font-weight: normal; }";
const char kSaveStyle[] =
    "QPushButton { background-color: " THEME_ACCENT "; color: " THEME_TEXT_BRIGHT "; border: none; "
    "font-weight: bold; border-radius: 4px; } QPushButton:hover { "
    "background-color: " THEME_ACCENT_HOVER "; }";

const char kFolderStyle[] =
    "QLabel { background-color: " THEME_FIELD_DARK "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 5px; }";
const char kFolderButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_STRONG "; padding: 5px 14px; font-size: 14px; } "
    "QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; } "
    "QPushButton:disabled { color: " THEME_MUTED "; }";
const char kFolderDoneStyle[] = "color: " THEME_LINK "; font-size: 11px;";

// Rich text that the constructor shows in a label allowed to open external links, so clicking it
// hands the address to the system browser.
const char kKeyLink[] = "<a href=\"https://console.groq.com/keys\" style=\"color: " THEME_LINK "; "
                        "text-decoration: none;\">no key? click here</a>";
const char kTip[] = "Tip: We recommend <b>Groq</b> or <b>OpenRouter</b> for free/fast models.";
const char kShelfSentNotice[] =
    "With \"Use my shelf\" on (under the AI chat), the passages chosen from your commentaries, "
    "dictionaries, notes, sermons and books are sent with each question to the online service.";
const char kUnencryptedWarning[] =
    "This address is not encrypted: your questions and the key travel to it as plain text "
    "that others on the network can read.";
const char kUnencryptedTitle[] = "Unencrypted Server";
// %1 is the endpoint's text as ChatRequest::ownServerEndpoint builds it from the typed address;
// the default answer is No.
const char kUnencryptedQuestion[] =
    "%1 is not encrypted and is not on this computer: your questions, and the key if you gave "
    "one, would travel over the network as plain text that others can read.\n\nSend them "
    "there anyway?";
const char kKeyNotice[] =
    "No system keychain is available: the API key is kept for this session only.";
const char kNotesFolderTip[] =
    "Your notes and highlights, your sermons and your library live in this folder. It may be "
    "inside a folder that Syncthing, Nextcloud or Dropbox keeps the same on your other "
    "computers. A change takes effect at once.";
const char kNotesFolderBox[] = "Notes folder";
const char kNotesFolderCaption[] = "Choose the Notes Folder";
const char kNotesFolderTitle[] = "Notes Folder";
const char kNotesFolderNotChanged[] = "The notes folder was not changed.\n\n%1";
// %1 is the chosen folder and %2 the current one. The three button texts below offer its two
// options plus Cancel, and their order fixes the answer indexes that changeNotesFolderTo reads.
const char kNotesFolderQuestion[] =
    "%1 already holds notes or sermons of its own.\n\n"
    "Use the ones there: Verantis shows the notes, sermons and library of that folder; yours "
    "stay where they are, in %2.\n\n"
    "Bring mine along: yours move there too and your notes are merged with the ones there; "
    "no file is overwritten.";
const char kUseThere[] = "Use the Ones There";
const char kBringAlong[] = "Bring Mine Along";
const char kCancel[] = "Cancel";
const char kNotesFolderMoved[] = "Your notes, sermons and library are now kept in %1.";
const char kNotesFolderAdopted[] =
    "Verantis now uses the notes, sermons and library in %1; the ones in %2 stay there.";
const char kLowRamTip[] =
    "Reduces context size and uses quantized memory (KV Cache) to allow the AI to run on "
    "systems with less RAM (like 8GB or 16GB). This may slightly reduce the AI's ability to "
    "recall long conversations but saves significant system memory.";

// One response-length radio button: its label, the token count that is both the button's id in the
// group and the saved aiMaxTokens value, and its tool tip.
struct LengthChoice
{
    const char *text;
    int id;
    const char *tip;
};

// The constructor calls m_lengthGroup->button(checkedId) directly, so
// SettingsHardware::lengthButtonId must return one of these four ids.
const LengthChoice kLengths[] = {
    {"Concise (512)", 512, "Fastest response, best for quick definitions. Less depth."},
    {"Standard (1024)", 1024, "Balanced speed and depth. Recommended for general sermon prep."},
    {"Detailed (1536)", 1536, "Deeper analysis and multiple references. Takes longer to generate."},
    {"Full (2048)", 2048,
     "Maximum depth for complex theological questions. Best for sermon outlines."},
};

// Puts a label, a control and an optional extra widget on one line, with a trailing stretch that
// keeps them packed to the left. The widgets get their parent when the caller adds the returned
// row to a layout that is installed on a widget.
QHBoxLayout *labelledRow(const QString &label, QWidget *control, QWidget *extra = nullptr)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(control);
    if (extra)
        row->addWidget(extra);
    row->addStretch();
    return row;
}

// A group box with the shared border and title style; the caller gives it its layout.
QGroupBox *groupBox(const QString &title)
{
    auto *box = new QGroupBox(title);
    box->setStyleSheet(QString::fromLatin1(kGroupStyle));
    return box;
}

} // namespace

// The stored quotation translation is kept from the start, so Save can return it unchanged when
// the combo was not moved.
SettingsTab::SettingsTab(const Preferences &preferences, const QStringList &translations,
                         QWidget *parent)
    : QWidget(parent), m_openedQuotation(preferences.quotationTranslation)
{
    // Set on the tab, the sheet reaches every descendant: labels, groups, combos, spin boxes,
    // radio and check indicators.
    setStyleSheet(QString::fromLatin1(kTabStyle));
    // The page scrolls rather than making the window taller than a laptop's or projector's
    // screen.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // The page grows with the viewport, and a scroll bar appears only when the content is larger
    // than the visible area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("settingsPage"));
    scroll->setWidget(page);
    // Neither the viewport nor the page fills its own background, so the tab's background shows
    // behind the scrolled content.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto *title = new QLabel(QStringLiteral("Application Settings"));
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    layout->addWidget(title);

    // Setup Bible text appearance
    QStringList families = QFontDatabase::families();
    // A stored family this system lacks (the default "Segoe UI" off Windows) stays in the
    // list, so saving without touching the combo gives the same family back.
    if (!preferences.fontFamily.isEmpty() && !families.contains(preferences.fontFamily)) {
        families << preferences.fontFamily;
        // The list is sorted again after appending, so the stored family lands in alphabetical
        // order rather than at the end.
        families.sort(Qt::CaseInsensitive);
    }
    m_fontCombo = new QComboBox;
    m_fontCombo->setObjectName(QStringLiteral("fontCombo"));
    m_fontCombo->addItems(families);
    // With an empty stored family no item matches, so the combo keeps its first family, and that
    // is what Save would store.
    m_fontCombo->setCurrentText(preferences.fontFamily);
    m_fontCombo->setMinimumWidth(200);
    m_fontCombo->setStyleSheet(QString::fromLatin1(kComboStyle));

    m_fontSizeSpin = new QSpinBox;
    m_fontSizeSpin->setObjectName(QStringLiteral("fontSizeSpin"));
    // QSpinBox clamps a stored size outside 8–72 to the nearest bound, e.g. 100 shows as 72.
    m_fontSizeSpin->setRange(8, 72);
    m_fontSizeSpin->setValue(preferences.fontSize);
    m_fontSizeSpin->setMinimumWidth(100);
    m_fontSizeSpin->setStyleSheet(QString::fromLatin1(kSpinStyle));

    m_aiFontSizeSpin = new QSpinBox;
    m_aiFontSizeSpin->setObjectName(QStringLiteral("aiFontSizeSpin"));
    m_aiFontSizeSpin->setRange(8, 72);
    m_aiFontSizeSpin->setValue(preferences.aiFontSize);
    m_aiFontSizeSpin->setMinimumWidth(100);
    m_aiFontSizeSpin->setStyleSheet(QString::fromLatin1(kSpinStyle));

    QGroupBox *appearanceGroup = groupBox(QStringLiteral("Bible Text Appearance"));
    auto *appearanceLayout = new QVBoxLayout(appearanceGroup);
    appearanceLayout->addLayout(labelledRow(QStringLiteral("Font Family:"), m_fontCombo));
    appearanceLayout->addLayout(labelledRow(QStringLiteral("Font Size:  "), m_fontSizeSpin));
    appearanceLayout->addLayout(labelledRow(QStringLiteral("AI Font Size:  "), m_aiFontSizeSpin));

    m_quotationCombo = new QComboBox;
    m_quotationCombo->setObjectName(QStringLiteral("quotationCombo"));
    // The shown choice comes from Preferences::quotationTranslationIn over the available
    // translations. Its index is remembered just below so Save can tell whether the user changed
    // it.
    m_quotationCombo->addItems(translations);
    m_quotationCombo->setCurrentText(preferences.quotationTranslationIn(translations));
    // Without any translation the combo is disabled, its index stays -1, and Save keeps the stored
    // name.
    m_quotationCombo->setEnabled(!translations.isEmpty());
    m_quotationCombo->setMinimumWidth(200);
    m_quotationCombo->setStyleSheet(QString::fromLatin1(kComboStyle));
    m_quotationCombo->setToolTip(
        QStringLiteral("The translation that typed [references] in a sermon, verse previews and "
                       "quotations are taken from."));
    m_openedQuotationIndex = m_quotationCombo->currentIndex();
    appearanceLayout->addLayout(
        labelledRow(QStringLiteral("Quotations and previews:"), m_quotationCombo));
    m_nameTranslationCheck = new QCheckBox(QStringLiteral("Name the translation in quotations"));
    m_nameTranslationCheck->setObjectName(QStringLiteral("nameTranslationCheck"));
    m_nameTranslationCheck->setChecked(preferences.nameTranslationInQuotations);
    m_nameTranslationCheck->setToolTip(
        QStringLiteral("Quotations end with the translation's short name: (John 3:16, KJV)."));
    appearanceLayout->addWidget(m_nameTranslationCheck);
    layout->addWidget(appearanceGroup);

    buildNotesFolderBox(layout);

    // Setup AI engine mode
    m_aiModeCombo = new QComboBox;
    m_aiModeCombo->setObjectName(QStringLiteral("aiModeCombo"));
    // The item data 0, 1 and 2 is the mode number that aiModeFromNumber turns back into a
    // Preferences::AiMode in save, visibility and confirmation.
    m_aiModeCombo->addItem(QStringLiteral("Local AI (No Internet, requires good hardware)"), 0);
    m_aiModeCombo->addItem(QStringLiteral("Online AI (Cloud-based, requires API Key)"), 1);
    m_aiModeCombo->addItem(QStringLiteral("My own server (any OpenAI-compatible address)"), 2);
    // A mode number this version does not know counts as local.
    m_aiModeCombo->setCurrentIndex(
        m_aiModeCombo->findData(int(Preferences::aiModeFromNumber(int(preferences.aiMode)))));
    m_aiModeCombo->setMinimumWidth(300);
    m_aiModeCombo->setStyleSheet(QString::fromLatin1(kComboStyle));

    m_apiKeyEdit = new QLineEdit;
    m_apiKeyEdit->setObjectName(QStringLiteral("apiKeyEdit"));
    m_apiKeyEdit->setText(preferences.apiKey);
    // Password echo mode hides the key while it is shown or typed; the text itself stays whole for
    // Save.
    m_apiKeyEdit->setEchoMode(QLineEdit::Password);
    m_apiKeyEdit->setPlaceholderText(
        QStringLiteral("Enter your Groq, OpenRouter, or OpenAI key..."));
    m_apiKeyEdit->setMinimumWidth(400);
    m_apiKeyEdit->setStyleSheet(QString::fromLatin1(kApiKeyStyle));

    auto *keyLink = new QLabel(QString::fromLatin1(kKeyLink));
    keyLink->setObjectName(QStringLiteral("keyLink"));
    keyLink->setTextFormat(Qt::RichText);
    keyLink->setOpenExternalLinks(true);
    keyLink->setStyleSheet(QString::fromLatin1(kKeyLinkStyle));

    m_modelEdit = new QLineEdit;
    m_modelEdit->setObjectName(QStringLiteral("modelEdit"));
    m_modelEdit->setText(preferences.onlineModel);
    m_modelEdit->setPlaceholderText(QStringLiteral("e.g. llama-3.1-70b-versatile"));
    m_modelEdit->setMinimumWidth(400);
    m_modelEdit->setStyleSheet(QString::fromLatin1(kModelStyle));

    auto *tip = new QLabel(QString::fromLatin1(kTip));
    tip->setStyleSheet(QString::fromLatin1(kTipStyle));

    // Plain-text label whose wording and colour updateKeyDestination sets from the typed key.
    m_keyDestinationLabel = new QLabel;
    m_keyDestinationLabel->setObjectName(QStringLiteral("keyDestinationLabel"));
    m_keyDestinationLabel->setTextFormat(Qt::PlainText);
    m_keyDestinationLabel->setWordWrap(true);

    m_keyStorageNotice = new QLabel(QString::fromLatin1(kKeyNotice));
    m_keyStorageNotice->setObjectName(QStringLiteral("keyStorageNotice"));
    m_keyStorageNotice->setStyleSheet(QString::fromLatin1(kKeyNoticeStyle));
    // Hidden until the owner calls setKeyStorageNotice(true).
    m_keyStorageNotice->setVisible(false);

    auto *shelfSent = new QLabel(QString::fromLatin1(kShelfSentNotice));
    shelfSent->setObjectName(QStringLiteral("shelfSentNotice"));
    shelfSent->setTextFormat(Qt::PlainText);
    shelfSent->setWordWrap(true);
    shelfSent->setStyleSheet(QString::fromLatin1(kTipStyle));

    // Holds the key, model and notice rows; updateAiModeVisibility shows it only in Online mode.
    m_onlineBox = new QWidget;
    m_onlineBox->setObjectName(QStringLiteral("onlineBox"));
    auto *onlineLayout = new QVBoxLayout(m_onlineBox);
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    onlineLayout->addLayout(labelledRow(QStringLiteral("API Key:      "), m_apiKeyEdit, keyLink));
    onlineLayout->addWidget(m_keyDestinationLabel);
    onlineLayout->addLayout(labelledRow(QStringLiteral("Model Name:   "), m_modelEdit));
    onlineLayout->addWidget(tip);
    onlineLayout->addWidget(shelfSent);
    onlineLayout->addWidget(m_keyStorageNotice);

    QGroupBox *engineGroup = groupBox(QStringLiteral("AI Engine Mode"));
    auto *engineLayout = new QVBoxLayout(engineGroup);
    engineLayout->addLayout(labelledRow(QStringLiteral("AI Engine:"), m_aiModeCombo));
    engineLayout->addWidget(m_onlineBox);
    // buildLocalBox and buildOwnServerBox create m_localBox, m_ownServerBox and
    // m_serverAddressEdit, which are added here and connected at the end of the constructor.
    buildLocalBox(preferences);
    engineLayout->addWidget(m_localBox);
    buildOwnServerBox(preferences);
    engineLayout->addWidget(m_ownServerBox);
    layout->addWidget(engineGroup);

    // Setup local AI performance
    m_hardwareLabel = new QLabel(QStringLiteral("Detecting hardware..."));
    m_hardwareLabel->setObjectName(QStringLiteral("hardwareLabel"));
    // Adapter names come from system tools.
    m_hardwareLabel->setTextFormat(Qt::PlainText);
    // This text stays until detectHardware, in the same constructor, replaces it with the first
    // figures.
    m_hardwareLabel->setStyleSheet(QString::fromLatin1(kHardwareStyle));

    // Exclusive, so exactly one length is checked. Its ids are token counts, so checkedId() can be
    // saved directly.
    m_lengthGroup = new QButtonGroup(this);
    m_lengthGroup->setExclusive(true);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(new QLabel(QStringLiteral("Response Length:")));
    const int checkedId = SettingsHardware::lengthButtonId(preferences.aiMaxTokens);
    for (const LengthChoice &choice : kLengths) {
        auto *button = new QRadioButton(QString::fromLatin1(choice.text));
        button->setObjectName(QStringLiteral("length%1").arg(choice.id));
        button->setToolTip(QString::fromLatin1(choice.tip));
        m_lengthGroup->addButton(button, choice.id);
        lengthRow->addWidget(button);
    }
    // Set after all buttons are in the group; setChecked does not emit idClicked, so the advice is
    // computed by the explicit call below.
    m_lengthGroup->button(checkedId)->setChecked(true);

    m_recommendLabel = new QLabel;
    m_recommendLabel->setObjectName(QStringLiteral("recommendLabel"));
    m_recommendLabel->setStyleSheet(QString::fromLatin1(kRecommendStyle));

    m_warningLabel = new QLabel;
    m_warningLabel->setObjectName(QStringLiteral("warningLabel"));
    m_warningLabel->setStyleSheet(QString::fromLatin1(kWarningStyle));

    m_lowRamCheck = new QCheckBox(QStringLiteral("Low RAM Mode"));
    m_lowRamCheck->setObjectName(QStringLiteral("lowRamCheck"));
    m_lowRamCheck->setChecked(preferences.lowRam);
    m_lowRamCheck->setStyleSheet(QString::fromLatin1(kLowRamStyle));
    m_lowRamCheck->setToolTip(QString::fromLatin1(kLowRamTip));

    QGroupBox *performanceGroup = groupBox(QStringLiteral("Local AI Performance Settings"));
    auto *performanceLayout = new QVBoxLayout(performanceGroup);
    performanceLayout->addWidget(m_hardwareLabel);
    performanceLayout->addLayout(lengthRow);
    performanceLayout->addWidget(m_recommendLabel);
    performanceLayout->addWidget(m_warningLabel);
    performanceLayout->addWidget(m_lowRamCheck);
    layout->addWidget(performanceGroup);

    // Setup save row
    m_saveButton = new QPushButton(QStringLiteral("Save Changes"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedSize(150, 40);
    m_saveButton->setStyleSheet(QString::fromLatin1(kSaveStyle));
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(m_saveButton);
    saveRow->addStretch();
    layout->addLayout(saveRow);
    layout->addStretch();

    // detectHardware must run first because updateRecommendation reads m_specs. All five updates
    // run once before any connect, so the page opens in its correct state without waiting for a
    // signal.
    detectHardware();
    updateRecommendation();
    updateAiModeVisibility();
    updateKeyDestination();
    updateUnencryptedWarning();

    connect(m_aiModeCombo, &QComboBox::currentIndexChanged, this,
            &SettingsTab::updateAiModeVisibility);
    // idClicked fires on user clicks, so the advice follows each newly chosen length.
    connect(m_lengthGroup, &QButtonGroup::idClicked, this, &SettingsTab::updateRecommendation);
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsTab::onSaveClicked);
    connect(m_apiKeyEdit, &QLineEdit::textChanged, this, &SettingsTab::updateKeyDestination);
    // The warning follows the address as it is typed; the yes/no question is asked only on Save.
    connect(m_serverAddressEdit, &QLineEdit::textChanged, this,
            &SettingsTab::updateUnencryptedWarning);
}

// Builds the notes folder row, its tip and a hidden status line, and adds the group to the page
// layout.
void SettingsTab::buildNotesFolderBox(QVBoxLayout *layout)
{
    m_notesFolderLabel = new QLabel;
    m_notesFolderLabel->setObjectName(QStringLiteral("notesFolderLabel"));
    m_notesFolderLabel->setTextFormat(Qt::PlainText);
    // The path is plain, selectable text so it can be copied but not edited here; changes go
    // through the buttons.
    m_notesFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notesFolderLabel->setStyleSheet(QString::fromLatin1(kFolderStyle));
    m_notesFolderLabel->setMinimumWidth(400);
    m_notesFolderLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_changeFolderButton = new QPushButton(QString::fromUtf8("Change…"));
    m_changeFolderButton->setObjectName(QStringLiteral("changeNotesFolderButton"));
    m_changeFolderButton->setStyleSheet(QString::fromLatin1(kFolderButtonStyle));
    m_defaultFolderButton = new QPushButton(QStringLiteral("Use Default"));
    m_defaultFolderButton->setObjectName(QStringLiteral("defaultNotesFolderButton"));
    m_defaultFolderButton->setStyleSheet(QString::fromLatin1(kFolderButtonStyle));

    auto *tip = new QLabel(QString::fromLatin1(kNotesFolderTip));
    tip->setWordWrap(true);
    tip->setStyleSheet(QString::fromLatin1(kSetupStyle));

    m_notesFolderStatus = new QLabel;
    m_notesFolderStatus->setObjectName(QStringLiteral("notesFolderStatus"));
    m_notesFolderStatus->setTextFormat(Qt::PlainText);
    m_notesFolderStatus->setWordWrap(true);
    m_notesFolderStatus->setStyleSheet(QString::fromLatin1(kFolderDoneStyle));
    // Shown only after a change succeeds, with the message set by changeNotesFolderTo.
    m_notesFolderStatus->setVisible(false);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Folder:")));
    row->addWidget(m_notesFolderLabel, 1);
    row->addWidget(m_changeFolderButton);
    row->addWidget(m_defaultFolderButton);

    QGroupBox *group = groupBox(QString::fromLatin1(kNotesFolderBox));
    group->setObjectName(QStringLiteral("notesFolderBox"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(row);
    groupLayout->addWidget(tip);
    groupLayout->addWidget(m_notesFolderStatus);
    layout->addWidget(group);

    connect(m_changeFolderButton, &QPushButton::clicked, this, &SettingsTab::onChangeNotesFolder);
    connect(m_defaultFolderButton, &QPushButton::clicked, this,
            &SettingsTab::onUseDefaultNotesFolder);
    // Until setNotesFolderChange supplies a callback, both buttons are disabled.
    updateNotesFolderField();
}

// Stores the callback that performs a folder change and enables the buttons to match.
void SettingsTab::setNotesFolderChange(NotesFolderChange change)
{
    m_notesFolderChange = std::move(change);
    updateNotesFolderField();
}

// Reads the live NotesFolder::path each time, so the field also reflects a change made by the
// callback.
void SettingsTab::updateNotesFolderField()
{
    const QString folder = NotesFolder::path();
    m_notesFolderLabel->setText(QDir::toNativeSeparators(folder));
    m_notesFolderLabel->setToolTip(QDir::toNativeSeparators(folder));
    const bool changeable = bool(m_notesFolderChange);
    m_changeFolderButton->setEnabled(changeable);
    // Use Default is disabled while NotesFolderMove::relation reports the current folder and the
    // default as the same, since choosing it would change nothing.
    m_defaultFolderButton->setEnabled(
        changeable
        && NotesFolderMove::relation(folder, NotesFolder::defaultPath())
            != NotesFolderMove::Relation::Same);
}

void SettingsTab::onChangeNotesFolder()
{
    const QString folder = Dialogs::getExistingDirectory(
        this, QString::fromLatin1(kNotesFolderCaption), NotesFolder::path());
    // An empty result is taken as no choice and changes nothing.
    if (!folder.isEmpty())
        changeNotesFolderTo(folder);
}

void SettingsTab::onUseDefaultNotesFolder()
{
    // The default folder goes through the same plan, question and callback as a picked folder.
    changeNotesFolderTo(NotesFolder::defaultPath());
}

// Runs one folder change: plan it, refuse or ask if the plan says so, let the callback do the
// work, then report. The current path is captured before the callback, so messages can still name
// the old folder.
void SettingsTab::changeNotesFolderTo(const QString &folder)
{
    // Without a callback nothing can be changed; the buttons are disabled then too.
    if (!m_notesFolderChange)
        return;
    using NotesFolderMove::Choice;
    const QString current = NotesFolder::path();
    const NotesFolderMove::Plan plan = NotesFolderMove::plan(current, folder);
    const QString title = QString::fromLatin1(kNotesFolderTitle);
    // A refused plan shows its reason and leaves everything as it was.
    if (plan.step == NotesFolderMove::Step::Refuse) {
        Dialogs::warning(this, title, QString::fromLatin1(kNotesFolderNotChanged).arg(plan.reason));
        return;
    }
    // When the plan needs no question, the files simply move.
    Choice choice = Choice::Move;
    if (plan.step == NotesFolderMove::Step::Ask) {
        const int answer = Dialogs::choose(
            this, title,
            QString::fromLatin1(kNotesFolderQuestion)
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(current)),
            {QString::fromLatin1(kUseThere), QString::fromLatin1(kBringAlong),
             QString::fromLatin1(kCancel)});
        // The index follows the button order: 0 "Use the Ones There" gives Adopt, 1 "Bring Mine
        // Along" gives BringAlong, and anything else, such as 2 for Cancel, returns with nothing
        // changed.
        if (answer == 0)
            choice = Choice::Adopt;
        else if (answer == 1)
            choice = Choice::BringAlong;
        else
            return;
    }

    // The callback performs the change and reports whether the folder changed and what problem, if
    // any, it met.
    const NotesFolderMove::Outcome outcome = m_notesFolderChange(folder, choice);
    // On failure the field, the status line and the signal are left alone; only the problem is
    // shown.
    if (!outcome.changed) {
        Dialogs::warning(this, title,
                         QString::fromLatin1(kNotesFolderNotChanged).arg(outcome.problem));
        return;
    }
    updateNotesFolderField();
    // NotesFolder::path now gives the new folder, while current still holds the old one for the
    // Adopt message.
    const QString now = QDir::toNativeSeparators(NotesFolder::path());
    m_notesFolderStatus->setText(
        choice == Choice::Adopt
            ? QString::fromLatin1(kNotesFolderAdopted).arg(now, QDir::toNativeSeparators(current))
            : QString::fromLatin1(kNotesFolderMoved).arg(now));
    m_notesFolderStatus->setVisible(true);
    // A problem reported together with a successful change is shown as an extra warning after the
    // status line is set.
    if (!outcome.problem.isEmpty())
        Dialogs::warning(this, title, outcome.problem);
    // Emitted only after a successful change, with the path now in effect.
    emit notesFolderChanged(NotesFolder::path());
}

void SettingsTab::buildLocalBox(const Preferences &preferences)
{
    // Looks up the server program and the model files in the program's directory, passing the
    // stored model so a missing one can be reported.
    const ServerLaunch::Paths paths =
        ServerLaunch::locateServer(ServerLaunch::programDir(), preferences.localModel);
    m_localModelCombo = new QComboBox;
    m_localModelCombo->setObjectName(QStringLiteral("localModelCombo"));
    m_localModelCombo->addItems(paths.models);
    // A chosen model that is not there right now is kept, so saving keeps the choice.
    if (!paths.missingModel.isEmpty())
        m_localModelCombo->addItem(paths.missingModel);
    // With no stored model, the first model found stays current, or none if the folder has none.
    if (!preferences.localModel.isEmpty())
        m_localModelCombo->setCurrentText(preferences.localModel);
    // An empty combo is disabled and shows the placeholder text set next.
    m_localModelCombo->setEnabled(m_localModelCombo->count() > 0);
    m_localModelCombo->setPlaceholderText(QStringLiteral("no .gguf model in the AI folder"));
    m_localModelCombo->setMinimumWidth(400);
    m_localModelCombo->setStyleSheet(QString::fromLatin1(kComboStyle));
    m_localModelCombo->setToolTip(
        QStringLiteral("The .gguf model files in %1").arg(paths.aiFolder));
    // The stored name and the index it opened at are kept so Save can tell a real choice from an
    // untouched combo.
    m_openedLocalModel = preferences.localModel;
    m_openedLocalModelIndex = m_localModelCombo->currentIndex();

    // An empty problem means the server and AI folder were found, so their paths show in the muted
    // style; otherwise the problem text shows in the warning colour.
    const QString problem = ServerLaunch::setupProblem(paths);
    m_localSetupLabel =
        new QLabel(problem.isEmpty() ? QStringLiteral("Server: %1. Models are read from %2.")
                                           .arg(paths.executable, paths.aiFolder)
                                     : problem);
    m_localSetupLabel->setObjectName(QStringLiteral("localSetupLabel"));
    m_localSetupLabel->setTextFormat(Qt::PlainText);
    m_localSetupLabel->setWordWrap(true);
    m_localSetupLabel->setStyleSheet(
        QString::fromLatin1(problem.isEmpty() ? kSetupStyle : kKeyNoticeStyle));

    m_localBox = new QWidget;
    m_localBox->setObjectName(QStringLiteral("localBox"));
    auto *localLayout = new QVBoxLayout(m_localBox);
    localLayout->setContentsMargins(0, 0, 0, 0);
    localLayout->addLayout(labelledRow(QStringLiteral("Model:"), m_localModelCombo));
    localLayout->addWidget(m_localSetupLabel);
}

void SettingsTab::buildOwnServerBox(const Preferences &preferences)
{
    m_serverAddressEdit = new QLineEdit;
    m_serverAddressEdit->setObjectName(QStringLiteral("serverAddressEdit"));
    m_serverAddressEdit->setText(preferences.serverAddress);
    m_serverAddressEdit->setPlaceholderText(QStringLiteral("e.g. http://localhost:8080/v1"));
    m_serverAddressEdit->setMinimumWidth(400);
    m_serverAddressEdit->setStyleSheet(QString::fromLatin1(kModelStyle));

    m_serverModelEdit = new QLineEdit;
    m_serverModelEdit->setObjectName(QStringLiteral("serverModelEdit"));
    m_serverModelEdit->setText(preferences.serverModel);
    m_serverModelEdit->setPlaceholderText(
        QStringLiteral("the model's name; may stay empty when the server has one"));
    m_serverModelEdit->setMinimumWidth(400);
    m_serverModelEdit->setStyleSheet(QString::fromLatin1(kModelStyle));

    m_serverKeyEdit = new QLineEdit;
    m_serverKeyEdit->setObjectName(QStringLiteral("serverKeyEdit"));
    m_serverKeyEdit->setText(preferences.serverKey);
    m_serverKeyEdit->setEchoMode(QLineEdit::Password);
    m_serverKeyEdit->setPlaceholderText(QStringLiteral("only if your server asks for one"));
    m_serverKeyEdit->setMinimumWidth(400);
    m_serverKeyEdit->setStyleSheet(QString::fromLatin1(kApiKeyStyle));

    // The endpoint the user has already agreed to send to without encryption. Save asks again only
    // for a different unencrypted endpoint.
    m_unencryptedServer = preferences.unencryptedServer;
    m_unencryptedWarning = new QLabel(QString::fromLatin1(kUnencryptedWarning));
    m_unencryptedWarning->setObjectName(QStringLiteral("unencryptedWarning"));
    m_unencryptedWarning->setWordWrap(true);
    m_unencryptedWarning->setStyleSheet(QString::fromLatin1(kKeyNoticeStyle));

    auto *tip = new QLabel(
        QStringLiteral("A chat-completions server you run yourself, on this computer or your "
                       "network (llama-server, Ollama, LM Studio, vLLM...). Verantis only sends "
                       "it questions, with the passages chosen from your shelf while \"Use my "
                       "shelf\" is on; it never starts or stops it."));
    tip->setWordWrap(true);
    tip->setStyleSheet(QString::fromLatin1(kTipStyle));

    m_ownServerBox = new QWidget;
    m_ownServerBox->setObjectName(QStringLiteral("ownServerBox"));
    auto *ownLayout = new QVBoxLayout(m_ownServerBox);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    // One column of labels, so the three boxes line up.
    auto *fields = new QGridLayout;
    // Label text and edit for each of the three rows, so one loop fills the grid.
    const struct
    {
        const char *label;
        QLineEdit *edit;
    } rows[] = {{"Address:", m_serverAddressEdit},
                {"Model Name:", m_serverModelEdit},
                {"Key:", m_serverKeyEdit}};
    for (int row = 0; row < 3; ++row) {
        fields->addWidget(new QLabel(QLatin1String(rows[row].label)), row, 0);
        fields->addWidget(rows[row].edit, row, 1);
    }
    // The empty third column takes the extra width, so the labels and edits keep their natural
    // width on the left.
    fields->setColumnStretch(2, 1);
    ownLayout->addLayout(fields);
    ownLayout->addWidget(m_unencryptedWarning);
    ownLayout->addWidget(tip);
}

// Called on each key edit and once at construction.
void SettingsTab::updateKeyDestination()
{
    const QString key = m_apiKeyEdit->text();
    m_keyDestinationLabel->setText(ChatRequest::keyDestinationText(key));
    // The warning colour is used only for a non-empty key that ChatRequest::keyIssuer does not
    // recognise; an empty key keeps the muted tip style.
    const bool sentNowhere =
        !key.isEmpty() && ChatRequest::keyIssuer(key) == ChatRequest::Provider::UnknownKey;
    m_keyDestinationLabel->setStyleSheet(
        QString::fromLatin1(sentNowhere ? kKeyNoticeStyle : kTipStyle));
}

// Checks the endpoint that ChatRequest::ownServerEndpoint builds from the typed text, the same one
// Save confirms.
void SettingsTab::updateUnencryptedWarning()
{
    m_unencryptedWarning->setVisible(ChatRequest::travelsUnencrypted(
        ChatRequest::ownServerEndpoint(m_serverAddressEdit->text())));
}

// Returns the unencrypted endpoint the user has agreed to. The question is asked only in
// own-server mode, only for an unencrypted endpoint, and only if that endpoint differs from the
// one already agreed. Example: after agreeing to one address, typing a different unencrypted one
// asks again; on No the earlier agreed address is returned and kept.
QString SettingsTab::confirmedUnencryptedServer()
{
    const QUrl endpoint = ChatRequest::ownServerEndpoint(m_serverAddressEdit->text());
    const bool ownServer = Preferences::aiModeFromNumber(m_aiModeCombo->currentData().toInt())
        == Preferences::AiMode::OwnServer;
    if (!ownServer || !ChatRequest::travelsUnencrypted(endpoint)
        || endpoint.toString() == m_unencryptedServer)
        return m_unencryptedServer;
    // The dialog defaults to No, so pressing Enter or closing it records no agreement.
    const QMessageBox::StandardButton answer =
        Dialogs::question(this, QString::fromLatin1(kUnencryptedTitle),
                          QString::fromLatin1(kUnencryptedQuestion).arg(endpoint.toString()),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Without a yes nothing is sent there; the chat panel says why.
    if (answer == QMessageBox::Yes)
        m_unencryptedServer = endpoint.toString();
    return m_unencryptedServer;
}

// Shows or hides the warning that the key is kept for this session only.
void SettingsTab::setKeyStorageNotice(bool sessionOnly)
{
    m_keyStorageNotice->setVisible(sessionOnly);
}

// Replaces the detected figures with the given ones. Once they differ from the snapshot taken in
// detectHardware, a pending adapter answer no longer overwrites them.
void SettingsTab::setHardwareSpecs(const HardwareSpecs &specs)
{
    m_specs = specs;
    m_hardwareLabel->setText(SettingsHardware::hardwareLine(m_specs));
    updateRecommendation();
}

// Builds a new Preferences from the controls alone and emits it; the owner decides what to do with
// it.
void SettingsTab::onSaveClicked()
{
    Preferences saved;
    saved.fontFamily = m_fontCombo->currentText();
    saved.fontSize = m_fontSizeSpin->value();
    saved.aiFontSize = m_aiFontSizeSpin->value();
    // The checked id is the token count, e.g. 1536 when "Detailed" is chosen.
    saved.aiMaxTokens = m_lengthGroup->checkedId();
    saved.lowRam = m_lowRamCheck->isChecked();
    saved.aiMode = Preferences::aiModeFromNumber(m_aiModeCombo->currentData().toInt());
    // The key and the model go out exactly as typed; whoever sends them decides about blanks.
    saved.apiKey = m_apiKeyEdit->text();
    saved.onlineModel = m_modelEdit->text();
    saved.serverAddress = m_serverAddressEdit->text();
    saved.serverModel = m_serverModelEdit->text();
    saved.serverKey = m_serverKeyEdit->text();
    // This may open the unencrypted-server question before settingsSaved is emitted.
    saved.unencryptedServer = confirmedUnencryptedServer();
    // Left as it opened, the default stays the default: the first model found at launch.
    saved.localModel = m_localModelCombo->currentIndex() == m_openedLocalModelIndex
        ? m_openedLocalModel
        : m_localModelCombo->currentText();
    // The same rule as for the local model above. For example, a combo opened at index 0 and left
    // there saves the name that was stored, even if it was empty, while picking another entry
    // saves that entry's text.
    saved.quotationTranslation = m_quotationCombo->currentIndex() == m_openedQuotationIndex
        ? m_openedQuotation
        : m_quotationCombo->currentText();
    saved.nameTranslationInQuotations = m_nameTranslationCheck->isChecked();
    emit settingsSaved(saved);
}

// Exactly one of the three boxes is visible, chosen from the combo's mode number; an unknown
// number counts as local.
void SettingsTab::updateAiModeVisibility()
{
    const Preferences::AiMode mode =
        Preferences::aiModeFromNumber(m_aiModeCombo->currentData().toInt());
    m_localBox->setVisible(mode == Preferences::AiMode::Local);
    m_onlineBox->setVisible(mode == Preferences::AiMode::Online);
    m_ownServerBox->setVisible(mode == Preferences::AiMode::OwnServer);
}

// Starts from empty specs each time. RAM, when the platform query succeeds, is rounded to whole
// gigabytes by SettingsHardware. Cores come from Qt's ideal thread count, and the adapter is read
// from HardwareQuery if it already has an answer.
void SettingsTab::detectHardware()
{
    m_specs = HardwareSpecs();
    quint64 total = 0;
    if (Platform::globalMemoryStatus(&total, nullptr))
        m_specs.ramGB = SettingsHardware::roundedGigabytes(total);
    m_specs.cpuCores = QThread::idealThreadCount();
    HardwareQuery *query = HardwareQuery::instance();
    if (const std::optional<QString> adapters = query->adapterText())
        SettingsHardware::applyAdapterText(m_specs, *adapters);
    m_hardwareLabel->setText(SettingsHardware::hardwareLine(m_specs));
    // If the query has already answered, the figures are complete; otherwise the code waits for
    // its answered signal.
    if (query->hasAnswered())
        return;

    // The adapter tool may take a while; the tab shows memory and cores at once and the
    // adapter when it is known, unless other figures were given in the meantime.
    const HardwareSpecs detected = m_specs;
    connect(
        query, &HardwareQuery::answered, this,
        [this, detected, query] {
            // All five figures must match the snapshot. A setHardwareSpecs call in the meantime
            // makes them differ, and the late adapter answer is then dropped.
            const bool unchanged = m_specs.ramGB == detected.ramGB
                && m_specs.cpuCores == detected.cpuCores && m_specs.gpuName == detected.gpuName
                && m_specs.vramGB == detected.vramGB && m_specs.hasGpu == detected.hasGpu;
            if (!unchanged)
                return;
            // The adapter details go on top of the RAM and core figures already shown.
            if (const std::optional<QString> adapters = query->adapterText())
                SettingsHardware::applyAdapterText(m_specs, *adapters);
            m_hardwareLabel->setText(SettingsHardware::hardwareLine(m_specs));
            updateRecommendation();
        },
        Qt::SingleShotConnection);
    // Started only after the connection exists, so an answer that arrives at once is not missed.
    // The single-shot connection is removed after its first call.
    query->start();
}

// The advice depends on both the RAM figure and the chosen length, so it is recomputed when either
// changes.
void SettingsTab::updateRecommendation()
{
    const SettingsHardware::Recommendation advice =
        SettingsHardware::recommend(m_specs.ramGB, m_lengthGroup->checkedId());
    m_recommendLabel->setText(advice.recommendText);
    m_warningLabel->setText(advice.warningText);
    // The warning style is replaced only when the advice supplies one; otherwise the label keeps
    // its present style.
    if (!advice.warningStyle.isEmpty())
        m_warningLabel->setStyleSheet(advice.warningStyle);
}
