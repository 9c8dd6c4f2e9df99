/*
 * Builds the sermon editor: a menu bar, two bars about the file on disk, and tabs holding the
 * manuscript page (formatting toolbar, title and data fields, rich-text editor, status line, find
 * bar) and the prep sheet. Typed Bible references in brackets become quotations in four steps:
 * contentsChange records the edited span, onManuscriptChanged parks a QTextCursor inside each
 * bracket that typing touched, tryEditedBrackets quotes a bracket once the text cursor has left
 * it, and quoteBracket swaps the bracket for quotation HTML. Brackets that cannot be quoted are
 * kept in m_failedBrackets by their typed text. showBracketFailures turns them into dotted
 * underlines, the status line and the hover text that eventFilter shows. A watcher on the sermon
 * file runs followDisk through a settle timer.
 */
#include "views/sermonbuilder.h"

#include "data/biblemanager.h"
#include "data/preferences.h"
#include "data/references.h"
#include "sermon/sermonfiles.h"
#include "style/palette.h"
#include "ui/dialogs.h"
#include "ui/findbar.h"
#include "ui/safetextedit.h"
#include "views/sermondiskbar.h"
#include "views/sermonprep.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileSystemWatcher>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The THEME_ names join the neighbouring literals at compile time, so each style sheet is a single
// constant string.
const char kMenuBarStyle[] =
    "QMenuBar { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT "; } "
    "QMenuBar::item:selected { background-color: " THEME_CONTROL_HOVER "; }";
const char kTabsStyle[] =
    "QTabWidget::pane { border: none; } "
    "QTabBar::tab { background: " THEME_RAISED "; color: " THEME_MUTED_PANEL
    "; padding: 10px 20px; } "
    "QTabBar::tab:selected { background: " THEME_CONTROL_RAISED "; color: " THEME_TEXT_BRIGHT
    "; border-bottom: 2px solid " THEME_LINK "; }";
const char kToolbarStyle[] = "QToolBar { background: " THEME_CONTROL
                             "; border: 1px solid " THEME_BORDER "; spacing: 10px; padding: 5px; }";
const char kDataBoxStyle[] =
    "background-color: " THEME_RAISED "; border-radius: 4px; border: 1px solid " THEME_EDGE ";";
const char kTitleStyle[] = "QLineEdit { background: transparent; color: " THEME_TEXT_BRIGHT
                           "; border: none; font-size: 24px; "
                           "font-weight: bold; }";
const char kDataLineStyle[] = "QLineEdit { background: " THEME_CONTROL_RAISED
                              "; color: " THEME_TEXT_SOFT "; border: none; padding: 5px; "
                              "border-radius: 4px; font-size: 13px; }";
const char kDateStyle[] = "QDateEdit { background: " THEME_CONTROL_RAISED
                          "; color: " THEME_TEXT_SOFT "; border: none; padding: 5px; "
                          "border-radius: 4px; font-size: 13px; }";
const char kEditorStyle[] = "QTextEdit { background-color: " THEME_BASE
                            "; color: " THEME_TEXT_BRIGHT "; border: 1px solid " THEME_EDGE "; "
                            "padding: 50px; font-size: 14pt; line-height: 1.5; }";

const char kEditorPlaceholder[] =
    "Start writing your sermon here...\n\nTIP: Type a Bible reference like [John 3:16] to "
    "auto-detect.";

const char kStatusStyle[] = "QLabel { color: " THEME_MUTED "; font-size: 12px; padding: 2px 5px; }";

// Sync engines write in bursts (a temporary file, then a rename): the file is looked at once
// they have settled.
constexpr int kDiskSettleMs = 300;

// A failed bracket: a dotted underline shown over the text, never part of the document.
const char kFailedBracketColour[] = THEME_ERROR;

} // namespace

// Creation order is layout order: the menu bar, then the disk bar and the copy bar, then the tabs,
// so the two bars sit above both the manuscript and the prep sheet.
SermonBuilder::SermonBuilder(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Setup menu bar
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("sermonMenuBar"));
    menuBar->setStyleSheet(QLatin1String(kMenuBarStyle));
    outer->addWidget(menuBar);

    QMenu *fileMenu = menuBar->addMenu(tr("File"));
    QAction *newAction = fileMenu->addAction(tr("New Sermon"));
    newAction->setObjectName(QStringLiteral("newSermonAction"));
    newAction->setShortcut(QKeySequence::New);
    QAction *saveAction = fileMenu->addAction(tr("Save Sermon"));
    saveAction->setObjectName(QStringLiteral("saveSermonAction"));
    saveAction->setShortcut(QKeySequence::Save);
    QAction *saveAsAction = fileMenu->addAction(tr("Save As (.odt)"));
    saveAsAction->setObjectName(QStringLiteral("saveAsOdtAction"));
    QAction *loadAction = fileMenu->addAction(tr("Load Sermon"));
    loadAction->setObjectName(QStringLiteral("loadSermonAction"));
    loadAction->setShortcut(QKeySequence::Open);
    // Empty until updateRecentFiles fills it, which the constructor calls last.
    m_recentMenu = fileMenu->addMenu(tr("Recent Sermons"));
    m_recentMenu->setObjectName(QStringLiteral("recentSermonsMenu"));
    fileMenu->addSeparator();
    QAction *exportAction = fileMenu->addAction(tr("Export to PDF"));
    exportAction->setObjectName(QStringLiteral("exportPdfAction"));
    // No platform key exists for exporting; this is the one office programs use most.
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QAction *printAction = fileMenu->addAction(tr("Print..."));
    printAction->setObjectName(QStringLiteral("printSermonAction"));
    printAction->setShortcut(QKeySequence::Print);

    QMenu *templatesMenu = menuBar->addMenu(tr("Templates"));
    QAction *templateAction = templatesMenu->addAction(tr("Apply Sermon Prep Template"));
    templateAction->setObjectName(QStringLiteral("applyTemplateAction"));

    // Setup the bars about the file on disk, above both inner tabs
    m_diskBar = new SermonDiskBar(this);
    m_diskBar->setObjectName(QStringLiteral("sermonDiskBar"));
    outer->addWidget(m_diskBar);
    // A second bar of the same kind carries conflict copies: both bars report buttons to
    // onDiskBarButton, and only this one's dismissal offers the next copy.
    m_copyBar = new SermonDiskBar(this);
    m_copyBar->setObjectName(QStringLiteral("sermonCopyBar"));
    outer->addWidget(m_copyBar);

    // Setup inner tabs
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("sermonTabs"));
    m_tabs->setStyleSheet(QLatin1String(kTabsStyle));
    outer->addWidget(m_tabs);

    auto *manuscriptPage = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(manuscriptPage);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->setSpacing(5);

    // Setup toolbar
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("sermonToolbar"));
    m_toolbar->setStyleSheet(QLatin1String(kToolbarStyle));
    m_fontCombo = new QFontComboBox(this);
    m_fontCombo->setObjectName(QStringLiteral("sermonFontCombo"));
    m_toolbar->addWidget(m_fontCombo);
    m_sizeSpin = new QDoubleSpinBox(this);
    m_sizeSpin->setObjectName(QStringLiteral("sermonSizeSpin"));
    // The start value of 14 matches the 14pt font in the editor's style sheet; updateCharFormat
    // later shows the real size under the cursor.
    m_sizeSpin->setRange(1, 100);
    m_sizeSpin->setValue(14);
    m_toolbar->addWidget(m_sizeSpin);
    m_toolbar->addSeparator();
    m_boldAction = m_toolbar->addAction(tr("BOLD"));
    m_boldAction->setObjectName(QStringLiteral("boldAction"));
    m_boldAction->setCheckable(true);
    m_boldAction->setShortcut(QKeySequence::Bold);
    m_italicAction = m_toolbar->addAction(tr("Italic"));
    m_italicAction->setObjectName(QStringLiteral("italicAction"));
    m_italicAction->setCheckable(true);
    m_italicAction->setShortcut(QKeySequence::Italic);
    m_underlineAction = m_toolbar->addAction(tr("Underline"));
    m_underlineAction->setObjectName(QStringLiteral("underlineAction"));
    m_underlineAction->setCheckable(true);
    m_underlineAction->setShortcut(QKeySequence::Underline);
    m_toolbar->addSeparator();
    m_bulletsAction = m_toolbar->addAction(tr("Bullets"));
    m_bulletsAction->setObjectName(QStringLiteral("bulletsAction"));
    pageLayout->addWidget(m_toolbar);

    // Setup sermon data box
    auto *dataBox = new QWidget(this);
    dataBox->setObjectName(QStringLiteral("sermonDataBox"));
    dataBox->setStyleSheet(QLatin1String(kDataBoxStyle));
    auto *dataLayout = new QVBoxLayout(dataBox);
    dataLayout->setContentsMargins(10, 10, 10, 10);
    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setObjectName(QStringLiteral("sermonTitleEdit"));
    m_titleEdit->setPlaceholderText(tr("Sermon Title..."));
    m_titleEdit->setStyleSheet(QLatin1String(kTitleStyle));
    dataLayout->addWidget(m_titleEdit);

    // The subject and passage fields share one placeholder-and-style setup; each field still gets
    // its object name afterwards.
    auto makeDataLine = [this](const QString &placeholder) {
        auto *line = new QLineEdit(this);
        line->setPlaceholderText(placeholder);
        line->setStyleSheet(QLatin1String(kDataLineStyle));
        return line;
    };
    m_subjectEdit = makeDataLine(tr("Subject"));
    m_subjectEdit->setObjectName(QStringLiteral("sermonSubjectEdit"));
    m_passageEdit = makeDataLine(tr("Main Passage"));
    m_passageEdit->setObjectName(QStringLiteral("sermonPassageEdit"));
    m_dateEdit = new QDateEdit(QDate::currentDate(), this);
    m_dateEdit->setObjectName(QStringLiteral("sermonDateEdit"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setStyleSheet(QLatin1String(kDateStyle));

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(new QLabel(tr("SUBJECT"), this), 0, 0);
    grid->addWidget(m_subjectEdit, 0, 1);
    grid->addWidget(new QLabel(tr("PASSAGE"), this), 0, 2);
    grid->addWidget(m_passageEdit, 0, 3);
    grid->addWidget(new QLabel(tr("DATE"), this), 0, 4);
    grid->addWidget(m_dateEdit, 0, 5);
    dataLayout->addLayout(grid);
    pageLayout->addWidget(dataBox);

    // Setup editor
    m_editor = new SafeTextEdit(this);
    m_editor->setObjectName(QStringLiteral("sermonEditor"));
    // The placeholder is a char array, so tr() can translate it here at the point of use.
    m_editor->setPlaceholderText(tr(kEditorPlaceholder));
    m_editor->setStyleSheet(QLatin1String(kEditorStyle));
    pageLayout->addWidget(m_editor);
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("sermonStatusLine"));
    m_statusLine->setStyleSheet(QLatin1String(kStatusStyle));
    // References and translation names are shown as written.
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);
    m_statusLine->hide();
    pageLayout->addWidget(m_statusLine);
    // Finds in the manuscript while the focus is anywhere in the builder; from the prep sheet
    // the manuscript comes to the front.
    m_findBar = new FindBar(m_editor, manuscriptPage);
    m_findBar->addShortcutsTo(this);
    pageLayout->addWidget(m_findBar);

    m_tabs->addTab(manuscriptPage, tr("Manuscript"));
    m_prep = new SermonPrep(this);
    m_prep->setObjectName(QStringLiteral("sermonPrep"));
    m_tabs->addTab(m_prep, tr("Prep Sheet"));

    // Setup connections
    connect(newAction, &QAction::triggered, this, &SermonBuilder::newSermonRequested);
    connect(saveAction, &QAction::triggered, this, &SermonBuilder::saveSermon);
    connect(saveAsAction, &QAction::triggered, this, &SermonBuilder::saveAsOdt);
    connect(loadAction, &QAction::triggered, this, &SermonBuilder::onLoadClicked);
    connect(exportAction, &QAction::triggered, this, &SermonBuilder::exportToPdf);
    connect(printAction, &QAction::triggered, this, &SermonBuilder::printSermon);
    connect(templateAction, &QAction::triggered, this, &SermonBuilder::applyPrepTemplate);
    connect(m_fontCombo, &QFontComboBox::currentFontChanged, this, &SermonBuilder::onFontChanged);
    connect(m_sizeSpin, &QDoubleSpinBox::valueChanged, this, &SermonBuilder::onFontSizeChanged);
    connect(m_boldAction, &QAction::triggered, this, &SermonBuilder::onBold);
    connect(m_italicAction, &QAction::triggered, this, &SermonBuilder::onItalic);
    connect(m_underlineAction, &QAction::triggered, this, &SermonBuilder::onUnderline);
    connect(m_bulletsAction, &QAction::triggered, this, &SermonBuilder::onBullets);
    connect(m_titleEdit, &QLineEdit::textChanged, this, &SermonBuilder::titleChanged);
    connect(m_prep, &SermonPrep::sendToManuscriptRequested, this,
            &SermonBuilder::onSendToManuscript);
    connect(m_prep, &SermonPrep::contentChanged, this, &SermonBuilder::onPrepSheetChanged);
    // Records the span of the latest edit for onManuscriptChanged, which takes and resets it.
    // Typing "]" at position 15 gives start 15, end 16 and counts as typing; pasting 12 characters
    // at 5 gives start 5, end 17 and does not.
    connect(m_editor->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) {
                m_changeStart = position;
                m_changeEnd = position + charsAdded;
                // One key's worth, or text put in with the cursor after it.
                m_changeIsTyping = charsAdded <= 1;
            });
    connect(m_editor, &QTextEdit::textChanged, this, &SermonBuilder::onManuscriptChanged);
    // Moving the cursor is what lets a parked bracket be quoted: tryEditedBrackets converts each
    // bracket the cursor no longer stands inside.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_editedBrackets.isEmpty())
            tryEditedBrackets();
    });
    // The viewport gets the mouse and tooltip events, so the filter sits there to show why an
    // underlined bracket failed.
    m_editor->viewport()->installEventFilter(this);
    // Keeps the font, size and style buttons in step with the text under the cursor.
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &SermonBuilder::updateCharFormat);

    // Setup watching the file on disk
    m_watcher = new QFileSystemWatcher(this);
    // A single-shot timer that every watcher signal restarts, so followDisk runs once,
    // kDiskSettleMs after the last signal of a burst.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kDiskSettleMs);
    connect(m_settle, &QTimer::timeout, this, &SermonBuilder::followDisk);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_diskBar, &SermonDiskBar::triggered, this, &SermonBuilder::onDiskBarButton);
    connect(m_copyBar, &SermonDiskBar::triggered, this, &SermonBuilder::onDiskBarButton);
    // The next copy, if there is one, once this one is put away.
    connect(m_copyBar, &SermonDiskBar::dismissed, this, &SermonBuilder::offerConflictCopy);

    updateRecentFiles();
}

void SermonBuilder::showPrepSheet()
{
    // The prep sheet is the second tab that was added.
    m_tabs->setCurrentIndex(1);
}

void SermonBuilder::insertText(const QString &text)
{
    // append always adds a new paragraph at the end of the document, wherever the cursor is.
    m_editor->append(text);
}

void SermonBuilder::insertAtCursor(const QString &html)
{
    // Edits inside one edit block, so a single undo removes both the replaced selection and the
    // inserted HTML.
    QTextCursor cursor = m_editor->textCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    // On lines of its own, never inside a word: after the paragraph the cursor is in, or in
    // front of it when the cursor stands at its start.
    if (cursor.positionInBlock() > 0) {
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock();
    } else if (cursor.block().length() > 1) {
        cursor.insertBlock();
        cursor.movePosition(QTextCursor::PreviousBlock);
    }
    cursor.insertHtml(html);
    cursor.endEditBlock();
    // Handing the cursor back leaves the user's caret after the inserted text.
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
}

void SermonBuilder::setQuotationTranslation(const QString &chosen)
{
    m_quotationTranslation = chosen;
}

QString SermonBuilder::title() const
{
    return m_titleEdit->text();
}

// m_quotationTranslation is only the choice. The name actually used comes from
// Preferences::quotationTranslationIn, resolved against the installed names, and quotationFailure
// reads an empty result as no translation installed.
QString SermonBuilder::quotationTranslation() const
{
    Preferences preferences;
    preferences.quotationTranslation = m_quotationTranslation;
    return preferences.quotationTranslationIn(BibleManager::instance()->getTranslationNames());
}

// The message depends only on its arguments; tryEditedBrackets also compares it with the last one
// emitted.
QString SermonBuilder::quotationFailure(const QString &reference, const QString &translation)
{
    if (translation.isEmpty())
        return tr("[%1] stays as typed: no Bible translation is installed.").arg(reference);
    return tr("[%1] stays as typed: it is not in the %2.").arg(reference, translation);
}

// Plain text of both tabs under fixed headings; formatting is dropped.
QString SermonBuilder::currentText() const
{
    return QStringLiteral("MANUSCRIPT:\n%1\n\nPREP SHEET:\n%2")
        .arg(m_editor->toPlainText(), m_prep->currentText());
}

// Asks for confirmation only when the manuscript holds non-whitespace text, then shows the
// manuscript tab.
void SermonBuilder::onSendToManuscript(const QString &html)
{
    if (!m_editor->toPlainText().trimmed().isEmpty()) {
        const QMessageBox::StandardButton answer =
            Dialogs::question(this, tr("Send to Manuscript"),
                              tr("This will replace your current manuscript. Continue?"),
                              QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // Through a cursor, not setHtml, so one Ctrl+Z brings the old manuscript back.
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertHtml(html);
    cursor.endEditBlock();
    m_tabs->setCurrentIndex(0);
}

void SermonBuilder::onPrepSheetChanged()
{
    m_modified = true;
}

// Any change marks the sermon modified. std::exchange takes the span and resets it to -1, so a
// change without a fresh contentsChange is not taken for typing.
void SermonBuilder::onManuscriptChanged()
{
    m_modified = true;
    const int changeStart = std::exchange(m_changeStart, -1);
    const int changeEnd = std::exchange(m_changeEnd, -1);

    // An undo that brings back a typed "[John 3:16]" must stay undone, not convert again.
    // A document set as a whole (a sermon loaded, the template) has no undo steps: nothing
    // in it was typed.
    const int undoSteps = m_editor->document()->availableUndoSteps();
    // Fewer undo steps than last time means an undo, for example 7 before and 6 now.
    const bool isUndo = undoSteps < m_undoSteps;
    m_undoSteps = undoSteps;
    // On an undo, a wholesale load, or a change with no recorded span, nothing is parked. Failure
    // marks are dropped only when the text was replaced, and are redrawn in every case so they
    // follow the text.
    if (isUndo || undoSteps == 0 || changeStart < 0) {
        m_editedBrackets.clear();
        if (undoSteps == 0)
            m_failedBrackets.clear(); // another text altogether
        showBracketFailures();
        return;
    }

    // Each bracket the edit touched waits until the cursor leaves it; one just closed is
    // left at once.
    const QString text = m_editor->toPlainText();
    const BibleTranslation *record =
        BibleManager::instance()->getTranslation(quotationTranslation());
    for (const SermonFiles::BracketMatch &bracket :
         SermonFiles::findBracketReferences(text, record)) {
        // Only brackets overlapping the edited span. With a bracket from 4 to 16 (end just past
        // "]"), typing "]" at 15 gives the span 15 to 16, which overlaps.
        if (bracket.start > changeEnd || bracket.end < changeStart)
            continue;
        // A change of several characters is followed only for a bracket that ends exactly where
        // the change ends.
        if (!m_changeIsTyping && bracket.end != changeEnd)
            continue; // pasted or inserted text is not checked for references
        // A bracket that already has a parked cursor inside it (after its start, up to its end) is
        // not parked twice.
        const bool waiting = std::any_of(
            m_editedBrackets.cbegin(), m_editedBrackets.cend(), [&bracket](const QTextCursor &at) {
                return bracket.start < at.position() && at.position() <= bracket.end;
            });
        if (waiting)
            continue;
        QTextCursor inside(m_editor->document());
        // The cursor is clamped into the bracket, from just after "[" to just after "]". A
        // QTextCursor moves with later edits, so it keeps marking the bracket while text before it
        // changes.
        inside.setPosition(qBound(bracket.start + 1, changeEnd, bracket.end));
        m_editedBrackets.append(inside);
    }
    tryEditedBrackets();
}

void SermonBuilder::tryEditedBrackets()
{
    // The caret position is read once; quoting moves text, but each bracket is found again before
    // it is judged.
    const int cursor = m_editor->textCursor().position();
    const BibleTranslation *record =
        BibleManager::instance()->getTranslation(quotationTranslation());
    // After each handled entry the loop starts over, because a quotation shifts every later
    // position and the list of brackets has to be found again.
    bool tried = true;
    while (tried) {
        tried = false;
        const QList<SermonFiles::BracketMatch> brackets =
            SermonFiles::findBracketReferences(m_editor->toPlainText(), record);
        for (qsizetype i = 0; i < m_editedBrackets.size() && !tried; ++i) {
            const int at = m_editedBrackets.at(i).position();
            const SermonFiles::BracketMatch *bracket = nullptr;
            for (const SermonFiles::BracketMatch &candidate : brackets) {
                // If several brackets contain the parked position, the last one found is used.
                if (candidate.start < at && at <= candidate.end)
                    bracket = &candidate;
            }
            // Waits only while the caret is strictly inside. For a bracket from 4 to 16, a caret
            // at 10 waits; a caret at 16, right after typing "]", lets it be quoted at once.
            if (bracket && bracket->start < cursor && cursor < bracket->end)
                continue; // still being written
            m_editedBrackets.removeAt(i);
            tried = true; // positions may move: find the brackets again before the next
            if (!bracket)
                continue; // no bracket there any more
            const QString typed =
                m_editor->toPlainText().mid(bracket->start, bracket->end - bracket->start);
            // A retried bracket loses its old failure first, so success leaves no mark and a new
            // failure replaces the old one.
            m_failedBrackets.removeIf(
                [&typed](const QPair<QString, QString> &failed) { return failed.first == typed; });
            QString failure;
            // A false result with an empty message means the user turned down a long chapter: the
            // bracket stays as typed and is not marked.
            if (!quoteBracket(bracket->start, bracket->end, bracket->reference, &failure)
                && !failure.isEmpty()) {
                m_failedBrackets.append({typed, failure});
                // Emitted only when the message differs from the last one; quoteBracket clears the
                // last message on success, so the same failure after a success is reported again.
                if (failure != m_quotationFailure) {
                    m_quotationFailure = failure;
                    emit quotationFailed(failure);
                }
            }
        }
    }
    showBracketFailures();
}

// Returns true once the bracket text from start to end has been replaced by a quotation. On false
// the document is left unchanged, and failure is set only when the passage could not be found.
bool SermonBuilder::quoteBracket(int start, int end, const QString &reference, QString *failure)
{
    const QString translation = quotationTranslation();
    const BibleTranslation *record = BibleManager::instance()->getTranslation(translation);
    const References::Reference parsed = References::parse(reference, record);
    const Chapter *chapter =
        record && parsed.isValid() ? record->findChapter(parsed.book, parsed.chapter) : nullptr;
    // Whole chapters longer than kLongChapterVerses need a yes first.
    if (chapter && parsed.isWholeChapter() && chapter->verses.size() > kLongChapterVerses) {
        const QMessageBox::StandardButton answer =
            Dialogs::question(this, tr("Quote Whole Chapter"),
                              tr("%1 has %2 verses. Quote the whole chapter?")
                                  .arg(References::referenceText(parsed, record))
                                  .arg(chapter->verses.size()),
                              QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false; // as typed, and no failure
    }
    // A whole chapter is quoted as the range of all its verses.
    QString verses = reference;
    // A chapter whose verses run from 1 to 6 is looked up as the range of verse 1 through verse 6.
    // An empty chapter keeps the reference as typed.
    if (chapter && parsed.isWholeChapter() && !chapter->verses.isEmpty()) {
        References::Reference all = parsed;
        all.verse = chapter->verses.constFirst().number;
        all.lastVerse = chapter->verses.constLast().number;
        verses = References::referenceText(all, record);
    }
    const References::Preview preview =
        References::versePreview(*BibleManager::instance(), translation, verses);
    // Nothing is written to failure on success, so callers start with an empty QString.
    if (preview.failed()) {
        *failure = quotationFailure(reference, translation);
        return false;
    }
    m_quotationFailure.clear();
    {
        // Blocks the editor's signals so the insertion does not rerun onManuscriptChanged or the
        // cursor handler; the document's contentsChange still fires.
        const QSignalBlocker blocker(m_editor);
        QTextCursor cursor = m_editor->textCursor();
        cursor.beginEditBlock();
        // Selecting the bracket in one edit block lets a single undo bring the typed reference
        // back.
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // The heading uses the parsed reference in its standard form. The translation's short name
        // is added only when m_nameTranslationInQuotations is set.
        cursor.insertHtml(SermonFiles::quotationHtml(
            preview.html, References::referenceText(parsed, record),
            m_nameTranslationInQuotations ? Preferences::translationShortName(translation)
                                          : QString()));
        cursor.endEditBlock();
    }
    // Throws away the span that the unblocked contentsChange recorded for this insertion.
    m_changeStart = m_changeEnd = -1;
    // With the new count as baseline, undoing the quotation counts as an undo and is not converted
    // again; with the old count, the step back would not look like an undo.
    m_undoSteps = m_editor->document()->availableUndoSteps();
    return true;
}

// Rebuilds every mark from the current text. A failure survives only while some bracket with
// exactly that typed text exists, and each such bracket is marked.
void SermonBuilder::showBracketFailures()
{
    // Only brackets still there, as they were typed, count; the marks follow them.
    const QString text = m_editor->toPlainText();
    const BibleTranslation *record =
        BibleManager::instance()->getTranslation(quotationTranslation());
    m_marks.clear();
    QList<QTextEdit::ExtraSelection> selections;
    QList<QPair<QString, QString>> current;
    for (const SermonFiles::BracketMatch &bracket :
         SermonFiles::findBracketReferences(text, record)) {
        const QString typed = text.mid(bracket.start, bracket.end - bracket.start);
        for (const QPair<QString, QString> &failed : std::as_const(m_failedBrackets)) {
            if (failed.first != typed)
                continue;
            // m_marks gives eventFilter the spans and reasons to show on hover.
            m_marks.append({bracket.start, bracket.end, failed.second});
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(m_editor->document());
            selection.cursor.setPosition(bracket.start);
            selection.cursor.setPosition(bracket.end, QTextCursor::KeepAnchor);
            selection.format.setUnderlineStyle(QTextCharFormat::DotLine);
            selection.format.setUnderlineColor(QColor(QLatin1String(kFailedBracketColour)));
            selection.format.setToolTip(failed.second);
            selections.append(selection);
            if (!current.contains(failed))
                current.append(failed);
            // Only the first matching failure marks a bracket.
            break;
        }
    }
    // Failures whose brackets were deleted or edited are dropped here, each kept one listed once.
    m_failedBrackets = current;
    m_editor->setExtraSelections(selections);

    // Each distinct reason appears once, one per line; the line hides when there are none.
    QStringList reasons;
    for (const QPair<QString, QString> &failed : std::as_const(m_failedBrackets)) {
        if (!reasons.contains(failed.second))
            reasons.append(failed.second);
    }
    m_statusLine->setText(reasons.join(QLatin1Char('\n')));
    m_statusLine->setVisible(!reasons.isEmpty());
}

// Consumes a tooltip event over a marked bracket, ends included, and shows its reason; every other
// event goes to the base class.
bool SermonBuilder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int position = m_editor->cursorForPosition(help->pos()).position();
        for (const BracketMark &mark : std::as_const(m_marks)) {
            if (position >= mark.start && position <= mark.end) {
                QToolTip::showText(help->globalPos(), mark.reason, m_editor->viewport());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks only when the sermon was modified and the manuscript holds non-whitespace text. setHtml
// also clears the undo history, so onManuscriptChanged then drops every failure mark.
void SermonBuilder::applyPrepTemplate()
{
    if (m_modified && !m_editor->toPlainText().trimmed().isEmpty()) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, tr("Apply Template"), tr("This will replace your current content. Continue?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    m_editor->setHtml(SermonFiles::prepTemplateHtml());
    m_modified = true;
}

void SermonBuilder::onBold()
{
    QTextCharFormat format;
    // 700 and 400 are bold and normal on QFont's weight scale; updateCharFormat ticks the box only
    // for exactly 700.
    format.setFontWeight(m_boldAction->isChecked() ? 700 : 400);
    m_editor->mergeCurrentCharFormat(format);
}

void SermonBuilder::onItalic()
{
    QTextCharFormat format;
    format.setFontItalic(m_italicAction->isChecked());
    m_editor->mergeCurrentCharFormat(format);
}

void SermonBuilder::onUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(m_underlineAction->isChecked());
    m_editor->mergeCurrentCharFormat(format);
}

void SermonBuilder::onFontChanged(const QFont &font)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList {font.family()});
    m_editor->mergeCurrentCharFormat(format);
}

void SermonBuilder::onFontSizeChanged(double size)
{
    QTextCharFormat format;
    format.setFontPointSize(size);
    m_editor->mergeCurrentCharFormat(format);
}

void SermonBuilder::onBullets()
{
    // The list is made through a copy of the editor's cursor, turning the current paragraph or
    // selection into a disc list; it does not toggle an existing list off.
    m_editor->textCursor().createList(QTextListFormat::ListDisc);
}

void SermonBuilder::updateCharFormat(const QTextCharFormat &format)
{
    // Showing the format must not write it back: with live signals, moving the cursor
    // into a selection would merge the shown font into all of it and mark the sermon
    // changed.
    {
        const QSignalBlocker fontBlocker(m_fontCombo);
        m_fontCombo->setCurrentFont(format.font());
    }
    {
        const QSignalBlocker sizeBlocker(m_sizeSpin);
        // The size the text is shown at: text without a size of its own has the editor's
        // default font, not 12 pt.
        m_sizeSpin->setValue(
            SermonFiles::shownPointSize(format, m_editor->document()->defaultFont()));
    }
    // Only the weight onBold writes for bold ticks the button; any other weight shows it unticked.
    m_boldAction->setChecked(format.fontWeight() == 700);
    m_italicAction->setChecked(format.fontItalic());
    m_underlineAction->setChecked(format.fontUnderline());
}
