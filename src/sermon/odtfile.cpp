#include "sermon/odtfile.h"

#include "data/atomicfile.h"
#include "sermon/odfcontentfix.h"
#include "sermon/odfreader.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonworkfolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace OdtFile {

namespace {

// The archive is put together here under a fixed name, so the tools never see the user's
// file name (a leading "-" or unzip's wildcards such as "[1]").
const char kWorkArchive[] = "document.odt";

// The archive tools answer in milliseconds on a local file; the bound only matters when
// one hangs.
constexpr int kToolTimeoutMs = 10000;
// Far beyond any manuscript; stops a member that unpacks to gigabytes.
constexpr qint64 kMaxMemberBytes = 64 * 1024 * 1024;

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

bool read(const QString &path, QTextDocument *document,
          std::optional<SermonFiles::Metadata> *record)
{
    SermonWorkFolder work;
    if (!work.isValid())
        return false;
    const QString archive = work.filePath(QLatin1String(kWorkArchive));
    if (!QFile::copy(path, archive))
        return false;
    const auto member = [&](const QString &name, qint64 maxBytes) {
        const SermonFiles::ToolResult run =
            SermonFiles::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name},
                                 work.path(), kToolTimeoutMs, maxBytes);
        return run.finished && run.exitCode == 0 ? run.output : QByteArray();
    };

    SermonFiles::Metadata metadata;
    const QByteArray ours = member(QLatin1String(SermonFiles::kMetadataMember), kMaxMemberBytes);
    if (!ours.isEmpty() && SermonFiles::parseMetadata(ours, &metadata)) {
        document->setHtml(metadata.html);
        *record = metadata;
        return true;
    }

    // Without our record (LibreOffice drops it when it saves the file again) the sermon's
    // data comes from the package's own metadata, used only if the text below loads too.
    std::optional<SermonFiles::Metadata> fromMeta;
    if (SermonPackage::parseMetaXml(
            member(QLatin1String(SermonPackage::kMetaMember), kMaxMemberBytes), &metadata))
        fromMeta = metadata;

    // A file that is no archive, or has no content, must not wipe the open manuscript.
    const SermonFiles::ToolResult contentRun = SermonFiles::runTool(
        QStringLiteral("unzip"),
        {QStringLiteral("-p"), archive, QLatin1String(SermonFiles::kContentMember)}, work.path(),
        kToolTimeoutMs, kMaxMemberBytes);
    if (!contentRun.finished || contentRun.exitCode != 0)
        return false;
    if (fromMeta)
        *record = fromMeta;
    // Styles and pictures are read from the package as well; a missing one is left out.
    OdfReader::read(OdfReader::gatherPackage(contentRun.output, member), document);
    return true;
}

} // namespace OdtFile
