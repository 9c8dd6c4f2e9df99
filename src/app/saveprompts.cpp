/*
 * Holds the dialogs shown when work could be lost and answers the window's close and quit checks.
 * The constructor subscribes to the note manager's write failures and, when loading has already
 * reported a problem, queues that warning for the event loop. Sermon prompts go through
 * sermonMayClose, with a question built from closeQuestion or quitQuestion and sermonName.
 * notesAllowQuit tries the notes write again before it asks anything, and m_notesBox ties a run of
 * write failures to one open box.
 */
#include "app/saveprompts.h"

#include "data/notemanager.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

namespace {

// How long a write failure stays on the status line: 10 seconds.
constexpr int kWriteFailedMessageMs = 10000;

} // namespace

SavePrompts::SavePrompts(QMainWindow *window) : QObject(window), m_window(window)
{
    NoteManager *notes = NoteManager::instance();
    connect(notes, &NoteManager::writeFailed, this, &SavePrompts::onNotesWriteFailed);
    if (!notes->loadProblem().isEmpty())
        QTimer::singleShot(0, this, &SavePrompts::onNotesLoadProblem);
}

bool SavePrompts::sermonMayClose(SermonBuilder *builder, const QString &question)
{
    if (!builder->isModified())
        return true;
    const QMessageBox::StandardButton answer =
        Dialogs::question(m_window, tr("Unsaved Changes"), question,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Cancel, a closed dialog, or a Save whose saveSermon fails all give false. Because of the
    // short-circuit, saveSermon is called only when Save was chosen.
    return answer == QMessageBox::Discard || (answer == QMessageBox::Save && builder->saveSermon());
}

QString SavePrompts::sermonName(const QString &title, const QString &filePath)
{
    // simplified trims the title and collapses its whitespace, so "  Grace  " becomes "Grace", and
    // a title of spaces alone falls through to the file name.
    const QString shown = title.simplified();
    if (!shown.isEmpty())
        return shown;
    if (!filePath.isEmpty())
        return QFileInfo(filePath).fileName();
    return tr("Untitled sermon");
}

QString SavePrompts::sermonName(const SermonBuilder *builder)
{
    return sermonName(builder->title(), builder->currentFilePath());
}

QString SavePrompts::closeQuestion(const QString &sermonName)
{
    return tr("Do you want to save changes to '%1' before closing?").arg(sermonName);
}

QString SavePrompts::quitQuestion(const QString &sermonName)
{
    return tr("'%1' has unsaved changes. Save before quitting?").arg(sermonName);
}

bool SavePrompts::notesAllowQuit()
{
    NoteManager *notes = NoteManager::instance();
    // The disk may have room again by now.
    if (!notes->hasUnsavedChanges() || notes->persist())
        return true;
    // No is the default button, so pressing Enter keeps the program open.
    const QMessageBox::StandardButton answer =
        Dialogs::question(m_window, tr("Notes Not Saved"),
                          tr("%1\n\nYour latest notes are lost if you quit now. Quit anyway?")
                              .arg(notes->unsavedReason()),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void SavePrompts::onNotesWriteFailed(const QString &message)
{
    m_window->statusBar()->showMessage(message, kWriteFailedMessageMs);
    // The box of an earlier failure still open says it already.
    if (m_notesBox) {
        // Updating the text keeps one box for a run of failures. QPointer becomes null once the
        // box closes and deletes itself, so the next failure opens a new box.
        m_notesBox->setText(message);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Notes Not Saved"), message,
                                QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("notesNotSavedBox"));
    // Plain text shows a message with markup-like characters literally.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // WA_ShowWithoutActivating asks the window system not to give the box focus, and
    // WA_DeleteOnClose frees the box when it closes, which nulls m_notesBox.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    m_notesBox = box;

    // Focus is read before show(), because showing the box can move it.
    QWidget *typingIn = QApplication::focusWidget();
    box->show();
    // Where the system activates a new window anyway, the keys go back to the editor.
    if (typingIn && typingIn->window() != box) {
        typingIn->activateWindow();
        typingIn->setFocus(Qt::OtherFocusReason);
    }
}

void SavePrompts::onNotesLoadProblem()
{
    Dialogs::warning(m_window, tr("Notes Not Read"), NoteManager::instance()->loadProblem());
}
