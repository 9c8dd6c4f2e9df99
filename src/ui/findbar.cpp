/*
 * Runs a find bar under a QTextEdit page. Typing, the buttons and the shortcuts all end in
 * search(), which calls collectMatches() to cache the page's plain text and the sorted positions
 * of the words, nextMatch() to pick one, and showMatch() to select it in the page. markMatches()
 * then tints the matches as extra selections and updateStatus() sets the count and button states.
 * An edit to the page only marks the cached text stale; a zero-delay timer then runs refresh(),
 * which marks the matches again without moving the page's cursor. Closing drops the marks and the
 * cached text.
 */
#include "ui/findbar.h"

#include "style/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

// The findBar selector matches the object name set in the constructor, so these rules reach only
// this bar and its children.
const char kBarStyle[] =
    "QWidget#findBar { background-color: " THEME_PANEL "; border-top: 1px solid " THEME_EDGE
    "; } QLabel, QCheckBox { color: " THEME_TEXT_SOFT "; background: transparent; } "
    "QToolButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 3px 10px; } QToolButton:hover { "
    "background-color: " THEME_CONTROL_HOVER "; } "
    "QToolButton:disabled { color: " THEME_MUTED_PANEL "; } "
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid " THEME_INDICATOR
    "; border-radius: 3px; background-color: " THEME_RAISED "; } "
    "QCheckBox::indicator:checked { background-color: " THEME_ACCENT "; "
    "border-color: " THEME_ACCENT_BRIGHT "; }";
// updateStatus() switches the words box between this style and kNotFoundStyle.
const char kWordsStyle[] =
    "QLineEdit { background-color: " THEME_INPUT "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER_STRONG "; padding: 3px; }";
const char kNotFoundStyle[] =
    "QLineEdit { background-color: " THEME_NOT_FOUND_FILL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_NOT_FOUND_EDGE "; padding: 3px; }";
// Behind the page's own text colour (white) both stay readable.
const char kMatchColour[] = THEME_FIND_MATCH;
// The match the bar stands on gets a stronger fill than the other matches.
const char kCurrentMatchColour[] = THEME_FIND_CURRENT;

// Marks the bar made carry this, so the page's own marks (a failed bracket) are kept.
constexpr int kFindMarkProperty = QTextFormat::UserProperty + 0x46;

// Longest selection taken as the words when the bar opens.
constexpr int kLongestSelectionTaken = 100;

} // namespace

// The page must have a document before this is built, since its contentsChanged signal is
// connected here.
FindBar::FindBar(QTextEdit *target, QWidget *parent) : QWidget(parent), m_target(target)
{
    setObjectName(QStringLiteral("findBar"));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // One line under the page, however tall the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setStyleSheet(QLatin1String(kBarStyle));

    // Setup widgets
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    auto *label = new QLabel(tr("Find:"), this);
    m_words = new QLineEdit(this);
    m_words->setObjectName(QStringLiteral("findWords"));
    m_words->setClearButtonEnabled(true);
    m_words->setStyleSheet(QLatin1String(kWordsStyle));
    m_words->setMinimumWidth(220);
    label->setBuddy(m_words);
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    m_previous->setText(tr("Previous"));
    // The tooltip shows the platform's own key for Find Previous, as written on that system.
    m_previous->setToolTip(
        tr("Find Previous (%1)")
            .arg(QKeySequence(QKeySequence::FindPrevious).toString(QKeySequence::NativeText)));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("findNext"));
    m_next->setText(tr("Next"));
    m_next->setToolTip(
        tr("Find Next (%1)")
            .arg(QKeySequence(QKeySequence::FindNext).toString(QKeySequence::NativeText)));
    m_matchCase = new QCheckBox(tr("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    // Plain text, so a status line is never read as markup.
    m_status->setTextFormat(Qt::PlainText);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setText(QString(QChar(0x00D7)));
    close->setToolTip(tr("Close (Esc)"));
    close->setAutoRaise(true);

    layout->addWidget(label);
    // Stretch factor 1 lets the words box take up the free width.
    layout->addWidget(m_words, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_status);
    // Pushes the close button to the right edge.
    layout->addStretch(1);
    layout->addWidget(close);

    // A page that changes (a chapter shown again, a sermon typed in) is marked anew once the
    // change is over.
    m_refresh = new QTimer(this);
    // Single-shot with zero delay: a burst of changes in one pass of the event loop starts the
    // timer again and again, but leads to one refresh once control returns.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);

    // Setup connections
    connect(m_words, &QLineEdit::textEdited, this, [this] {
        // Typing on keeps the match where it began.
        search(m_target->textCursor().selectionStart(), false);
    });
    // Return finds the next match; Shift+Return, below, finds the previous one.
    connect(m_words, &QLineEdit::returnPressed, this, &FindBar::findNext);
    for (const QKeySequence &back :
         {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(back, m_words);
        // WidgetShortcut makes Shift+Return count only while the words box has focus.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &FindBar::findPrevious);
    }
    // Escape closes the bar from any child of the bar.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::closeBar);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &FindBar::closeBar);
    // Toggling the case starts again from the selection start, so the current match stays when it
    // still matches.
    connect(m_matchCase, &QCheckBox::toggled, this,
            [this] { search(m_target->textCursor().selectionStart(), false); });
    connect(m_target->document(), &QTextDocument::contentsChanged, this, [this] {
        // Only marks the text stale here; the text is read again by collectMatches() when
        // refresh() runs.
        m_textStale = true;
        m_refresh->start();
    });
    connect(m_refresh, &QTimer::timeout, this, &FindBar::refresh);

    // The bar stays hidden until openBar() or a find shortcut shows it.
    hide();
}

// QKeySequence::keyBindings can give several sequences for one standard key; each gets its own
// shortcut. They work while focus is anywhere inside page, even when the bar is hidden.
void FindBar::addShortcutsTo(QWidget *page)
{
    const struct
    {
        QKeySequence::StandardKey key;
        void (FindBar::*slot)();
    } keys[] = {
        {QKeySequence::Find, &FindBar::openBar},
        {QKeySequence::FindNext, &FindBar::findNext},
        {QKeySequence::FindPrevious, &FindBar::findPrevious},
    };
    for (const auto &key : keys) {
        for (const QKeySequence &sequence : QKeySequence::keyBindings(key.key)) {
            auto *shortcut = new QShortcut(sequence, page);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, key.slot);
        }
    }
}

void FindBar::openBar()
{
    const QString selected = m_target->textCursor().selectedText();
    // A selection is taken as the words only when it is one paragraph of 1 to 100 characters. In
    // QTextCursor::selectedText a paragraph break shows as QChar::ParagraphSeparator.
    const bool takeSelection = !selected.isEmpty() && selected.size() <= kLongestSelectionTaken
        && !selected.contains(QChar::ParagraphSeparator);
    // Read before showOnItsPage() makes the bar visible.
    const bool wasHidden = isHidden();
    showOnItsPage();
    // setWords() runs its own search, since setText() does not emit textEdited.
    if (takeSelection && selected != m_words->text())
        setWords(selected.trimmed());
    else if (wasHidden && !m_words->text().isEmpty())
        search(m_target->textCursor().selectionStart(), false);
    // Selecting all the words lets the next keystroke replace them.
    m_words->setFocus(Qt::ShortcutFocusReason);
    m_words->selectAll();
}

void FindBar::showOnItsPage()
{
    // A bar on an inner tab behind another (the manuscript behind the prep sheet) brings its
    // tab to the front.
    for (QWidget *child = this; child && !child->isWindow(); child = child->parentWidget()) {
        QWidget *stack = child->parentWidget();
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(child) >= 0 && tabs->currentWidget() != child)
            tabs->setCurrentWidget(child);
    }
    show();
}

void FindBar::closeBar()
{
    // A hidden bar returns here, so closed() is not emitted twice.
    if (isHidden())
        return;
    clearMarks();
    hide();
    // Focus goes back to the page, which then takes typing again.
    m_target->setFocus(Qt::OtherFocusReason);
    emit closed();
}

void FindBar::findNext()
{
    // The find shortcuts live on the page, so they can fire while the bar is hidden.
    if (isHidden())
        showOnItsPage();
    if (m_words->text().isEmpty()) {
        openBar();
        return;
    }
    const QTextCursor cursor = m_target->textCursor();
    // Starting one past the selection start skips the match already selected. With matches at {3,
    // 10, 20} and 10..12 selected, the search starts at 11 and lands on 20. With no selection it
    // starts at the cursor, so a match right at the cursor is found.
    search(cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position(), false);
}

void FindBar::findPrevious()
{
    if (isHidden())
        showOnItsPage();
    if (m_words->text().isEmpty()) {
        openBar();
        return;
    }
    // Backward from the selection start finds the nearest match that begins before it.
    search(m_target->textCursor().selectionStart(), true);
}

QString FindBar::words() const
{
    return m_words->text();
}

void FindBar::setWords(const QString &words)
{
    m_words->setText(words);
    search(m_target->textCursor().selectionStart(), false);
}

void FindBar::setMatchCase(bool matchCase)
{
    m_matchCase->setChecked(matchCase);
}

bool FindBar::isNotFound() const
{
    // An empty words box never counts as not found.
    return !m_words->text().isEmpty() && m_matches.isEmpty();
}

QList<int> FindBar::matchPositions(const QString &text, const QString &words,
                                   Qt::CaseSensitivity sensitivity, int limit)
{
    QList<int> positions;
    if (words.isEmpty())
        return positions;
    // Each search starts after the end of the last hit, so hits never overlap: "aa" in "aaaa"
    // gives 0 and 2. Stopping at limit bounds the work on a long book.
    for (qsizetype at = text.indexOf(words, 0, sensitivity); at >= 0 && positions.size() < limit;
         at = text.indexOf(words, at + words.size(), sensitivity))
        positions.append(int(at));
    return positions;
}

int FindBar::nextMatch(const QList<int> &matches, int from, bool backward)
{
    if (matches.isEmpty())
        return -1;
    // lower_bound finds the first match at or after from, and the one before it is taken. With {3,
    // 10, 20} and from 10 the result is index 0 (position 3); from 3 it wraps to the last index.
    if (backward) {
        const auto it = std::lower_bound(matches.cbegin(), matches.cend(), from);
        return it == matches.cbegin() ? int(matches.size()) - 1
                                      : int(std::distance(matches.cbegin(), it)) - 1;
    }
    const auto it = std::lower_bound(matches.cbegin(), matches.cend(), from);
    // Forward takes the first match at or after from and wraps to 0 past the end. With {3, 10,
    // 20}, from 11 gives index 2 and from 21 gives 0.
    return it == matches.cend() ? 0 : int(std::distance(matches.cbegin(), it));
}

// current counts from 1, and 0 means no match is chosen. For example, (2, 5, false) gives "2 of
// 5", (0, 5, false) gives "5 matches", and a capped 0 gives "N+ matches" with N the count.
QString FindBar::statusText(int current, int count, bool capped, bool hasWords)
{
    if (!hasWords)
        return QString();
    if (count == 0)
        return tr("Not found");
    const QString total = capped ? tr("%1+").arg(count) : QString::number(count);
    if (current > 0)
        return tr("%1 of %2").arg(current).arg(total);
    return count == 1 && !capped ? tr("1 match") : tr("%1 matches").arg(total);
}

// The matches are always brought up to date before the index is chosen, so m_current indexes the
// current m_matches.
void FindBar::search(int from, bool backward)
{
    collectMatches();
    m_current = nextMatch(m_matches, from, backward);
    showMatch();
}

void FindBar::collectMatches()
{
    const bool matchCase = m_matchCase->isChecked();
    // Nothing has changed since the last count, so the cached matches stand.
    if (!m_textStale && m_matchedWords == m_words->text() && m_matchedCase == matchCase)
        return;
    if (m_textStale) {
        m_text = m_target->document()->toPlainText();
        // The folded copy belongs to the old text and is made again lazily below.
        m_foldedText.clear();
    }
    m_textStale = false;
    m_matchedWords = m_words->text();
    m_matchedCase = matchCase;
    // Comparing exactly with the text folded once is many times faster on a long book than
    // a search that folds each character at every key; folding keeps the positions.
    const QString foldedWords = m_matchedWords.toCaseFolded();
    // Folded only once per text, and only when a case-blind search needs it.
    if (!matchCase && m_foldedText.isEmpty())
        m_foldedText = m_text.toCaseFolded();
    // Folding can change length (ß folds to ss), and then folded positions would not line up with
    // the page. In that case the slower case-blind search runs on the original text.
    const bool folded = !matchCase && m_foldedText.size() == m_text.size()
        && foldedWords.size() == m_matchedWords.size();
    // Asking for one more than kMaxMatches tells a list that stopped at the cap apart from one
    // that is exactly full.
    m_matches = folded
        ? matchPositions(m_foldedText, foldedWords, Qt::CaseSensitive, kMaxMatches + 1)
        : matchPositions(m_text, m_matchedWords,
                         matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive, kMaxMatches + 1);
    m_capped = m_matches.size() > kMaxMatches;
    if (m_capped)
        m_matches.removeLast();
}

void FindBar::refresh()
{
    // There is nothing to mark while the bar is hidden or the words are empty.
    if (isHidden() || m_words->text().isEmpty())
        return;
    // The page's cursor stays where it is: a sermon is being typed in.
    collectMatches();
    const QTextCursor cursor = m_target->textCursor();
    const auto at = std::lower_bound(m_matches.cbegin(), m_matches.cend(), cursor.selectionStart());
    // The match counts as current only if the page's selection covers it exactly, start and
    // length. Otherwise m_current is -1 and the status shows the total alone.
    const bool onMatch = at != m_matches.cend() && *at == cursor.selectionStart()
        && cursor.selectionEnd() - cursor.selectionStart() == m_words->text().size();
    m_current = onMatch ? int(std::distance(m_matches.cbegin(), at)) : -1;
    markMatches();
    updateStatus();
}

void FindBar::showMatch()
{
    if (m_current >= 0) {
        // The selection is built on a fresh cursor and set on the page. findNext() and
        // findPrevious() start from this selection next time.
        QTextCursor cursor(m_target->document());
        cursor.setPosition(m_matches.at(m_current));
        cursor.setPosition(m_matches.at(m_current) + int(m_words->text().size()),
                           QTextCursor::KeepAnchor);
        m_target->setTextCursor(cursor);
        m_target->ensureCursorVisible();
    }
    markMatches();
    updateStatus();
}

void FindBar::markMatches()
{
    QList<QTextEdit::ExtraSelection> selections;
    // Extra selections from anyone else are kept; only the ones tagged with kFindMarkProperty are
    // replaced.
    for (const QTextEdit::ExtraSelection &kept : m_target->extraSelections()) {
        if (!kept.format.hasProperty(kFindMarkProperty))
            selections.append(kept);
    }
    const int length = int(m_words->text().size());
    const int count = int(m_matches.size());
    // Marks at most kMaxMarks matches, in a window centred on the current one and slid back to fit
    // inside the list. When m_current is -1 the window starts at match 0.
    const int first = std::clamp(m_current - kMaxMarks / 2, 0, std::max(0, count - kMaxMarks));
    const int last = std::min(count, first + kMaxMarks);
    for (int i = first; i < last; ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_target->document());
        mark.cursor.setPosition(m_matches.at(i));
        mark.cursor.setPosition(m_matches.at(i) + length, QTextCursor::KeepAnchor);
        mark.format.setBackground(
            QColor(QLatin1String(i == m_current ? kCurrentMatchColour : kMatchColour)));
        // This tag is what lets the next call, and clearMarks(), find and remove only these marks.
        mark.format.setProperty(kFindMarkProperty, true);
        selections.append(mark);
    }
    m_target->setExtraSelections(selections);
}

void FindBar::clearMarks()
{
    // With no matches, markMatches() only removes the bar's own marks.
    m_matches.clear();
    m_current = -1;
    markMatches();
    // A long book's text is not kept twice while nobody is finding in it.
    m_text.clear();
    m_foldedText.clear();
    // Stale makes the next collectMatches() read the page again. Clearing the words makes it count
    // again even if the same words are typed.
    m_textStale = true;
    m_matchedWords.clear();
}

void FindBar::updateStatus()
{
    const bool notFound = isNotFound();
    // The not-found style is set only when there are words and no match.
    m_words->setStyleSheet(QLatin1String(notFound ? kNotFoundStyle : kWordsStyle));
    // Passing m_current + 1 turns -1 into 0, so the status gives the total without "of".
    m_status->setText(
        statusText(m_current + 1, int(m_matches.size()), m_capped, !m_words->text().isEmpty()));
    // Previous and Next are enabled only when there is a match to go to.
    m_previous->setEnabled(!m_matches.isEmpty());
    m_next->setEnabled(!m_matches.isEmpty());
}
