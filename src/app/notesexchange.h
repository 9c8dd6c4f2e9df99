#pragma once

#include <QString>
#include <QStringList>

class NoteManager;
class QWidget;

// The File menu's way for notes out of the program and in from another machine.
namespace NotesExchange {

// The books that hold a note or a highlight, in Bible order.
QStringList booksWithNotes(const NoteManager &notes);

// Asks where, then writes the notes and highlights (of book only, when given) with the verse
// texts of translation: an OpenDocument text for a name ending in .odt, else Markdown (.md is
// added to a name without an ending). Says how it went in the window's status line, or why not.
void exportNotes(QWidget *parent, NoteManager &notes, const QString &book,
                 const QString &translation);

// Asks for another machine's notes file and merges it in the way a synced copy is merged:
// nothing on either side is lost.
void importNotes(QWidget *parent, NoteManager &notes);

} // namespace NotesExchange
