#pragma once

#include "sermon/sermonfiles.h"

#include <optional>

class QTextDocument;

// A text document saved as a whole OpenDocument file that other word processors open: the
// sermon builder's manuscripts and the notes export.
namespace OdtFile {

// Writes the document (its headings as headings, its tables and lists whole) with the
// metadata, replacing path only once the new file is complete. False with the reason for the
// user otherwise; the file at path is then unchanged.
bool write(QTextDocument *document, const SermonFiles::Metadata &metadata, const QString &path,
           QString *reason);

// Reads an OpenDocument text into the document: from our own record when the file holds one
// (with everything the builder saved), else from its content, styles and pictures, with the
// package's own metadata in record when it has some. False, with the document untouched, when
// the file is no readable archive or has no content.
bool read(const QString &path, QTextDocument *document,
          std::optional<SermonFiles::Metadata> *record);

} // namespace OdtFile
