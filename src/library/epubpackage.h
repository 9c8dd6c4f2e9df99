#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// How an EPUB is put together, read without a window: the container names the package file,
// the package lists the book's files (manifest), their reading order (spine) and its title,
// and a navigation document (EPUB 3) or NCX (EPUB 2) holds the contents list. Every href in
// them is a URL relative to the file that holds it; here it becomes a path inside the archive,
// or nothing when it would lead out of the archive.
namespace EpubPackage {

// Where an href leads: an archive path (empty for the same file) and the fragment after '#'
// (null when there is none). Not valid for a URL with a scheme (http:, file:, data:, ...), an
// absolute path, or a path whose ".." would climb above the archive's root.
struct Target
{
    QString path;
    QString fragment;
    bool valid = false;
};

// Resolves href against the folder of the archive member basePath.
Target resolveHref(const QString &basePath, const QString &href);

// The package file named by META-INF/container.xml: the first rootfile of the package media
// type (or the first rootfile at all), as an archive path. Empty when none is named or the
// path leaves the archive.
QString rootfilePath(const QByteArray &containerXml);

struct ManifestItem
{
    QString id;
    QString path; // archive path
    QString mediaType;
    QStringList properties;
};

struct Package
{
    QString title;
    QStringList authors;
    QList<ManifestItem> manifest;
    // Archive paths of the spine's documents in reading order: the linear ones first, then
    // those marked linear="no" (notes, answers), each once.
    QStringList spine;
    QString navPath; // the EPUB 3 navigation document, empty when there is none
    QString ncxPath; // the EPUB 2 NCX, empty when there is none
    // False when the package file is not well-formed XML or holds no package.
    bool valid = false;
};

// Reads a package file found at the archive path opfPath.
Package parsePackage(const QByteArray &opf, const QString &opfPath);

struct ContentsEntry
{
    QString label;
    Target target; // resolved against the contents document
    int depth = 0; // 0 for the top level
};

// Entries, at most this many, are read from a contents list.
inline constexpr int kMaxContentsEntries = 5000;

// The contents list of an EPUB 3 navigation document: the <nav epub:type="toc"> (or the first
// <nav> when none is marked), its nested ol/li with a link or a heading (span) each. Stops
// quietly at malformed input and keeps what was read before.
QList<ContentsEntry> parseNav(const QByteArray &xhtml, const QString &navPath);
// The contents list of an EPUB 2 NCX: the nested navPoints of its navMap.
QList<ContentsEntry> parseNcx(const QByteArray &ncx, const QString &ncxPath);

struct ListingEntry
{
    QString name;
    qint64 size = -1; // unpacked bytes; -1 when not known
};

// The members of an archive as `unzip -Z -l -T` lists them, in archive order; folders and
// the listing's header and totals left out.
QList<ListingEntry> parseListing(const QByteArray &listing);

// An archive's members. Finds a member for an archive path: the exact name, else the only
// name that differs from it in case alone (books made on Windows often get the case of their
// links wrong); null when there is none.
class Members
{
public:
    Members() = default;
    explicit Members(const QList<ListingEntry> &entries);
    // Names alone, sizes not known.
    explicit Members(const QStringList &names);

    QString find(const QString &path) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    QStringList names() const;
    const QList<ListingEntry> &entries() const { return m_entries; }
    // The listed size of the member (of all members of that name together, in a damaged
    // archive that holds it twice); -1 when not known.
    qint64 size(const QString &name) const;

private:
    QList<ListingEntry> m_entries;
    QHash<QString, QString> m_exact;
    QHash<QString, QString> m_folded; // lower case -> name; empty value when ambiguous
};

// A member name as an unzip pattern that matches that name alone: its wildcard characters
// and a leading '-' escaped.
QString memberPattern(const QString &name);
QStringList listingArguments(const QString &archive);
// unzip's arguments to write these members to standard output, one after another in the
// order of the archive (whatever the order here).
QStringList memberArguments(const QString &archive, const QStringList &members);
QStringList memberArguments(const QString &archive, const QString &member);

// What one unzip call wrote for some members: their names and its output in the pieces it
// was read in (joining them as they come would copy tens of MB again and again).
struct MemberOutput
{
    QStringList names;
    QList<QByteArray> pieces;
};

// Whether an output of this many bytes for these members holds exactly their listed sizes,
// so that splitOutput() can tell them apart.
bool outputAddsUp(qint64 bytes, const QStringList &names, const Members &members);
// Each member's bytes from such outputs; an output for one member is all of it as it came.
QHash<QString, QByteArray> memberBytes(const QList<MemberOutput> &outputs, const Members &members);

// Splits what one unzip call wrote for these members into each member's bytes, by the sizes
// of the listing, in archive order. Empty when the output does not add up to those sizes (a
// damaged member, sizes not known): the caller then reads the members one at a time.
QHash<QString, QByteArray> splitOutput(const QByteArray &output, const QStringList &names,
                                       const Members &members);

// Metadata as shown: control and formatting characters gone, white space folded, long
// values cut off with an ellipsis.
QString cleanText(const QString &text, int maxLength = 200);

} // namespace EpubPackage
