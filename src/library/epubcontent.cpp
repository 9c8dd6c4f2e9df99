/*
 * Turns an EPUB's parts into one HTML page for Qt's rich text. readingPlan picks the chapters (in
 * spine order, else every HTML member) and the contents file, and chapterNumbers gives each
 * chapter path a 1-based number that anchors use. bookPage runs chapterHtml over every chapter; it
 * streams the XHTML, keeps only plain tags and attributes, rewrites ids and links into page-wide
 * anchors such as "c3-intro", renames images to "book-image:N" and collects style text. bookImages
 * and bookImage later map those names back to archive bytes and decode them under size and format
 * limits.
 */
#include "library/epubcontent.h"

#include "data/xmlbytes.h"
#include "library/htmlentities.h"
#include "policy/resourcepolicy.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace EpubContent {

namespace {

// Deeper elements keep their text but not their tags: Qt's rich text gains nothing from
// such nesting and a hostile book could make it very deep.
constexpr int kMaxNesting = 64;
// A chapter's collected style text stops growing once it reaches this size, and a chapter's styles
// are added to the book's only while the book's styles are below it.
constexpr qsizetype kMaxStyleBytes = 256 * 1024;
// An image over 10000 pixels on a side, or over 40 million pixels in all, is refused before
// decoding.
constexpr int kMaxImageSide = 10000;
constexpr qint64 kMaxImagePixels = 40 * 1000 * 1000;

// %1 is the missing chapter's path, HTML-escaped.
const char kMissingChapter[] = "<p><i>This part of the book is missing: %1</i></p>";

// Left out with everything inside them.
bool isDroppedElement(QStringView name)
{
    // Built once. chapterHtml lower-cases every element name before asking, so the set holds
    // lower-case names only.
    static const QSet<QString> dropped = {
        QStringLiteral("head"),     QStringLiteral("script"), QStringLiteral("noscript"),
        QStringLiteral("template"), QStringLiteral("iframe"), QStringLiteral("object"),
        QStringLiteral("embed"),    QStringLiteral("link"),   QStringLiteral("meta"),
        QStringLiteral("title"),    QStringLiteral("base"),   QStringLiteral("form"),
        QStringLiteral("input"),    QStringLiteral("button"), QStringLiteral("select"),
        QStringLiteral("textarea"), QStringLiteral("audio"),  QStringLiteral("video"),
        QStringLiteral("canvas"),   QStringLiteral("source"), QStringLiteral("track")};
    return dropped.contains(name.toString());
}

bool isVoidElement(QStringView name)
{
    // These are written self-closing and push an empty entry, so their end element writes no
    // closing tag.
    return name == QLatin1String("br") || name == QLatin1String("hr")
        || name == QLatin1String("wbr") || name == QLatin1String("col")
        || name == QLatin1String("area");
}

// Attributes that name something to load or run; never passed on.
bool isDroppedAttribute(QStringView name)
{
    static const QSet<QString> dropped = {
        QStringLiteral("src"),        QStringLiteral("srcset"),   QStringLiteral("background"),
        QStringLiteral("poster"),     QStringLiteral("data"),     QStringLiteral("action"),
        QStringLiteral("formaction"), QStringLiteral("cite"),     QStringLiteral("longdesc"),
        QStringLiteral("usemap"),     QStringLiteral("codebase"), QStringLiteral("href")};
    // Every name starting with "on" is dropped, which covers event handlers such as onclick.
    return name.startsWith(QLatin1String("on")) || dropped.contains(name.toString());
}

bool isPlainName(QStringView name)
{
    // A plain name has at most 32 ASCII letters, digits or hyphens and starts with a letter: "h1"
    // and "data-x" pass, while "1a" and a name with an accented letter fail.
    if (name.isEmpty() || name.size() > 32 || !name.at(0).isLetter())
        return false;
    for (const QChar c : name) {
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

bool isXhtmlNamespace(QStringView uri)
{
    // Having no namespace counts as XHTML, so chapters written without the default namespace keep
    // their tags.
    return uri.isEmpty() || uri == QLatin1String("http://www.w3.org/1999/xhtml");
}

QString attributeText(const QString &value)
{
    return HtmlEntities::html(value);
}

// A link of the page as an href: the anchor, percent-encoded after its '#'.
QString pageHref(const QString &anchor)
{
    // For example, the anchor "c2-a b" becomes "#c2-a%20b".
    return QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(anchor));
}

// Archive member of an image that src names from the chapter at chapterPath; null when it
// names nothing inside the archive.
QString imageMember(const QString &chapterPath, const QString &src,
                    const EpubPackage::Members &members)
{
    // A target that is not valid, or that has no path (a link within the chapter), names no image.
    const EpubPackage::Target target = EpubPackage::resolveHref(chapterPath, src);
    if (!target.valid || target.path.isEmpty())
        return QString();
    return members.find(target.path);
}

// The number of an image in the page, added when new; -1 past the cap.
int imageIndex(const QString &member, QStringList *images)
{
    // The same member always gets the same number, so an image shown in many places is decoded
    // once.
    const qsizetype known = images->indexOf(member);
    if (known >= 0)
        return int(known);
    // kMaxImages caps the distinct images in the book; past it, writeImage falls back to the alt
    // text.
    if (images->size() >= kMaxImages)
        return -1;
    images->append(member);
    return int(images->size() - 1);
}

// What is kept of a chapter that is not well-formed XML: its body as it comes, for Qt's
// lenient HTML reader, and under the resource policy like all the rest.
QString fallbackHtml(const QByteArray &bytes)
{
    // The text is cut from the end of the first <body ...> tag (or of </head> when there is none)
    // to the last </body>; a text with neither keeps everything.
    QString text = QString::fromUtf8(bytes);
    static const QRegularExpression bodyStart(QStringLiteral("<body\\b[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headEnd(QStringLiteral("</head\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch match = bodyStart.match(text);
    if (!match.hasMatch())
        match = headEnd.match(text);
    if (match.hasMatch())
        text.remove(0, match.capturedEnd());
    const qsizetype bodyEnd = text.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
    if (bodyEnd >= 0)
        text.truncate(bodyEnd);
    // Its images could not be told from the book's own here; they are left out.
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    text.remove(image);
    return text;
}

} // namespace

QString chapterAnchor(int chapter)
{
    // Chapter 3 gets "c3".
    return QLatin1Char('c') + QString::number(chapter);
}

QString anchorFor(int chapter, const QString &fragment)
{
    if (fragment.isEmpty())
        return chapterAnchor(chapter);
    // Chapter 3 with the fragment "intro" gives "c3-intro". The digits run up to the '-', so ids
    // from different chapters never share an anchor.
    return chapterAnchor(chapter) + QLatin1Char('-') + fragment;
}

QString chapterOfAnchor(const QString &anchor)
{
    // Returns the chapter part of an anchor: "c12-note" and "c12" both give "c12", while "c12x",
    // "cx" and "" give an empty string.
    if (anchor.size() < 2 || anchor.at(0) != QLatin1Char('c') || !anchor.at(1).isDigit())
        return QString();
    qsizetype end = 1;
    while (end < anchor.size() && anchor.at(end).isDigit())
        ++end;
    if (end < anchor.size() && anchor.at(end) != QLatin1Char('-'))
        return QString();
    return anchor.left(end);
}

ReadingPlan readingPlan(const EpubPackage::Package *package, const EpubPackage::Members &members)
{
    ReadingPlan plan;
    if (package && package->valid) {
        // Spine paths missing from the archive stay in the plan as missing chapters, so each keeps
        // its number and its notice. If no spine path is present at all, the spine is not used.
        bool anyPresent = false;
        for (const QString &path : package->spine) {
            const QString member = members.find(path);
            anyPresent = anyPresent || !member.isEmpty();
            plan.chapters << Chapter {member.isEmpty() ? path : member, QByteArray(),
                                      member.isEmpty()};
        }
        plan.fromSpine = anyPresent;
        if (!anyPresent)
            plan.chapters.clear();
    }
    // Without a usable spine, every member ending in .xhtml, .html or .htm becomes a chapter, in
    // the order members.names() gives them.
    if (!plan.fromSpine) {
        for (const QString &name : members.names()) {
            const QString lower = name.toLower();
            if (lower.endsWith(QLatin1String(".xhtml")) || lower.endsWith(QLatin1String(".html"))
                || lower.endsWith(QLatin1String(".htm")))
                plan.chapters << Chapter {name, QByteArray(), false};
        }
    }

    if (package) {
        // A nav document found in the archive comes first, then the package's NCX, and failing
        // both the first member ending in .ncx.
        plan.contentsPath = members.find(package->navPath);
        plan.contentsIsNav = !plan.contentsPath.isEmpty();
        if (plan.contentsPath.isEmpty())
            plan.contentsPath = members.find(package->ncxPath);
    }
    if (plan.contentsPath.isEmpty()) {
        for (const QString &name : members.names()) {
            if (name.endsWith(QLatin1String(".ncx"), Qt::CaseInsensitive)) {
                plan.contentsPath = name;
                break;
            }
        }
    }
    return plan;
}

QList<ContentsItem> contentsItems(const QList<EpubPackage::ContentsEntry> &entries,
                                  const QHash<QString, int> &chapters,
                                  const EpubPackage::Members &members)
{
    QList<ContentsItem> items;
    items.reserve(entries.size());
    // Each entry keeps its label and depth; an entry whose target reaches no chapter gets an empty
    // anchor.
    for (const EpubPackage::ContentsEntry &entry : entries)
        items << ContentsItem {entry.label, anchorForTarget(entry.target, chapters, members),
                               entry.depth};
    return items;
}

QHash<QString, int> chapterNumbers(const QList<Chapter> &chapters)
{
    QHash<QString, int> numbers;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // When the spine lists a path twice, the first occurrence keeps the number links resolve
        // to. Numbers start at 1, as in bookPage.
        if (!numbers.contains(chapters.at(i).path))
            numbers.insert(chapters.at(i).path, int(i + 1));
    }
    return numbers;
}

QString anchorForTarget(const EpubPackage::Target &target, const QHash<QString, int> &chapters,
                        const EpubPackage::Members &members, int fromChapter)
{
    if (!target.valid)
        return QString();
    int chapter = 0;
    // An empty path is a link within the chapter it appears in, which is fromChapter.
    if (target.path.isEmpty()) {
        chapter = fromChapter;
    } else {
        // QHash::value gives 0 for an unknown path, and 0 becomes no anchor below.
        chapter = chapters.value(members.find(target.path));
        // A chapter missing from the archive still has its place (and its notice).
        if (chapter == 0)
            chapter = chapters.value(target.path);
    }
    if (chapter <= 0)
        return QString();
    return anchorFor(chapter, target.fragment);
}

QString imageName(int index)
{
    // Index 0 becomes "book-image:0"; bookImages uses the same names as resource keys.
    return QStringLiteral("book-image:") + QString::number(index);
}

QString chapterHtml(const Chapter &chapter, int number, const QHash<QString, int> &chapters,
                    const EpubPackage::Members &members, QStringList *images, QString *styles)
{
    // Each chapter is wrapped in a div whose id is its anchor, so contents entries and links can
    // jump to "c<N>".
    const QString open = QStringLiteral("<div id=\"%1\">").arg(chapterAnchor(number));
    const QString close = QStringLiteral("</div>\n");
    if (chapter.missing)
        return open + QString::fromLatin1(kMissingChapter).arg(chapter.path.toHtmlEscaped())
            + close;

    // Damaged UTF-8 is repaired first, so one bad byte does not turn the whole chapter into an XML
    // error and send it to the fallback.
    QXmlStreamReader xml(repairedUtf8Xml(chapter.bytes));
    HtmlEntities entities;
    // Also asked directly below for entity references that the stream leaves unresolved.
    xml.setEntityResolver(&entities);

    QString out = open;
    QString chapterStyles;
    // Images are numbered into a copy. Only a chapter that parses stores its additions, so a
    // chapter that falls back leaves the book's list as it was.
    QStringList chapterImages = *images;
    bool sawBody = false;
    // level counts the open elements of the whole chapter. Each *Level variable holds the level at
    // which a skipped or special region began, or -1 outside one, and that region ends when the
    // same level closes.
    int level = 0;
    int bodyLevel = -1;
    int droppedLevel = -1; // an element left out with all inside it
    int styleLevel = -1; // a style element whose text is collected
    int svgLevel = -1; // an svg drawing: only its images are kept
    // Per open element inside the body: the tag written for it, empty when none was.
    std::vector<QString> written;
    int writtenDepth = 0;

    // An image is written only under a book-image:N name that leads into the archive, and width,
    // height, alt and align are the only attributes kept.
    auto writeImage = [&](const QString &src, const QXmlStreamAttributes &attributes) {
        const QString member = imageMember(chapter.path, src, members);
        const int index = member.isEmpty() ? -1 : imageIndex(member, &chapterImages);
        const QString alt = attributes.value(QLatin1String("alt")).toString();
        if (index < 0) {
            // Not from the book: nothing is asked for, the words stand in for it.
            if (!alt.trimmed().isEmpty())
                out += QLatin1Char('[') + attributeText(alt) + QLatin1Char(']');
            return;
        }
        out += QStringLiteral("<img src=\"") + imageName(index) + QLatin1Char('"');
        for (const char *kept : {"width", "height", "alt", "align"}) {
            const QStringView value = attributes.value(QLatin1String(kept));
            if (!value.isEmpty())
                out += QLatin1Char(' ') + QLatin1String(kept) + QStringLiteral("=\"")
                    + attributeText(value.toString()) + QLatin1Char('"');
        }
        out += QStringLiteral(" />");
    };

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++level;
            // Inside a dropped or style element, start tags only raise the level, so the matching
            // end can still be found.
            if (droppedLevel >= 0 || styleLevel >= 0)
                continue;
            const QString name = xml.name().toString().toLower();
            // Before the body, only the body itself and style elements matter. Text there is never
            // written, because characters are kept only while bodyLevel >= 0.
            if (bodyLevel < 0) {
                if (name == QLatin1String("body")) {
                    sawBody = true;
                    bodyLevel = level;
                    // The body's id becomes an anchor at the chapter's start, so a link to that id
                    // lands there.
                    const QString id = xml.attributes().value(QLatin1String("id")).toString();
                    if (!id.isEmpty())
                        out += QStringLiteral("<a name=\"%1\"></a>")
                                   .arg(attributeText(anchorFor(number, id)));
                } else if (name == QLatin1String("style")) {
                    styleLevel = level;
                }
                continue;
            }
            if (svgLevel >= 0) {
                // Only image elements are read in SVG. Any attribute whose local name is href
                // counts, so both xlink:href and a plain href work.
                if (name == QLatin1String("image")) {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    QString href;
                    for (const QXmlStreamAttribute &attribute : attributes) {
                        if (attribute.name() == QLatin1String("href"))
                            href = attribute.value().toString();
                    }
                    writeImage(href, attributes);
                }
                continue;
            }
            if (name == QLatin1String("style")) {
                styleLevel = level;
                continue;
            }
            if (name == QLatin1String("svg")) {
                svgLevel = level;
                continue;
            }
            if (isDroppedElement(name)) {
                droppedLevel = level;
                continue;
            }
            // MathML and other vocabularies, and a page's own frame inside it: their text,
            // not their tags.
            if (!isXhtmlNamespace(xml.namespaceUri()) || name == QLatin1String("html")
                || name == QLatin1String("body")) {
                // An empty entry is pushed, so the matching end pops it without writing a closing
                // tag.
                written.emplace_back();
                continue;
            }
            if (name == QLatin1String("img")) {
                writeImage(xml.attributes().value(QLatin1String("src")).toString(),
                           xml.attributes());
                written.emplace_back();
                continue;
            }
            // writtenDepth counts only tags actually written, so skipped wrappers do not use up
            // the nesting allowance.
            if (!isPlainName(name) || writtenDepth >= kMaxNesting) {
                written.emplace_back();
                continue;
            }
            out += QLatin1Char('<') + name;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                // Namespaced or prefixed attributes, such as xml:lang or epub:type, are left out.
                if (!attribute.namespaceUri().isEmpty() || !attribute.prefix().isEmpty())
                    continue;
                const QString key = attribute.name().toString().toLower();
                const QString value = attribute.value().toString();
                QString kept;
                // Ids, and the names of a elements, are turned into page-wide anchors: id "n1" in
                // chapter 4 becomes "c4-n1", the same form links are rewritten to.
                if (key == QLatin1String("id")
                    || (key == QLatin1String("name") && name == QLatin1String("a"))) {
                    kept = anchorFor(number, value);
                } else if (key == QLatin1String("href") && name == QLatin1String("a")) {
                    // A link is resolved against the chapter's path. With chapter 2 stored as
                    // "ch2.xhtml", "ch2.xhtml#n1" becomes href "#c2-n1"; a link that reaches no
                    // chapter loses its href, while the element and its text stay.
                    const QString anchor = anchorForTarget(
                        EpubPackage::resolveHref(chapter.path, value), chapters, members, number);
                    if (anchor.isEmpty())
                        continue;
                    out += QStringLiteral(" href=\"") + attributeText(pageHref(anchor))
                        + QLatin1Char('"');
                    continue;
                } else if (!isDroppedAttribute(key) && isPlainName(key)) {
                    kept = value;
                } else {
                    continue;
                }
                out += QLatin1Char(' ') + key + QStringLiteral("=\"") + attributeText(kept)
                    + QLatin1Char('"');
            }
            if (isVoidElement(name)) {
                out += QStringLiteral(" />");
                written.emplace_back();
            } else {
                out += QLatin1Char('>');
                written.push_back(name);
                ++writtenDepth;
            }
        } else if (xml.isEndElement()) {
            // ending is the level of the element now closing, taken before level goes down.
            const int ending = level--;
            if (droppedLevel >= 0) {
                if (ending == droppedLevel)
                    droppedLevel = -1;
                continue;
            }
            if (styleLevel >= 0) {
                if (ending == styleLevel) {
                    styleLevel = -1;
                    chapterStyles += QLatin1Char('\n');
                }
                continue;
            }
            if (svgLevel >= 0) {
                if (ending == svgLevel)
                    svgLevel = -1;
                continue;
            }
            if (bodyLevel < 0)
                continue;
            // The body's own end was never pushed, so it is handled before anything is popped.
            if (ending == bodyLevel) {
                bodyLevel = -1;
                continue;
            }
            if (written.empty())
                continue;
            // written mirrors the elements open inside the body, so tags close in the reverse
            // order of opening.
            const QString tag = written.back();
            written.pop_back();
            if (!tag.isEmpty()) {
                out += QStringLiteral("</") + tag + QLatin1Char('>');
                --writtenDepth;
            }
        } else if (xml.isCharacters()) {
            if (styleLevel >= 0) {
                // Text is added only while the chapter's styles are under the cap, so the last
                // piece can take them a little over it.
                if (chapterStyles.size() < kMaxStyleBytes)
                    chapterStyles += xml.text();
            } else if (bodyLevel >= 0 && droppedLevel < 0 && svgLevel < 0) {
                // The stream has already turned entities and escapes into characters, so the text
                // is escaped again for the HTML.
                out += HtmlEntities::html(xml.text().toString());
            }
        } else if (xml.tokenType() == QXmlStreamReader::EntityReference) {
            // Named by a DTD the reader does not load: Qt's HTML reader knows the HTML ones.
            if (bodyLevel >= 0 && droppedLevel < 0 && svgLevel < 0 && styleLevel < 0)
                out += HtmlEntities::html(entities.resolveUndeclaredEntity(xml.name().toString()));
        }
    }

    // A chapter that is not well-formed, or that has no body, falls back to its raw body, with no
    // images or collected styles.
    if (xml.hasError() || !sawBody)
        return open + fallbackHtml(chapter.bytes) + close;
    *images = chapterImages;
    // Each chapter's styles are cut to kMaxStyleBytes and added only while the book's total is
    // under it, so the total stays below twice the cap (512 KB).
    if (!chapterStyles.isEmpty() && styles->size() < kMaxStyleBytes)
        // No markup may close the style element early.
        *styles += chapterStyles.remove(QLatin1Char('<')).left(kMaxStyleBytes);
    return out + close;
}

Page bookPage(const QList<Chapter> &chapters, const EpubPackage::Members &members,
              const std::function<bool()> &cancelled)
{
    // Numbers are taken once for the whole book, so a chapter can resolve links to any other
    // chapter, including later ones.
    const QHash<QString, int> numbers = chapterNumbers(chapters);
    Page page;
    QString body;
    QString styles;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // Checked before each chapter; a cancelled build returns an empty Page, not a partial one.
        if (cancelled && cancelled())
            return Page();
        // page.images collects the members in index order, which bookImages reads back by index.
        body += chapterHtml(chapters.at(i), int(i + 1), numbers, members, &page.images, &styles);
    }
    page.html = QStringLiteral("<html><head>");
    // All collected styles go into one style element in the head.
    if (!styles.isEmpty())
        page.html += QStringLiteral("<style>") + styles + QStringLiteral("</style>");
    page.html += QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
    return page;
}

QHash<QString, QByteArray> bookImages(const Book &book)
{
    // The member bytes come from book.imageOutputs. An image member with no bytes, or empty bytes,
    // gets no resource entry.
    const QHash<QString, QByteArray> bytes =
        EpubPackage::memberBytes(book.imageOutputs, book.members);
    QHash<QString, QByteArray> images;
    for (qsizetype i = 0; i < book.images.size(); ++i) {
        const auto it = bytes.constFind(book.images.at(i));
        if (it != bytes.constEnd() && !it->isEmpty())
            images.insert(imageName(int(i)), *it);
    }
    return images;
}

QImage bookImage(const QByteArray &bytes)
{
    // Empty input, or input over the embedded-resource limit, gives a null image, which
    // DocumentPage replaces with the placeholder.
    if (bytes.isEmpty() || bytes.size() > ResourcePolicy::kMaxEmbeddedBytes)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    // Told by the bytes, never by a name; and never a format that could name other files
    // (SVG may refer to images of its own).
    const QByteArray format = QImageReader::imageFormat(&buffer);
    static const QList<QByteArray> allowed = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    if (!allowed.contains(format))
        return QImage();
    // Detecting the format read from the buffer, so it is rewound before decoding starts.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // With detection off, the reader keeps the format checked above and cannot switch to another
    // decoder.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // size() reads only the header, so oversized images are refused before any pixel data is
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide
        || qint64(size.width()) * size.height() > kMaxImagePixels)
        return QImage();
    // An image within the limits but larger than kMaxImageSize is scaled down as it is read,
    // keeping its aspect ratio.
    if (size.width() > kMaxImageSize.width() || size.height() > kMaxImageSize.height())
        reader.setScaledSize(size.scaled(kMaxImageSize, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace EpubContent
