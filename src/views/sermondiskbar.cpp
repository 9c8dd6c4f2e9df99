/*
 * Shows one message at a time in a bar: word-wrapped plain text, a row of buttons made afresh for
 * each message, and a close button that can be hidden. Each showMessage styles the frame as a
 * warning or as information, swaps out the previous buttons and shows the bar. A click on any
 * button hides the bar and emits triggered with that button's id. The close button hides it and
 * emits dismissed instead. The bar starts hidden until the first message.
 */
#include "views/sermondiskbar.h"

#include "style/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Adjacent string literals joined with the palette macros into one style sheet; the selector names
// the frame's object name, so the colours land on the inner frame and not on the outer margin.
const char kWarningStyle[] =
    "QFrame#sermonDiskBarFrame { background-color: " THEME_WARNING_FILL
    "; border: none; border-left: 4px solid " THEME_WARNING "; border-radius: 4px; } "
    "QLabel { color: " THEME_WARNING_TEXT "; font-size: 13px; background: transparent; }";
const char kInformationStyle[] =
    "QFrame#sermonDiskBarFrame { background-color: " THEME_RAISED
    "; border: none; border-left: 4px solid " THEME_ACCENT "; border-radius: 4px; } "
    "QLabel { color: " THEME_TEXT_BRIGHT "; font-size: 13px; background: transparent; }";
const char kButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; border-radius: 4px; padding: 4px 14px; "
    "font-size: 13px; } "
    "QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; } "
    "QPushButton:default { border-color: " THEME_ACCENT "; }";
const char kCloseStyle[] =
    "QPushButton { border: none; color: " THEME_MUTED_PANEL "; font-size: 16px; "
    "background: transparent; padding: 0 6px; } "
    "QPushButton:hover { color: " THEME_TEXT_BRIGHT "; background-color: " THEME_CLOSE_HOVER "; }";

} // namespace

SermonDiskBar::SermonDiskBar(QWidget *parent) : QWidget(parent)
{
    // The space around the bar goes away with it.
    auto *outer = new QHBoxLayout(this);
    // No bottom margin, so the bar sits flush against whatever follows it.
    outer->setContentsMargins(10, 8, 10, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("sermonDiskBarFrame"));
    outer->addWidget(m_frame);

    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);

    m_text = new QLabel(m_frame);
    m_text->setObjectName(QStringLiteral("sermonDiskBarText"));
    // File names come from outside.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);

    // Emptied and refilled by every showMessage; it holds only the current message's buttons.
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(6);
    row->addLayout(m_buttons);

    m_close = new QPushButton(QStringLiteral("\u00d7"), m_frame);
    m_close->setObjectName(QStringLiteral("sermonDiskBarClose"));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setStyleSheet(QLatin1String(kCloseStyle));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QPushButton::clicked, this, [this] {
        hide();
        emit dismissed();
    });

    hide();
}

void SermonDiskBar::showMessage(const QString &text, const QList<Button> &buttons, Tone tone,
                                bool closable)
{
    m_frame->setStyleSheet(
        QLatin1String(tone == Tone::Warning ? kWarningStyle : kInformationStyle));
    m_text->setText(text);
    // takeAt(0) returns null once the layout is empty, which ends the loop; each layout item is
    // deleted at once, its widget only later.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Later: this may run from that button's own click.
            old->hide();
            // Cleared so a lookup by id finds only the new button while the old one still awaits
            // deletion.
            old->setObjectName(QString());
            old->deleteLater();
        }
        delete item;
    }
    for (const Button &button : buttons) {
        auto *push = new QPushButton(button.text, m_frame);
        push->setObjectName(button.id);
        push->setStyleSheet(QLatin1String(kButtonStyle));
        push->setCursor(Qt::PointingHandCursor);
        m_buttons->addWidget(push, 0, Qt::AlignVCenter);
        // Copied, as the caller's list is gone by the time the button is clicked.
        const QString id = button.id;
        connect(push, &QPushButton::clicked, this, [this, id] {
            // Hidden before emitting: a handler that shows a new message leaves the bar visible,
            // which the reverse order would undo.
            hide();
            emit triggered(id);
        });
    }
    // When not closable, only the message's own buttons take the bar away.
    m_close->setVisible(closable);
    show();
}

QString SermonDiskBar::text() const
{
    return m_text->text();
}
