#pragma once

#include "data/preferences.h"

#include <QString>

class QPagedPaintDevice;
class QTextDocument;

// The pulpit layout of a sermon on paper, shared by printing and the PDF export: the
// manuscript in a larger size with more room between lines, the sermon's title and passage
// at the head of each page and the page number at its foot. Works on a copy; the manuscript
// itself is never changed.
namespace SermonPrint {

// What each page names at its head.
struct Heading
{
    QString title;
    QString passage;
};

// The foot of a page: "Page 2 of 5".
QString pageNumberText(int page, int pageCount);

// Gives a copy of the manuscript the pulpit's sizes and spacing: text in the document's own
// default size is printed at options.textSize, every other size grows or shrinks with it
// (a heading stays as much larger than the text as on screen), and every paragraph gets the
// chosen line spacing.
void applyPulpitFormats(QTextDocument *copy, const Preferences::Pulpit &options);

// Lays out a copy of the manuscript (nothing outside the document is loaded, its title on
// top) and paints it on the device page by page with heading and page numbers. The device's
// page size is kept; its margins become the chosen ones. Returns the number of pages
// painted, 0 when the device could not be painted on.
int print(const QTextDocument *manuscript, const Heading &heading,
          const Preferences::Pulpit &options, QPagedPaintDevice *device);

} // namespace SermonPrint
