#pragma once

#include "sermon/odfcontentfix.h"
#include "sermon/sermonfiles.h"

class SermonWorkFolder;

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

// The OpenDocument package around a saved sermon: Qt's writer gives the text, and this part
// adds what makes the file whole for other word processors: a manifest that lists every
// member, and meta.xml with the sermon's title, subject, passage, date and prep sheet (which
// LibreOffice keeps when it saves the file again, unlike our own record).
namespace SermonPackage {

inline constexpr char kMediaType[] = "application/vnd.oasis.opendocument.text";
inline constexpr char kMimetypeMember[] = "mimetype";
inline constexpr char kManifestMember[] = "META-INF/manifest.xml";
inline constexpr char kMetaMember[] = "meta.xml";

// Names of the meta:user-defined fields, the keys of our own record.
inline constexpr char kPassageField[] = "passage";
inline constexpr char kDateField[] = "date";
inline constexpr char kPrepSheetField[] = "prepSheet";
inline constexpr char kPrepSheetFromReplyField[] = "prepSheetFromReply";

// "Verantis/<version>", the generator named in meta.xml.
QString generator();

// The media type the manifest gives a member: by name for the package's own parts, by
// suffix for pictures, "application/octet-stream" for anything else.
QString mediaTypeFor(const QString &member);

// META-INF/manifest.xml for a package holding these members: the package itself, then every
// member but the mimetype and the manifest themselves (which the format leaves out) and
// folder entries, each once.
QByteArray manifestXml(const QStringList &members);
// The members a manifest lists (full path -> media type), the package root as "/". False for
// anything that is not a well-formed manifest.
bool parseManifest(const QByteArray &xml, QMap<QString, QString> *entries);

// meta.xml: dc:title, dc:subject, dc:date (when the file was saved), meta:generator, and the
// user-defined fields for the passage, the sermon date (when valid) and the prep sheet (when
// the record holds one; its fields and reply keys as JSON text).
QByteArray metaXml(const SermonFiles::Metadata &metadata, const QDateTime &savedAt);
// Reads what metaXml writes from any meta.xml: title, subject, passage, sermon date and prep
// sheet; the manuscript ("html") stays empty. Unknown fields are skipped, a date that is not
// yyyy-MM-dd (optionally with a time) is left invalid, and a prep sheet that is not a JSON
// object is left out. False, with nothing taken, unless the bytes are a well-formed
// office:document-meta.
bool parseMetaXml(const QByteArray &xml, SermonFiles::Metadata *metadata);

// True when an archive begins as an OpenDocument package must for other programs to know
// it: the member "mimetype" first, stored uncompressed, holding the media type.
bool startsWithStoredMimetype(const QByteArray &head);
// The members of a zip archive (our own writer's, read in memory rather than by starting a
// tool), in archive order. False when the bytes hold no readable central directory.
bool zipMemberNames(const QByteArray &archive, QStringList *names);

// Turns the archive Qt's writer made (the file archiveName in the work folder) into the
// finished package: mends its content.xml with the marks of the written document (see
// OdfContentFix), adds meta.xml and our own record, and replaces the manifest with one
// that lists every member. The tools see only names inside the work folder. False with the
// reason for the user when a write or the zip tool fails or the result is no proper
// package; the archive is then of no use.
bool finish(const SermonWorkFolder &work, const QString &archiveName,
            const OdfContentFix::Marks &marks, const SermonFiles::Metadata &metadata,
            const QDateTime &savedAt, QString *reason);

} // namespace SermonPackage
