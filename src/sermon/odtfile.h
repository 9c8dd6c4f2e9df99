#pragma once

#include "sermon/sermonfiles.h"

class QTextDocument;

// A text document saved as a whole OpenDocument file that other word processors open: the
// sermon builder's manuscripts and the notes export.
namespace OdtFile {

// Writes the document (its headings as headings, its tables and lists whole) with the
// metadata, replacing path only once the new file is complete. False with the reason for the
// user otherwise; the file at path is then unchanged.
bool write(QTextDocument *document, const SermonFiles::Metadata &metadata, const QString &path,
           QString *reason);

} // namespace OdtFile
