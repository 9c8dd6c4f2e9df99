#pragma once

#include "data/notemanager.h"

#include <QList>
#include <QMap>
#include <QString>

struct BibleTranslation;
class QTextDocument;

// The user's notes and highlights written out for reading elsewhere: Markdown, or an
// OpenDocument text grouped by book and chapter with each verse's text.
namespace NotesExport {

struct Entry
{
    int bookNumber = 0;
    QString book;
    int chapter = 0;
    int verse = 0; // 0: the chapter note
    QString verseText;
    QString note;
    QString colourName; // empty when the verse is not highlighted
};

// The entries that hold a note or a highlight, in Bible order (a chapter's note before its
// verses), only those of book when one is given; verse texts from translation when given.
QList<Entry> entries(const QMap<QString, UserNote> &notes, const BibleTranslation *translation,
                     const QString &book = QString());

// The name of one of the highlight colours ("Gold"); the colour itself for any other.
QString colourName(const QString &colour);

QString markdown(const QList<Entry> &entries);
// Headings per book and chapter, a paragraph per verse.
void fillDocument(QTextDocument *document, const QList<Entry> &entries);
// False with the reason for the user when the file could not be written.
bool writeOdt(const QList<Entry> &entries, const QString &path, QString *reason);

} // namespace NotesExport
