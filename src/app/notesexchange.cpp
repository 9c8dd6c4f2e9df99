/*
 * Turns the notes store into files for the user and back. Export takes the entries NotesExport
 * builds from the notes, for one book or for all, asks for a path, and writes either an
 * OpenDocument text or Markdown. Import asks for a file and hands it to the note manager's merge.
 * Both report success on the main window's status line through tell and failures in dialogs, and
 * both stop without a word when the file dialog is cancelled.
 */
#include "app/notesexchange.h"

#include "data/atomicfile.h"
#include "data/biblemanager.h"
#include "data/notemanager.h"
#include "sermon/notesexport.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>

namespace {

// Every text here shares the translation context "NotesExchange"; n picks the plural form of a %n
// text, and -1 means there is none.
QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("NotesExchange", text, nullptr, n);
}

// Only a QMainWindow has a status line, so with a null parent or another kind of top-level window
// nothing is shown; the message stays for 10 seconds.
void tell(QWidget *parent, const QString &message)
{
    if (auto *window = qobject_cast<QMainWindow *>(parent ? parent->window() : nullptr))
        window->statusBar()->showMessage(message, 10000);
}

QString documentsFolder()
{
    // writableLocation gives an empty string when it cannot find the folder, and the home folder
    // is used then.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

namespace NotesExchange {

QStringList booksWithNotes(const NoteManager &notes)
{
    QStringList books;
    // The entries are built with a null translation because only their book names are read. A book
    // is added only when it differs from the one before, which lists each book once as long as the
    // entries come grouped by book.
    for (const NotesExport::Entry &entry : NotesExport::entries(notes.notes(), nullptr)) {
        if (books.isEmpty() || books.last() != entry.book)
            books << entry.book;
    }
    return books;
}

void exportNotes(QWidget *parent, NoteManager &notes, const QString &book,
                 const QString &translation)
{
    // An empty book means every book; the translation supplies the verse texts written next to
    // each note.
    const QList<NotesExport::Entry> entries = NotesExport::entries(
        notes.notes(), BibleManager::instance()->getTranslation(translation), book);
    if (entries.isEmpty()) {
        Dialogs::information(parent, tr("Export Notes"),
                             tr("There are no notes or highlights to export yet."));
        return;
    }
    const QString suggested = book.isEmpty() ? tr("My notes") : tr("My notes - %1").arg(book);
    QString path = Dialogs::getSaveFileName(parent, tr("Export Notes"),
                                            QDir(documentsFolder()).filePath(suggested + ".md"),
                                            tr("Markdown (*.md);;OpenDocument Text (*.odt)"));
    if (path.isEmpty())
        return;
    // The ending is read before .md is added, so a name without one takes the Markdown branch:
    // "notes" is written as "notes.md" in Markdown, while "notes.ODT" goes to writeOdt.
    const QString ending = QFileInfo(path).suffix().toLower();
    if (ending.isEmpty())
        path += QStringLiteral(".md");

    QString reason;
    const bool written = ending == QLatin1String("odt")
        ? NotesExport::writeOdt(entries, path, &reason)
        : writeFileAtomically(path, NotesExport::markdown(entries).toUtf8(), &reason);
    if (!written) {
        Dialogs::warning(parent, tr("Export Notes"),
                         tr("The notes could not be exported: %1").arg(reason));
        return;
    }
    // The entry count fills %n and picks the plural form; %1 is the path with the platform's
    // separators.
    tell(parent,
         tr("%n note(s) and highlight(s) exported to %1", int(entries.size()))
             .arg(QDir::toNativeSeparators(path)));
}

void importNotes(QWidget *parent, NoteManager &notes)
{
    const QString path =
        Dialogs::getOpenFileName(parent, tr("Import Notes"), QDir::homePath(),
                                 tr("Verantis notes (user_notes*.xml *.xml);;All files (*)"));
    if (path.isEmpty())
        return;
    // Comparing canonical paths finds the notes file in use even when it is reached through a link
    // or another spelling of its path; merging that file with itself would add nothing.
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(notes.filePath()).canonicalFilePath()) {
        Dialogs::information(parent, tr("Import Notes"),
                             tr("This is the notes file in use; its notes are already here."));
        return;
    }
    QString reason;
    // On failure the note manager fills reason, which is shown as it is.
    if (!notes.importNotes(path, &reason)) {
        Dialogs::warning(parent, tr("Import Notes"), reason);
        return;
    }
    tell(parent, tr("The notes of %1 were merged with yours.").arg(QDir::toNativeSeparators(path)));
}

} // namespace NotesExchange
