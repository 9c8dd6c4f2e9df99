// An EPUB's package from outside: the container, the package file, the navigation document,
// the hrefs inside them, and a chapter made into the reader's page. Whatever they say, every
// path that comes out stays inside the archive, and a well-formed chapter asks for images
// of the book only.
#include "fuzzsupport.h"

#include "library/epubcontent.h"
#include "library/epubpackage.h"
#include "library/htmlentities.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

bool isArchivePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
        for (const QChar c : segment) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
        }
    }
    return true;
}

// Whether the chapter reader takes the XML path (the fallback passes HTML on unchanged, for
// the resource policy to guard).
bool isWellFormedWithBody(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    bool body = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()
            && xml.name().compare(QLatin1String("body"), Qt::CaseInsensitive) == 0)
            body = true;
    }
    return body && !xml.hasError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureGuiApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // hrefs: the first line is the base, each further line an href.
    const QList<QByteArray> lines = bytes.left(4096).split('\n');
    const QString base = QString::fromUtf8(lines.value(0));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const EpubPackage::Target target =
            EpubPackage::resolveHref(base, QString::fromUtf8(lines.at(i)));
        if (target.valid && !target.path.isEmpty())
            FUZZ_CHECK(isArchivePath(target.path), "href [%s] gave [%s]", lines.at(i).constData(),
                       qPrintable(target.path));
    }

    // The same bytes as unzip's member list, and as one call's output for its members.
    const EpubPackage::Members listed(EpubPackage::parseListing(bytes));
    for (const EpubPackage::ListingEntry &entry : listed.entries())
        FUZZ_CHECK(!entry.name.isEmpty() && !entry.name.endsWith(QLatin1Char('/')), "listed [%s]",
                   qPrintable(entry.name));
    const QHash<QString, QByteArray> parts =
        EpubPackage::splitOutput(bytes, listed.names(), listed);
    qsizetype partBytes = 0;
    for (const QByteArray &part : parts)
        partBytes += part.size();
    FUZZ_CHECK(parts.isEmpty() || partBytes == bytes.size(), "split %lld of %lld bytes",
               qint64(partBytes), qint64(bytes.size()));

    const QString root = EpubPackage::rootfilePath(bytes);
    FUZZ_CHECK(root.isEmpty() || isArchivePath(root), "rootfile [%s]", qPrintable(root));

    const EpubPackage::Package package = EpubPackage::parsePackage(bytes, "OEBPS/content.opf");
    QSet<QString> manifestPaths;
    for (const EpubPackage::ManifestItem &item : package.manifest) {
        FUZZ_CHECK(isArchivePath(item.path), "manifest [%s]", qPrintable(item.path));
        manifestPaths.insert(item.path);
    }
    QSet<QString> spine;
    for (const QString &path : package.spine) {
        FUZZ_CHECK(manifestPaths.contains(path), "spine [%s] not in the manifest",
                   qPrintable(path));
        FUZZ_CHECK(!spine.contains(path), "spine [%s] twice", qPrintable(path));
        spine.insert(path);
    }
    FUZZ_CHECK(package.title.size() <= 200, "title of %lld", qint64(package.title.size()));

    const QList<EpubPackage::ContentsEntry> nav = EpubPackage::parseNav(bytes, "OEBPS/nav.xhtml");
    FUZZ_CHECK(nav.size() <= EpubPackage::kMaxContentsEntries, "%lld entries", qint64(nav.size()));
    for (const EpubPackage::ContentsEntry &entry : nav) {
        FUZZ_CHECK(entry.depth >= 0 && !entry.label.isEmpty(), "entry [%s] at %d",
                   qPrintable(entry.label), entry.depth);
        if (entry.target.valid)
            FUZZ_CHECK(isArchivePath(entry.target.path), "target [%s]",
                       qPrintable(entry.target.path));
    }

    // The same bytes as a chapter of a small book.
    const EpubPackage::Members members(QStringList {"OEBPS/text/c1.xhtml", "OEBPS/text/c2.xhtml",
                                                    "OEBPS/images/a.png", "OEBPS/b.jpg"});
    const QList<EpubContent::Chapter> chapters = {{"OEBPS/text/c1.xhtml", bytes, false},
                                                  {"OEBPS/text/c2.xhtml", QByteArray(), true}};
    const EpubContent::Page page = EpubContent::bookPage(chapters, members);
    FUZZ_CHECK(page.images.size() <= 2, "%lld images", qint64(page.images.size()));
    for (const QString &image : page.images)
        FUZZ_CHECK(!members.find(image).isEmpty(), "image [%s]", qPrintable(image));
    FUZZ_CHECK(page.html.contains(QLatin1String("<div id=\"c1\">"))
                   && page.html.contains(QLatin1String("<div id=\"c2\">")),
               "chapter anchors missing");
    if (isWellFormedWithBody(bytes)) {
        static const QRegularExpression source(QStringLiteral("\\ssrc=\"([^\"]*)\""));
        // The body only: the style sheets are CSS text, whatever it says.
        const QString body = page.html.mid(page.html.indexOf(QLatin1String("</head>")));
        QRegularExpressionMatchIterator it = source.globalMatch(body);
        while (it.hasNext()) {
            const QString src = it.next().captured(1);
            FUZZ_CHECK(src.startsWith(QLatin1String("book-image:")), "src [%s]", qPrintable(src));
        }
    }

    const QImage image = EpubContent::bookImage(bytes);
    FUZZ_CHECK(image.isNull()
                   || (image.width() <= EpubContent::kMaxImageSize.width()
                       && image.height() <= EpubContent::kMaxImageSize.height()),
               "image of %dx%d", image.width(), image.height());
    return 0;
}
