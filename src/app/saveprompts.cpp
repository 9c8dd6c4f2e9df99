#include "app/notesprompts.h"

#include "data/notemanager.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kWriteFailedMessageMs = 10000;

} // namespace

NotesPrompts::NotesPrompts(QMainWindow *window) : QObject(window), m_window(window)
{
    NoteManager *notes = NoteManager::instance();
    connect(notes, &NoteManager::writeFailed, this, &NotesPrompts::onWriteFailed);
    if (!notes->loadProblem().isEmpty())
        QTimer::singleShot(0, this, &NotesPrompts::onLoadProblem);
}

bool NotesPrompts::allowQuit()
{
    NoteManager *notes = NoteManager::instance();
    // The disk may have room again by now.
    if (!notes->hasUnsavedChanges() || notes->persist())
        return true;
    const QMessageBox::StandardButton answer = Dialogs::question(
        m_window, tr("Notes Not Saved"),
        tr("%1\n\nYour latest notes are lost if you quit now. Quit anyway?")
            .arg(notes->unsavedReason()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void NotesPrompts::onWriteFailed(const QString &message)
{
    m_window->statusBar()->showMessage(message, kWriteFailedMessageMs);
    Dialogs::warning(m_window, tr("Notes Not Saved"), message);
}

void NotesPrompts::onLoadProblem()
{
    Dialogs::warning(m_window, tr("Notes Not Read"), NoteManager::instance()->loadProblem());
}
