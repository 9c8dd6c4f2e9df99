#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDialog;
class QMenu;
class QAction;
class QPoint;
class QWidget;

// Every modal question, message, file dialog and popup menu of the program goes through
// here, so tests can answer them without a person at the screen. Outside tests these are
// the plain Qt dialogs with the given texts. Message and question boxes show their text as
// plain text, since it often holds outside words; only the About box is rich text.
namespace Dialogs {

QMessageBox::StandardButton
question(QWidget *parent, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
void critical(QWidget *parent, const QString &title, const QString &text);
void about(QWidget *parent, const QString &title, const QString &text);
// Runs a modal dialog and returns its result code.
int execDialog(QDialog *dialog);
// Returns a null string when cancelled.
QString getText(QWidget *parent, const QString &title, const QString &label,
                const QString &text = QString());
// A text of several lines, opened with text; a null string when cancelled.
QString getMultiLineText(QWidget *parent, const QString &title, const QString &label,
                         const QString &text = QString());
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter);
// A folder that exists; a null string when cancelled.
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);
// A question answered by one of the buttons, named in order (the last one also answers
// Escape); the index of the button chosen, -1 when closed. Scripted answers name the button.
int choose(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons);
// Pops the menu up and returns the chosen action (triggered already), or null.
QAction *execMenu(QMenu *menu, const QPoint &globalPos);

// ---- test seam ----
struct Record
{
    QString kind; // "question", "information", "getText", "menu", ...
    QString title; // title or caption; for menus, empty
    QString text; // text or label; for menus, the entries as "Sub/Entry" joined by '\n'
    QString value = {}; // the text a text dialog opened with
};

// In scripted mode no dialog is ever shown: each call records itself and takes the next
// queued answer (a StandardButton for questions, a QString for texts, file names and menu
// entries written "Submenu/Entry"); with nothing queued it behaves as if cancelled.
void setScripted(bool scripted);
void queueAnswer(const QVariant &answer);
QList<Record> takeRecords();

} // namespace Dialogs
