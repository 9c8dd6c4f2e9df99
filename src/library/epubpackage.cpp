/*
 * Turns the bytes an EPUB is made of (container, package file, navigation document or NCX) and
 * unzip's listing into archive paths, entries and metadata, and builds the unzip arguments that
 * read members and splits what they write back into members. resolveHref is the gate every href
 * from the book passes through: each parser calls it with the archive path of the file holding the
 * href, and drops whatever it refuses. Members indexes the listing by exact and case-folded name.
 * splitOutput, outputAddsUp and memberBytes rely on the listing's sizes in archive order, the
 * order memberArguments makes unzip write members in. cleanText trims any text taken from the
 * book.
 */
#include "library/epubpackage.h"

#include "data/xmlbytes.h"
#include "library/htmlentities.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

namespace EpubPackage {

namespace {

// Caps on what a book's files can make these parsers keep: distinct creators, manifest items and
// spine refs (each counted on its own), and a contents label's length after cleaning.
constexpr int kMaxAuthors = 5;
constexpr int kMaxManifestItems = 50000;
constexpr int kMaxLabelLength = 300;

// Any C0 control or DEL counts, tab and newline included, so an href or path holding one is
// refused by resolveHref.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// "OEBPS/text/c1.xhtml" gives "OEBPS/text"; a top-level name gives a null string, and resolveHref
// then uses the decoded href alone.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// True when text starts with a URL scheme ("http:", "file:", "C:"): letters, digits, '+', '-'
// or '.' up to a ':' that comes before any '/'.
bool hasScheme(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A ':' at index 0 is no scheme; "../a:b" returns false at its first character already,
        // since a scheme must start with a letter.
        if (c == QLatin1Char(':'))
            return i > 0;
        const bool schemeChar = c.isLetter()
            || (i > 0
                && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                    || c == QLatin1Char('.')));
        if (!schemeChar)
            return false;
    }
    return false;
}

QString percentDecoded(const QString &text)
{
    // Escapes decode as UTF-8 bytes, so "%20" becomes a space.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Folds "." and ".." out of a path below the archive's root; null when ".." climbs above it.
QString normalised(const QString &path)
{
    QStringList segments;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Empty segments from "a//b" or leading and trailing slashes drop out with ".": "a//b/./c"
        // folds to "a/b/c".
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // "a/../../b" meets its second ".." with nothing left to remove and gives a null
            // string.
            if (segments.isEmpty())
                return QString();
            segments.removeLast();
            continue;
        }
        segments << part;
    }
    // A path that folds to nothing, such as "a/..", gives an empty result, which resolveHref also
    // refuses.
    return segments.join(QLatin1Char('/'));
}

bool containsWord(QStringView list, QLatin1String word)
{
    // Only spaces separate words, so "toc landmarks" holds "toc" but a tab-separated list does
    // not.
    const QList<QStringView> words = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QStringView w : words) {
        if (w == word)
            return true;
    }
    return false;
}

// The value of the attribute with this local name, whatever its namespace prefix.
QString attributeByLocalName(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    // The first attribute with that local name wins, so the nav's "epub:type" is found by "type".
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == name)
            return attribute.value().toString();
    }
    return QString();
}

// A contents entry's target; one within the contents document itself names that document.
Target entryTarget(const QString &contentsPath, const QString &href)
{
    // With the nav at "OEBPS/nav.xhtml", href "#ch1" resolves to a valid empty path with fragment
    // "ch1", and the path becomes "OEBPS/nav.xhtml".
    Target target = resolveHref(contentsPath, href);
    if (target.valid && target.path.isEmpty())
        target.path = contentsPath;
    return target;
}

bool isDocumentType(const ManifestItem &item)
{
    // An XHTML or HTML type counts at once; any other non-empty type but application/xml is
    // refused; otherwise the extension decides: type "" and path "text/c1.HTM" counts,
    // "image/svg+xml" does not.
    const QString type = item.mediaType.trimmed().toLower();
    if (type == QLatin1String("application/xhtml+xml") || type == QLatin1String("text/html"))
        return true;
    if (!type.isEmpty() && type != QLatin1String("application/xml"))
        return false;
    const QString lower = item.path.toLower();
    return lower.endsWith(QLatin1String(".xhtml")) || lower.endsWith(QLatin1String(".html"))
        || lower.endsWith(QLatin1String(".htm"));
}

} // namespace

Target resolveHref(const QString &basePath, const QString &href)
{
    Target target;
    const QString text = href.trimmed();
    // Checked before anything is cut off, so a scheme or control character anywhere in the href
    // refuses it all.
    if (hasControlCharacter(text) || hasScheme(text))
        return target;
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    QString pathPart = hash >= 0 ? text.left(hash) : text;
    // A '#' with nothing after it, as in "a.xhtml#", leaves the fragment null.
    if (hash >= 0 && hash + 1 < text.size())
        target.fragment = percentDecoded(text.mid(hash + 1));
    const qsizetype query = pathPart.indexOf(QLatin1Char('?'));
    // A query is dropped: archive members have no query part.
    if (query >= 0)
        pathPart.truncate(query);
    // Checked both before decoding and after (for "%2F" and "%5C"), since a leading slash would
    // name a path outside the archive's root.
    if (pathPart.startsWith(QLatin1Char('/')) || pathPart.startsWith(QLatin1Char('\\')))
        return target;
    // Decoded before the dots are folded, so "%2e%2e/" climbs no higher than "../" would.
    QString decoded = percentDecoded(pathPart);
    decoded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (hasControlCharacter(decoded) || decoded.startsWith(QLatin1Char('/')))
        return target;
    // "#note" alone is valid with an empty path, meaning the file that holds the href.
    if (decoded.isEmpty()) {
        target.valid = true;
        return target;
    }
    // Base "OEBPS/text/c1.xhtml" and href "../img/a%20b.png#x": fragment "x", decoded "../img/a
    // b.png", joined "OEBPS/text/../img/a b.png", folded to "OEBPS/img/a b.png".
    const QString folder = folderOf(basePath);
    const QString path =
        normalised(folder.isEmpty() ? decoded : folder + QLatin1Char('/') + decoded);
    // The base comes from the book too: a member named with control characters leads nowhere.
    if (path.isEmpty() || hasControlCharacter(path))
        return target;
    target.path = path;
    target.valid = true;
    return target;
}

QString rootfilePath(const QByteArray &containerXml)
{
    // A parse error ends the loop (atEnd turns true); rootfiles read before it still count.
    QXmlStreamReader xml(repairedUtf8Xml(containerXml));
    QString first;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("rootfile"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // full-path is relative to the archive's root, hence the empty base.
        const Target target =
            resolveHref(QString(), attributes.value(QLatin1String("full-path")).toString());
        if (!target.valid || target.path.isEmpty())
            continue;
        const QStringView type = attributes.value(QLatin1String("media-type"));
        if (type.trimmed().compare(QLatin1String("application/oebps-package+xml"),
                                   Qt::CaseInsensitive)
            == 0)
            return target.path;
        // A rootfile of any other type is only kept as the fallback when it is the first valid
        // one; one of the package type returns at once.
        if (first.isNull())
            first = target.path;
    }
    return first;
}

Package parsePackage(const QByteArray &opf, const QString &opfPath)
{
    Package package;
    QXmlStreamReader xml(repairedUtf8Xml(opf));
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    struct SpineRef
    {
        QString idref;
        bool linear;
    };
    QList<SpineRef> spineRefs;
    QString tocId;
    bool sawPackage = false;
    // Counts open metadata elements, so title and creator are only taken inside one; names are
    // matched by local name, so "dc:title" matches.
    int metadataLevel = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Closed before the start-element check, since an end element never reaches the branches
        // below.
        if (xml.isEndElement() && xml.name() == QLatin1String("metadata") && metadataLevel > 0)
            --metadataLevel;
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("package")) {
            sawPackage = true;
        } else if (name == QLatin1String("metadata")) {
            ++metadataLevel;
        } else if (metadataLevel > 0 && name == QLatin1String("title")) {
            const QString title = cleanText(
                HtmlEntities::plain(xml.readElementText(QXmlStreamReader::IncludeChildElements)));
            // The first title that cleans to non-empty text wins.
            if (package.title.isEmpty())
                package.title = title;
        } else if (metadataLevel > 0 && name == QLatin1String("creator")) {
            const QString author = cleanText(
                HtmlEntities::plain(xml.readElementText(QXmlStreamReader::IncludeChildElements)));
            // Exact duplicates are left out and at most kMaxAuthors are kept; later creators are
            // read and dropped.
            if (!author.isEmpty() && package.authors.size() < kMaxAuthors
                && !package.authors.contains(author))
                package.authors << author;
        } else if (name == QLatin1String("item")) {
            // Items past the cap are skipped but parsing goes on, so the spine and metadata after
            // them still count.
            if (package.manifest.size() >= kMaxManifestItems)
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            const Target target =
                resolveHref(opfPath, attributes.value(QLatin1String("href")).toString());
            // An item whose href is refused is dropped entirely, so spine refs to its id find
            // nothing.
            if (!target.valid || target.path.isEmpty())
                continue;
            ManifestItem item;
            item.id = attributes.value(QLatin1String("id")).toString();
            item.path = target.path;
            item.mediaType = attributes.value(QLatin1String("media-type")).trimmed().toString();
            item.properties = attributes.value(QLatin1String("properties"))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            package.manifest << item;
        } else if (name == QLatin1String("spine")) {
            tocId = xml.attributes().value(QLatin1String("toc")).toString();
        } else if (name == QLatin1String("itemref")) {
            if (spineRefs.size() >= kMaxManifestItems)
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // A ref is linear unless its linear attribute is "no" in any case; a missing attribute
            // counts as linear.
            spineRefs << SpineRef {attributes.value(QLatin1String("idref")).toString(),
                                   attributes.value(QLatin1String("linear"))
                                           .trimmed()
                                           .compare(QLatin1String("no"), Qt::CaseInsensitive)
                                       != 0};
        }
    }
    package.valid = sawPackage && !xml.hasError();

    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < package.manifest.size(); ++i) {
        const ManifestItem &item = package.manifest.at(i);
        // The first item with an id wins; items without an id never enter, so an empty tocId finds
        // nothing here.
        if (!item.id.isEmpty() && !byId.contains(item.id))
            byId.insert(item.id, i);
        if (package.navPath.isEmpty() && item.properties.contains(QLatin1String("nav")))
            package.navPath = item.path;
    }
    // With no usable toc attribute the first item of the NCX media type is taken instead.
    if (byId.contains(tocId))
        package.ncxPath = package.manifest.at(byId.value(tocId)).path;
    if (package.ncxPath.isEmpty()) {
        for (const ManifestItem &item : std::as_const(package.manifest)) {
            if (item.mediaType.compare(QLatin1String("application/x-dtbncx+xml"),
                                       Qt::CaseInsensitive)
                == 0) {
                package.ncxPath = item.path;
                break;
            }
        }
    }

    QSet<QString> seen;
    // Two passes keep spine order within each: refs a, n (linear="no"), b give the spine a, b, n.
    for (const bool linear : {true, false}) {
        for (const SpineRef &ref : std::as_const(spineRefs)) {
            if (ref.linear != linear || !byId.contains(ref.idref))
                continue;
            const ManifestItem &item = package.manifest.at(byId.value(ref.idref));
            // Non-documents are left out, and a path named twice keeps only its first place.
            if (!isDocumentType(item) || seen.contains(item.path))
                continue;
            seen.insert(item.path);
            package.spine << item.path;
        }
    }
    return package;
}

QList<ContentsEntry> parseNav(const QByteArray &xhtml, const QString &navPath)
{
    QXmlStreamReader xml(repairedUtf8Xml(xhtml));
    HtmlEntities entities;
    xml.setEntityResolver(&entities);

    QList<ContentsEntry> firstNav; // the first nav of any kind, in case none is marked "toc"
    QList<ContentsEntry> tocNav;
    QList<ContentsEntry> *reading = nullptr; // the list of the nav being read
    // Set when the first unmarked nav closes; later unmarked navs are then ignored, while a toc
    // nav is still looked for.
    bool firstNavDone = false;
    bool tocFound = false;
    int level = 0; // element nesting in the whole document
    int navLevel = -1; // level of the nav being read
    int listDepth = 0; // ol elements open inside it
    int labelLevel = -1; // level of the a or span whose text is being read
    ContentsEntry entry;
    bool done = false;
    while (!xml.atEnd() && !done) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++level;
            const QStringView name = xml.name();
            // A nav nested inside the one being read starts nothing new.
            if (!reading && name == QLatin1String("nav")) {
                const bool toc =
                    containsWord(attributeByLocalName(xml.attributes(), QLatin1String("type")),
                                 QLatin1String("toc"));
                if (toc) {
                    reading = &tocNav;
                    tocFound = true;
                } else if (!firstNavDone) {
                    reading = &firstNav;
                }
                if (reading) {
                    navLevel = level;
                    listDepth = 0;
                }
            } else if (reading && name == QLatin1String("ol")) {
                ++listDepth;
            } else if (reading && labelLevel < 0
                       && (name == QLatin1String("a") || name == QLatin1String("span"))) {
                labelLevel = level;
                entry = ContentsEntry();
                // Items of the top ol get depth 0; an ol inside one of its li gives depth 1.
                entry.depth = std::max(0, listDepth - 1);
                if (name == QLatin1String("a")) {
                    const QString href = xml.attributes().value(QLatin1String("href")).toString();
                    if (!href.isEmpty())
                        entry.target = entryTarget(navPath, href);
                }
            }
        } else if (xml.isCharacters() && labelLevel >= 0) {
            // Text stops being added once past four times the cap; cleanText then cuts it to
            // kMaxLabelLength.
            if (entry.label.size() < kMaxLabelLength * 4)
                entry.label += xml.text();
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            // labelLevel is only set while a nav is read, so reading is non-null here; labels that
            // clean to nothing are dropped.
            if (labelLevel == level) {
                labelLevel = -1;
                entry.label = cleanText(HtmlEntities::plain(entry.label), kMaxLabelLength);
                if (!entry.label.isEmpty() && reading->size() < kMaxContentsEntries)
                    reading->append(entry);
            } else if (reading && name == QLatin1String("ol") && listDepth > 0) {
                --listDepth;
            } else if (reading && level == navLevel) {
                if (reading == &tocNav)
                    done = true;
                else
                    firstNavDone = true;
                reading = nullptr;
                navLevel = -1;
            }
            // Lowered after the checks so they compare with the closing element's own level.
            --level;
        }
    }
    // A nav marked toc wins even when it held no entries.
    return tocFound ? tocNav : firstNav;
}

QList<ContentsEntry> parseNcx(const QByteArray &ncx, const QString &ncxPath)
{
    QList<ContentsEntry> entries;
    QXmlStreamReader xml(repairedUtf8Xml(ncx));
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    int otherListLevel = 0; // pageList and navList elements open: not the contents
    int pointDepth = 0; // navPoint elements open
    bool awaitingTarget = false;
    // The loop stops at the cap, and at a parse error, as atEnd turns true.
    while (!xml.atEnd() && entries.size() < kMaxContentsEntries) {
        xml.readNext();
        const QStringView name = xml.name();
        const bool otherList =
            name == QLatin1String("pageList") || name == QLatin1String("navList");
        if (xml.isEndElement()) {
            if (otherList && otherListLevel > 0)
                --otherListLevel;
            else if (name == QLatin1String("navPoint") && pointDepth > 0)
                --pointDepth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // Everything inside pageList or navList, nested navPoints too, is skipped by counting
        // those elements.
        if (otherList) {
            ++otherListLevel;
        } else if (otherListLevel > 0) {
            continue;
        } else if (name == QLatin1String("navPoint")) {
            ++pointDepth;
            awaitingTarget = false;
        } else if (name == QLatin1String("navLabel")) {
            // The label's text is only read when the first child element of navLabel is text;
            // otherwise the navPoint gets no entry.
            if (!xml.readNextStartElement() || xml.name() != QLatin1String("text"))
                continue;
            const QString label =
                cleanText(HtmlEntities::plain(xml.readElementText()), kMaxLabelLength);
            if (xml.hasError())
                break;
            ContentsEntry entry;
            entry.label = label;
            // A top-level navPoint has pointDepth 1 and so depth 0.
            entry.depth = std::max(0, pointDepth - 1);
            entries << entry;
            awaitingTarget = true;
        } else if (awaitingTarget && name == QLatin1String("content")) {
            entries.last().target =
                entryTarget(ncxPath, xml.attributes().value(QLatin1String("src")).toString());
            awaitingTarget = false;
        }
    }
    return entries;
}

QList<ListingEntry> parseListing(const QByteArray &listing)
{
    // "-rw-r--r--  3.0 unx     3220 tx     1234 defN 20231214.100000 OEBPS/a b.xhtml": eight
    // fields, then the name after a single space, spaces and all.
    static const QRegularExpression line(
        QStringLiteral("^\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+ (.+)$"));
    QList<ListingEntry> entries;
    const QList<QByteArray> lines = listing.split('\n');
    for (QByteArray text : lines) {
        // Lines ending in CRLF lose the CR so it cannot become part of a name.
        if (text.endsWith('\r'))
            text.chop(1);
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        // Header and totals lines do not match the pattern; names ending in '/' are folders.
        if (!match.hasMatch() || match.capturedView(2).endsWith(QLatin1Char('/')))
            continue;
        bool ok = false;
        // Digits too many for qint64 fail the conversion and give size -1.
        const qint64 size = match.capturedView(1).toLongLong(&ok);
        entries << ListingEntry {match.captured(2), ok ? size : -1};
    }
    return entries;
}

Members::Members(const QList<ListingEntry> &entries) : m_entries(entries)
{
    for (const ListingEntry &entry : entries) {
        const QString &name = entry.name;
        // A name listed twice stays one key in both maps and does not make its folded key
        // ambiguous.
        m_exact.insert(name, name);
        const QString folded = name.toLower();
        const auto it = m_folded.constFind(folded);
        // The first name for a folded key is kept; a different name with the same fold empties the
        // value: "Text/A.xhtml" and "text/a.xhtml" leave "text/a.xhtml" ambiguous.
        if (it == m_folded.constEnd())
            m_folded.insert(folded, name);
        else if (*it != name)
            m_folded.insert(folded, QString());
    }
}

// With every size -1, size() gives -1 and outputAddsUp is false for these members, so they are
// read one at a time.
Members::Members(const QStringList &names)
    : Members([&names] {
          QList<ListingEntry> entries;
          for (const QString &name : names)
              entries << ListingEntry {name, -1};
          return entries;
      }())
{ }

QString Members::find(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    const auto exact = m_exact.constFind(path);
    if (exact != m_exact.constEnd())
        return *exact;
    // find("text/A.XHTML") with only "Text/a.xhtml" listed gives "Text/a.xhtml"; an ambiguous or
    // absent key gives a null string.
    const QString folded = m_folded.value(path.toLower());
    return folded.isEmpty() ? QString() : folded;
}

QStringList Members::names() const
{
    QStringList names;
    names.reserve(m_entries.size());
    // In archive order, a name listed twice appearing twice.
    for (const ListingEntry &entry : m_entries)
        names << entry.name;
    return names;
}

qint64 Members::size(const QString &name) const
{
    qint64 total = 0;
    bool found = false;
    for (const ListingEntry &entry : m_entries) {
        if (entry.name != name)
            continue;
        // One copy of unknown size makes the whole total unknown.
        if (entry.size < 0)
            return -1;
        total += entry.size;
        found = true;
    }
    return found ? total : -1;
}

QHash<QString, QByteArray> splitOutput(const QByteArray &output, const QStringList &names,
                                       const Members &members)
{
    const QSet<QString> wanted(names.cbegin(), names.cend());
    QHash<QString, QByteArray> parts;
    qsizetype at = 0;
    // Walks the listing in archive order, the order unzip writes members in: wanted a (100 bytes)
    // and b (50) listed as b, a, in 150 bytes of output, give b the first 50 and a the next 100.
    for (const ListingEntry &entry : members.entries()) {
        if (!wanted.contains(entry.name))
            continue;
        // An unknown size or output too short for this member makes the whole split fail.
        if (entry.size < 0 || entry.size > output.size() - at)
            return {};
        // Appended, so a name listed twice gets both copies joined.
        parts[entry.name] += output.mid(at, entry.size);
        at += entry.size;
    }
    // Leftover bytes also mean the output does not match the listing.
    if (at != output.size())
        return {};
    return parts;
}

QString memberPattern(const QString &name)
{
    static const QString special = QStringLiteral("*?[]\\");
    QString pattern;
    pattern.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Escaped, a leading '-' is read as part of a name rather than as an option.
        if (special.contains(c) || (i == 0 && c == QLatin1Char('-')))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

bool outputAddsUp(qint64 bytes, const QStringList &names, const Members &members)
{
    const QSet<QString> wanted(names.cbegin(), names.cend());
    qint64 total = 0;
    // The same sum splitOutput walks, from the byte count alone, so a caller can decide before
    // joining any pieces; wanted names not in the listing add nothing.
    for (const ListingEntry &entry : members.entries()) {
        if (!wanted.contains(entry.name))
            continue;
        if (entry.size < 0)
            return false;
        total += entry.size;
    }
    return total == bytes;
}

QHash<QString, QByteArray> memberBytes(const QList<MemberOutput> &outputs, const Members &members)
{
    QHash<QString, QByteArray> bytes;
    for (const MemberOutput &output : outputs) {
        QByteArray joined;
        // A single piece is used as it came; several are joined once into a buffer of their total
        // size.
        if (output.pieces.size() == 1) {
            joined = output.pieces.first();
        } else {
            qsizetype size = 0;
            for (const QByteArray &piece : output.pieces)
                size += piece.size();
            joined.reserve(size);
            for (const QByteArray &piece : output.pieces)
                joined += piece;
        }
        // One name takes the whole output with no size check; for several, a failed split inserts
        // nothing for them, and a later output for the same name replaces an earlier one.
        if (output.names.size() == 1)
            bytes.insert(output.names.first(), joined);
        else
            bytes.insert(splitOutput(joined, output.names, members));
    }
    return bytes;
}

QStringList listingArguments(const QString &archive)
{
    // The member list in the layout parseListing's pattern expects, its time field included.
    return {QStringLiteral("-Z"), QStringLiteral("-l"), QStringLiteral("-T"), archive};
}

QStringList memberArguments(const QString &archive, const QStringList &members)
{
    // -p writes the members to standard output; each name goes in as an escaped pattern so it
    // matches only itself.
    QStringList arguments = {QStringLiteral("-p"), archive};
    for (const QString &member : members)
        arguments << memberPattern(member);
    return arguments;
}

QStringList memberArguments(const QString &archive, const QString &member)
{
    return memberArguments(archive, QStringList {member});
}

QString cleanText(const QString &text, int maxLength)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // Line breaks and tabs are Other_Control and turn into spaces; other control and format
        // characters are dropped.
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            // Line breaks and tabs still part words.
            if (c.isSpace())
                kept += QLatin1Char(' ');
            continue;
        }
        kept += c;
    }
    kept = kept.simplified();
    // With maxLength 200, a 250-character text keeps 199, is trimmed and gets the ellipsis, 200
    // characters at most; maxLength 1 or less never cuts.
    if (maxLength > 1 && kept.size() > maxLength) {
        kept.truncate(maxLength - 1);
        // Never a lone half of a surrogate pair at the cut.
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
        kept = kept.trimmed() + QChar(0x2026);
    }
    return kept;
}

} // namespace EpubPackage
