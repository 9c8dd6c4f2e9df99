#include "sermon/odtfile.h"

#include "data/atomicfile.h"
#include "sermon/odfcontentfix.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonworkfolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace OdtFile {

namespace {

// The archive is put together here under a fixed name, so the tools never see the user's
// file name (a leading "-" or unzip's wildcards such as "[1]").
const char kWorkArchive[] = "document.odt";

QString tr(const char *text)
{
    return QCoreApplication::translate("OdtFile", text);
}

} // namespace

bool write(QTextDocument *document, const SermonFiles::Metadata &metadata, const QString &path,
           QString *reason)
{
    SermonWorkFolder work;
    if (!work.isValid()) {
        *reason = tr("no temporary folder could be made (%1)").arg(work.errorString());
        return false;
    }
    // Sizes as shown, so another word processor does not fall back to its own default.
    SermonFiles::setExplicitPointSizes(document);
    const OdfContentFix::Marks marks = OdfContentFix::markDocument(document);
    // The writer does not tell when a disk write fails, so it writes to memory and the bytes
    // go to disk by a checked write.
    QByteArray odf;
    QBuffer buffer(&odf);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(document) || odf.isEmpty()) {
        *reason = tr("the OpenDocument file could not be made");
        return false;
    }
    if (!work.writeFile(QLatin1String(kWorkArchive), odf, reason))
        return false;
    if (!SermonPackage::finish(work, QLatin1String(kWorkArchive), marks, metadata,
                               QDateTime::currentDateTimeUtc(), reason))
        return false;
    return replaceFileAtomically(work.filePath(QLatin1String(kWorkArchive)), path, reason);
}

} // namespace OdtFile
