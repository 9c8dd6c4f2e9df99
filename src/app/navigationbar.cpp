/*
 * Builds the reader's navigation toolbar: back and forward actions, a go-to box with a line for
 * errors, and a Chapter Notes action placed at the far end. It emits a signal for each of these,
 * and the reader code answers through setHistoryState, setReaderActionsEnabled and showProblem.
 * The error line is cleared whenever the reader moves or the user edits the box, so an old "not
 * found" message never stays next to new text.
 */
#include "app/navigationbar.h"

#include "style/palette.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>

namespace {

const char kBarStyle[] =
    "QToolBar { background-color: " THEME_PANEL "; border: none; spacing: 6px; "
    "padding: 3px; } QToolButton { color: " THEME_TEXT_SOFT "; padding: 3px 6px; } "
    "QToolButton:hover { background-color: " THEME_SELECTED "; } "
    "QToolButton:disabled { color: " THEME_DISABLED "; }";
const char kBoxStyle[] =
    "QLineEdit { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER
    "; padding: 4px; } QLineEdit:focus { border: 1px solid " THEME_ACCENT "; }";
const char kProblemStyle[] = "color: " THEME_ERROR "; padding-left: 6px;";

} // namespace

NavigationBar::NavigationBar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setWindowTitle(tr("Navigation"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setStyleSheet(QString::fromLatin1(kBarStyle));

    // Setup history buttons
    m_back = addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    m_back->setObjectName(QStringLiteral("backAction"));
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_back->setToolTip(tr("Back to the chapter read before (Alt+Left)"));
    m_forward = addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    m_forward->setObjectName(QStringLiteral("forwardAction"));
    m_forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_forward->setToolTip(tr("Forward again (Alt+Right)"));
    // Both history buttons start disabled until a reader reports where it can go.
    setHistoryState(false, false);

    // Setup go-to box
    m_goToBox = new QLineEdit(this);
    m_goToBox->setObjectName(QStringLiteral("goToBox"));
    m_goToBox->setPlaceholderText(tr("Go to, e.g. Rom 8:28 (Ctrl+L)"));
    m_goToBox->setClearButtonEnabled(true);
    m_goToBox->setFixedWidth(240);
    m_goToBox->setStyleSheet(QString::fromLatin1(kBoxStyle));
    addWidget(m_goToBox);
    // A shortcut, not an action: the bar would show an action as a button of its own.
    auto *focusBox = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    // A window shortcut fires Ctrl+L from anywhere in this window, not only when the bar has
    // focus.
    focusBox->setContext(Qt::WindowShortcut);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("goToProblem"));
    // Plain text, so a message that quotes the user's input is shown exactly as typed.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setStyleSheet(QString::fromLatin1(kProblemStyle));
    addWidget(m_problem);

    auto *spacer = new QWidget(this);
    // The expanding spacer pushes Chapter Notes to the right end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    m_notes = addAction(tr("Chapter Notes"));
    m_notes->setObjectName(QStringLiteral("chapterNotesAction"));
    m_notes->setToolTip(tr("Notes on the chapter shown"));

    // Setup connections
    connect(m_back, &QAction::triggered, this, &NavigationBar::backRequested);
    connect(m_forward, &QAction::triggered, this, &NavigationBar::forwardRequested);
    connect(m_notes, &QAction::triggered, this, &NavigationBar::chapterNotesRequested);
    connect(focusBox, &QShortcut::activated, this, &NavigationBar::focusGoToBox);
    connect(m_goToBox, &QLineEdit::returnPressed, this, &NavigationBar::onReturnPressed);
    // Any edit by the user clears the message, while text set by code does not count as an edit.
    connect(m_goToBox, &QLineEdit::textEdited, this, [this] { showProblem(QString()); });
}

void NavigationBar::setHistoryState(bool canGoBack, bool canGoForward)
{
    // The reader moved (or another came to the front): an old "No such reference" is stale.
    if (m_problem)
        showProblem(QString());
    m_back->setEnabled(canGoBack);
    m_forward->setEnabled(canGoForward);
}

void NavigationBar::setReaderActionsEnabled(bool enabled)
{
    m_notes->setEnabled(enabled);
    // Disabling the reader actions also disables back and forward and clears the message.
    if (!enabled)
        setHistoryState(false, false);
}

void NavigationBar::showProblem(const QString &message)
{
    m_problem->setText(message);
}

QString NavigationBar::problem() const
{
    return m_problem->text();
}

void NavigationBar::focusGoToBox()
{
    m_goToBox->setFocus(Qt::ShortcutFocusReason);
    // Selecting the text means the user can type a new reference over the old one at once.
    m_goToBox->selectAll();
}

void NavigationBar::onReturnPressed()
{
    // Leading and trailing spaces are trimmed, so text made only of spaces sends nothing.
    const QString text = m_goToBox->text().trimmed();
    if (!text.isEmpty())
        emit goToRequested(text);
}
