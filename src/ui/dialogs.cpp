/*
 * Sends every modal box, input dialog, file dialog and popup menu through one switch held in a
 * single Script. When scripting is off, each call shows the matching Qt dialog, and message boxes
 * are built by showBox() with plain-text content. When it is on, nothing is shown: scripted()
 * appends a Record, and nextAnswer() takes the front of the answer queue. A test calls
 * setScripted(true) first, then queueAnswer() once per dialog it expects in call order, and reads
 * what was asked with takeRecords(). Answers are used up in order, whatever dialog asks for them.
 */
#include "ui/dialogs.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QQueue>

namespace Dialogs {

namespace {

// The whole scripting state, shared by every function in this file.
struct Script
{
    // Only setScripted() changes this flag.
    bool scripted = false;
    // First in, first out; each call that reads an answer takes exactly one.
    QQueue<QVariant> answers;
    // Grows with every scripted call until takeRecords() empties it.
    QList<Record> records;
};

// A function-local static, so it is built on first use and outlives any test that uses it.
Script &script()
{
    static Script s;
    return s;
}

// Records the call; true when the call is answered from the script.
bool scripted(const QString &kind, const QString &title, const QString &text,
              const QString &value = QString())
{
    // When scripting is off nothing is recorded, and the caller goes on to show a real dialog.
    Script &s = script();
    if (!s.scripted)
        return false;
    s.records.append({kind, title, text, value});
    return true;
}

// With nothing queued this returns an invalid QVariant. Its toString() is a null string and its
// toStringList() is empty, so text and file dialogs read as cancelled.
QVariant nextAnswer()
{
    Script &s = script();
    return s.answers.isEmpty() ? QVariant() : s.answers.dequeue();
}

// Walks the menu depth first and lists leaf actions as paths such as "File/Export/PDF". Separators
// and the submenu entries themselves are skipped. The strings in out and the actions stay in the
// same order, so an index found in one names the matching item in the other.
void collectEntries(QMenu *menu, const QString &prefix, QStringList &out,
                    QList<QAction *> *actions = nullptr)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString path = prefix + action->text();
        if (action->menu()) {
            collectEntries(action->menu(), path + '/', out, actions);
            continue;
        }
        out << path;
        if (actions)
            actions->append(action);
    }
}

// The texts of these boxes carry file names, versions, queries and error texts from outside;
// shown as plain text, markup in them stays visible characters and loads nothing. The
// buttons and the default button are chosen as QMessageBox's own static functions do.
QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // Steps through the single-bit StandardButton flags by doubling the mask, and adds a button
    // for each bit set in buttons. With Yes|No the box gets Yes and then No, in flag order.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint standard = uint(buttons) & mask;
        if (!standard)
            continue;
        QPushButton *button = box.addButton(QMessageBox::StandardButton(standard));
        // Once a default button has been chosen, later buttons are only added.
        if (box.defaultButton())
            continue;
        // With no default asked for, the first button whose role is AcceptRole becomes the
        // default; for Ok alone that is Ok. Otherwise the button whose flag equals defaultButton
        // is chosen.
        if (defaultButton == QMessageBox::NoButton
                ? box.buttonRole(button) == QMessageBox::AcceptRole
                : standard == uint(defaultButton))
            box.setDefaultButton(button);
    }
    // A result of -1 is answered as Cancel; any other result is read from the button that was
    // clicked.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

} // namespace

// A scripted answer is an int cast to StandardButton and is not checked against buttons. With
// nothing queued the answer is Cancel.
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    if (scripted(QStringLiteral("question"), title, text)) {
        const QVariant answer = nextAnswer();
        return answer.isValid() ? QMessageBox::StandardButton(answer.toInt()) : QMessageBox::Cancel;
    }
    return showBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

// Shows only Ok, with NoButton as the default, so showBox() makes Ok the default through its
// accept role.
void information(QWidget *parent, const QString &title, const QString &text)
{
    if (!scripted(QStringLiteral("information"), title, text))
        showBox(parent, QMessageBox::Information, title, text, QMessageBox::Ok,
                QMessageBox::NoButton);
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
    if (!scripted(QStringLiteral("warning"), title, text))
        showBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void critical(QWidget *parent, const QString &title, const QString &text)
{
    if (!scripted(QStringLiteral("critical"), title, text))
        showBox(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// QMessageBox::about shows its text as rich text, unlike the boxes built by showBox().
void about(QWidget *parent, const QString &title, const QString &text)
{
    if (!scripted(QStringLiteral("about"), title, text))
        QMessageBox::about(parent, title, text);
}

// A scripted run records the dialog's window title and returns Rejected without taking a queued
// answer.
int execDialog(QDialog *dialog)
{
    if (scripted(QStringLiteral("dialog"), dialog->windowTitle(), QString()))
        return QDialog::Rejected;
    return dialog->exec();
}

// The opening text is recorded as the value. When the dialog is cancelled, ok stays false and a
// null string comes back instead of whatever was typed.
QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text)
{
    if (scripted(QStringLiteral("getText"), title, label, text))
        return nextAnswer().toString();
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? answer : QString();
}

QString getMultiLineText(QWidget *parent, const QString &title, const QString &label,
                         const QString &text)
{
    if (scripted(QStringLiteral("getMultiLineText"), title, label, text))
        return nextAnswer().toString();
    bool ok = false;
    const QString answer = QInputDialog::getMultiLineText(parent, title, label, text, &ok);
    return ok ? answer : QString();
}

// The caption and the starting folder are recorded as the title and the text; the filter is not
// recorded.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    if (scripted(QStringLiteral("getSaveFileName"), caption, dir))
        return nextAnswer().toString();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    if (scripted(QStringLiteral("getOpenFileName"), caption, dir))
        return nextAnswer().toString();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter)
{
    if (scripted(QStringLiteral("getOpenFileNames"), caption, dir))
        return nextAnswer().toStringList();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (scripted(QStringLiteral("getExistingDirectory"), caption, dir))
        return nextAnswer().toString();
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// The button labels are recorded as the value, one per line. A scripted answer must equal a label
// exactly: answering "Keep" with buttons {"Save", "Keep"} gives 1, and an unknown label or no
// answer gives -1.
int choose(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons)
{
    if (scripted(QStringLiteral("choose"), title, text, buttons.join('\n')))
        return buttons.indexOf(nextAnswer().toString());
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> added;
    for (const QString &label : buttons)
        added << box.addButton(label, QMessageBox::ActionRole);
    if (!added.isEmpty())
        box.setEscapeButton(added.last());
    box.exec();
    // Closing the box leaves clickedButton() null, which is in no list, so the result is -1. A
    // click on button k gives k because the buttons were added in label order.
    return added.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
}

// Outside scripting, QMenu::exec shows the menu and returns the chosen action, or null.
QAction *execMenu(QMenu *menu, const QPoint &globalPos)
{
    if (!script().scripted)
        return menu->exec(globalPos);

    QStringList entries;
    QList<QAction *> actions;
    collectEntries(menu, QString(), entries, &actions);
    // Called only to record the menu; the entries go in as the text and the title stays empty.
    scripted(QStringLiteral("menu"), QString(), entries.join('\n'));
    const int index = entries.indexOf(nextAnswer().toString());
    if (index < 0)
        return nullptr;
    QAction *chosen = actions.at(index);
    // Triggering runs every slot connected to the action, as a real click would. An answer that
    // names no entry triggers nothing.
    chosen->trigger();
    return chosen;
}

// Both the queue and the records are cleared whichever way the switch goes, so answers or records
// left from one test never reach the next.
void setScripted(bool on)
{
    Script &s = script();
    s.scripted = on;
    s.answers.clear();
    s.records.clear();
}

void queueAnswer(const QVariant &answer)
{
    script().answers.enqueue(answer);
}

// Swapping hands over every record so far and leaves the list empty for the next check.
QList<Record> takeRecords()
{
    QList<Record> records;
    records.swap(script().records);
    return records;
}

} // namespace Dialogs
