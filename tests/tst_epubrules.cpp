/*
 * Data-driven Qt Test checks for the book-reading rules. They cover resolving hrefs inside the
 * archive, finding the package in the container, and parsing package, nav and NCX files. They also
 * cover reading unzip listings and splitting unzip output by member size, planning and rendering
 * chapters into one HTML page, and vetting images, entities, text, PDF info and display names.
 * Each *_data slot declares columns and rows, and its partner slot fetches one row, calls the rule
 * and compares. The helpers in the anonymous namespace build OPF and XHTML text and flatten
 * results to strings, so a whole expected result fits in one row value. One test runs the real zip
 * and unzip tools and is skipped when either is absent.
 */
#include "library/documentrules.h"
#include "library/epubcontent.h"
#include "library/epubpackage.h"
#include "library/htmlentities.h"
#include "policy/resourcepolicy.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using EpubPackage::ContentsEntry;
using EpubPackage::Members;
using EpubPackage::Target;

namespace {

// Flattens a resolved target to one comparable string. An invalid target gives "(none)", a null
// fragment gives the path alone, and otherwise it gives path#fragment.
QString targetText(const Target &target)
{
    // Refusal becomes an ordinary row value, so accepted and refused hrefs share one column.
    if (!target.valid)
        return QStringLiteral("(none)");
    // The check is isNull, not isEmpty. An empty but non-null fragment would print a trailing '#',
    // so the "lone hash" row passes only if resolveHref leaves the fragment null.
    return target.fragment.isNull() ? target.path : target.path + '#' + target.fragment;
}

// Turns contents entries into one string. Each row is depth '>' characters, the label, '=', and
// the flattened target, and rows are joined by '|'. For example, depth 1 with label "1.1 First"
// becomes ">1.1 First=OEBPS/text/one.xhtml#a".
QString entryRows(const QList<ContentsEntry> &entries)
{
    QStringList rows;
    for (const ContentsEntry &entry : entries)
        rows << QString(entry.depth, '>') + entry.label + '=' + targetText(entry.target);
    return rows.join('|');
}

// Wraps metadata and manifest text in an OPF 3.0 package with the dc namespace declared. The spine
// is passed as whole element text, so rows can add a toc attribute or leave it unclosed to make a
// broken package.
QByteArray opf(const QByteArray &metadata, const QByteArray &manifest, const QByteArray &spine)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package "
           "xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        + metadata + "</metadata><manifest>" + manifest + "</manifest>" + spine + "</package>";
}

// Builds one manifest item element. The properties attribute is written only when a value is
// given, for example "nav" to mark the navigation document.
QByteArray item(const char *id, const char *href, const char *type = "application/xhtml+xml",
                const char *properties = nullptr)
{
    QByteArray text =
        QByteArray("<item id=\"") + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"";
    if (properties)
        text += QByteArray(" properties=\"") + properties + "\"";
    return text + "/>";
}

// Builds an XHTML file that declares the epub and xlink namespaces, so rows can use epub:type and
// xlink:href. It has no DTD, so named entities such as &nbsp; depend on the reader's entity
// resolver. The body argument carries its own body tags, and head text goes after the title.
QByteArray xhtml(const QByteArray &body, const QByteArray &head = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><title>t</title>"
        + head + "</head>" + body + "</html>";
}

// Encodes a solid image of the given size in the given format into memory, which gives real PNG
// and JPEG bytes for the image tests.
QByteArray imageBytes(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The header of a BMP that claims the given size, with no pixels behind it.
QByteArray bmpHeader(int width, int height)
{
    // All bytes start at zero, so only the fields written below are set.
    QByteArray bytes(54, '\0');
    // Writes a 32-bit value little-endian, low byte first. For example, 30000 is 0x7530, so it
    // writes 0x30, 0x75, 0, 0.
    auto put32 = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    bytes[26] = 1;
    bytes[28] = 24;
    return bytes;
}

} // namespace

// Each private slot is run as a test by QtTest, and a slot named X_data supplies the rows that X
// runs once each.
class TestEpubRules : public QObject
{
    Q_OBJECT

private slots:
    void resolveHref_data();
    void resolveHref();
    void rootfilePath_data();
    void rootfilePath();
    void parsePackage_data();
    void parsePackage();
    void parseNav_data();
    void parseNav();
    void members_findExactThenByCase();
    void splitOutput_bySizesInArchiveOrder_data();
    void splitOutput_bySizesInArchiveOrder();
    void memberBytes_joinsPiecesThenSplits();
    void memberPattern_unzipReadsThatMemberAlone();
    void readingPlan_data();
    void readingPlan();
    void chapterHtml_data();
    void chapterHtml();
    void bookPage_anchorsLandInTheirChapter();
    void contentsItems_leadToPageAnchors();
    void chapterOfAnchor_data();
    void chapterOfAnchor();
    void bookImage_data();
    void bookImage();
    void entities_data();
    void entities();
    void cleanText_data();
    void cleanText();
    void parsePdfInfo_data();
    void parsePdfInfo();
    void documentNames_data();
    void documentNames();
};

// Rows give a base file path, an href found in that file, and the expected target as printed by
// targetText.
void TestEpubRules::resolveHref_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("target");

    // The base is a chapter in OEBPS/text, so relative hrefs resolve against OEBPS/text/.
    const QString chapter = QStringLiteral("OEBPS/text/c1.xhtml");
    QTest::newRow("sibling with fragment") << chapter << "c2.xhtml#s2"
                                           << "OEBPS/text/c2.xhtml#s2";
    QTest::newRow("up a folder") << chapter << "../images/a.png"
                                 << "OEBPS/images/a.png";
    // A fragment-only href keeps an empty path, which prints as "#note".
    QTest::newRow("fragment only") << chapter << "#note"
                                   << "#note";
    // An empty href gives a valid target with an empty path, not "(none)".
    QTest::newRow("empty") << chapter << ""
                           << "";
    QTest::newRow("lone hash") << chapter << "c2.xhtml#"
                               << "OEBPS/text/c2.xhtml";
    // The single dots are dropped and "b/.." cancels out, leaving OEBPS/text/a/c.xhtml.
    QTest::newRow("dots folded") << chapter << "./a/./b/../c.xhtml"
                                 << "OEBPS/text/a/c.xhtml";
    // The query is dropped, and percent escapes are decoded in both the path and the fragment.
    QTest::newRow("percent-encoded") << chapter << "chapter%201.xhtml?x=1#f%20g"
                                     << "OEBPS/text/chapter 1.xhtml#f g";
    // Two levels up from OEBPS/text lands exactly at the archive root, which is allowed. One more
    // level is refused below.
    QTest::newRow("to the root exactly") << chapter << "../../x.png"
                                         << "x.png";
    QTest::newRow("package at the root") << "content.opf"
                                         << "text/c1.xhtml"
                                         << "text/c1.xhtml";
    QTest::newRow("non-ASCII") << chapter << "K%C3%BCste.xhtml"
                               << "OEBPS/text/Küste.xhtml";
    // A colon after a slash stays part of the file name, unlike "C:" or "https:" at the start.
    QTest::newRow("colon after a slash is no scheme") << chapter << "a/b:c.xhtml"
                                                      << "OEBPS/text/a/b:c.xhtml";
    // Out of the archive or out to anywhere else: no target at all.
    QTest::newRow("climbs above the root") << chapter << "../../../etc/passwd"
                                           << "(none)";
    // Escapes are decoded before the climb check, so encoded dots climb just like plain ones.
    QTest::newRow("encoded dots climb") << chapter << "%2e%2e/%2E%2E/%2e%2e/etc/passwd"
                                        << "(none)";
    // Backslashes count as folder separators, so this climbs above the root like "../".
    QTest::newRow("backslashes climb") << chapter << "..\\..\\..\\secret.png"
                                       << "(none)";
    QTest::newRow("encoded backslashes climb") << chapter << "..%5C..%5C..%5Csecret.png"
                                               << "(none)";
    QTest::newRow("absolute path") << chapter << "/etc/passwd"
                                   << "(none)";
    QTest::newRow("encoded absolute path") << chapter << "%2Fetc%2Fpasswd"
                                           << "(none)";
    QTest::newRow("network path") << chapter << "//host/share/a.png"
                                  << "(none)";
    QTest::newRow("file URL") << chapter << "file:///etc/passwd"
                              << "(none)";
    QTest::newRow("web address") << chapter << "https://example.com/a.png#x"
                                 << "(none)";
    QTest::newRow("data URL") << chapter << "data:image/png;base64,AAAA"
                              << "(none)";
    QTest::newRow("drive letter") << chapter << "C:/Windows/win.ini"
                                  << "(none)";
    // %00 decodes to a control character, and any control character refuses the target.
    QTest::newRow("control character") << chapter << "a%00.png"
                                       << "(none)";
    // The base path is checked as well as the href.
    QTest::newRow("control character in the base")
        << QString::fromUtf8("OEBPS/te\x01xt/c1.xhtml") << "a.png"
        << "(none)";
}

// Compares the flattened result, so an invalid target is matched by "(none)".
void TestEpubRules::resolveHref()
{
    QFETCH(QString, base);
    QFETCH(QString, href);
    QFETCH(QString, target);
    QCOMPARE(targetText(EpubPackage::resolveHref(base, href)), target);
}

// Rows give container.xml bytes and the package path expected from it, with an empty path when
// none qualifies.
void TestEpubRules::rootfilePath_data()
{
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<QString>("path");

    const QByteArray start =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>";
    const QByteArray end = "</rootfiles></container>";
    QTest::newRow("one package") << start
            + "<rootfile full-path=\"OEBPS/content.opf\" "
              "media-type=\"application/oebps-package+xml\"/>"
            + end << "OEBPS/content.opf";
    // The rootfile with the package media type wins over an earlier one of another type.
    QTest::newRow("the package among other renditions") << start
            + "<rootfile full-path=\"other.pdf\" media-type=\"application/pdf\"/>"
              "<rootfile full-path=\"book/package.opf\" "
              "media-type=\"application/oebps-package+xml\"/>"
            + end << "book/package.opf";
    // A rootfile with no media type is still accepted.
    QTest::newRow("no media type: the first")
        << start + "<rootfile full-path=\"p.opf\"/>" + end << "p.opf";
    // The escaping path is skipped even though it has the right media type, and the next rootfile
    // is used without one.
    QTest::newRow("path out of the archive skipped") << start
            + "<rootfile full-path=\"../../etc/passwd\" "
              "media-type=\"application/oebps-package+xml\"/><rootfile full-path=\"ok.opf\"/>"
            + end << "ok.opf";
    QTest::newRow("none") << start + end << "";
    // Bytes that are not XML give an empty path rather than an error.
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary", 12) << "";
}

void TestEpubRules::rootfilePath()
{
    QFETCH(QByteArray, container);
    QFETCH(QString, path);
    QCOMPARE(EpubPackage::rootfilePath(container), path);
}

// Each row flattens the parsed package into one '|'-joined string, in the order named by the
// column comment.
void TestEpubRules::parsePackage_data()
{
    QTest::addColumn<QByteArray>("package");
    // title | authors | spine | nav | ncx | valid
    QTest::addColumn<QString>("result");

    const QByteArray metadata = "<dc:title>Grace Abounding</dc:title>"
                                "<dc:creator>John Bunyan</dc:creator>";
    // In the manifest the order is alpha, beta, gamma; the spines below reorder them.
    const QByteArray chapters = item("a", "text/alpha.xhtml") + item("b", "text/beta.xhtml")
        + item("g", "text/gamma.xhtml");
    // The spine order g, a, b is followed. The nav is found by its "nav" property and resolved
    // against the package folder OEBPS/.
    QTest::newRow("spine order, not manifest order")
        << opf(metadata, chapters + item("nav", "nav.xhtml", "application/xhtml+xml", "nav"),
               "<spine><itemref idref=\"g\"/><itemref idref=\"a\"/><itemref idref=\"b\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/gamma.xhtml,OEBPS/text/alpha.xhtml,"
           "OEBPS/text/beta.xhtml|OEBPS/nav.xhtml||valid";
    // linear="no" is matched without regard to case. Non-linear items move after the linear ones
    // and keep their order, so b comes first, then a, then g.
    QTest::newRow("non-linear parts last, in their order")
        << opf(metadata, chapters,
               "<spine><itemref idref=\"a\" linear=\"no\"/><itemref idref=\"b\"/>"
               "<itemref idref=\"g\" linear=\"NO\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/beta.xhtml,OEBPS/text/alpha.xhtml,"
           "OEBPS/text/gamma.xhtml|||valid";
    // This spine yields only alpha and beta. The unknown idref, the image item and the second
    // reference to a are all dropped.
    QTest::newRow("unknown, repeated and non-document refs skipped")
        << opf(metadata, chapters + item("img", "cover.jpg", "image/jpeg"),
               "<spine><itemref idref=\"a\"/><itemref idref=\"nobody\"/><itemref idref=\"img\"/>"
               "<itemref idref=\"a\"/><itemref idref=\"b\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/alpha.xhtml,OEBPS/text/beta.xhtml|||valid";
    // The spine's toc attribute picks the "ncx" item even though another NCX item comes first in
    // the manifest.
    QTest::newRow("NCX named by the spine")
        << opf(metadata,
               chapters + item("other", "old.ncx", "application/x-dtbncx+xml")
                   + item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
               "<spine toc=\"ncx\"><itemref idref=\"a\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/alpha.xhtml||OEBPS/toc.ncx|valid";
    // With no toc attribute, the NCX is found by its media type.
    QTest::newRow("NCX by its media type")
        << opf(metadata, chapters + item("n", "toc.ncx", "application/x-dtbncx+xml"),
               "<spine><itemref idref=\"a\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/alpha.xhtml||OEBPS/toc.ncx|valid";
    // Only the first title is used, with its white space folded and its entities resolved without
    // a DTD. A repeated creator appears once, and the authors keep their first-seen order.
    QTest::newRow("several authors, entities, white space")
        << opf("<dc:title>\n  Faith &amp;\tWorks&mdash;Sermons </dc:title>"
               "<dc:title>Subtitle</dc:title><dc:creator>A. One</dc:creator>"
               "<dc:creator>B. Two</dc:creator><dc:creator>A. One</dc:creator>",
               chapters, "<spine><itemref idref=\"a\"/></spine>")
        << QStringLiteral(
               "Faith & Works\u2014Sermons|A. One,B. Two|OEBPS/text/alpha.xhtml|||valid");
    // A manifest item that leaves the archive is dropped, so the spine reference to it is skipped.
    QTest::newRow("item outside the archive dropped")
        << opf(metadata, item("x", "../../x.xhtml") + chapters,
               "<spine><itemref idref=\"x\"/><itemref idref=\"a\"/></spine>")
        << "Grace Abounding|John Bunyan|OEBPS/text/alpha.xhtml|||valid";
    // The unclosed spine stops parsing, but the fields read before that point are kept and valid
    // is false.
    QTest::newRow("broken: what was read, marked not valid")
        << opf(metadata, chapters, "<spine><itemref idref=\"a\"/>")
        << "Grace Abounding|John Bunyan|OEBPS/text/alpha.xhtml|||broken";
    QTest::newRow("no package at all")
        << QByteArray("<html><title>x</title></html>") << "|||||broken";
    QTest::newRow("empty") << QByteArray() << "|||||broken";
}

void TestEpubRules::parsePackage()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, result);
    // The package path is OEBPS/content.opf, so every manifest href resolves under OEBPS/.
    const EpubPackage::Package p = EpubPackage::parsePackage(package, "OEBPS/content.opf");
    // A non-empty path in the nav or NCX column shows which contents file was found.
    QCOMPARE(QStringList({p.title, p.authors.join(','), p.spine.join(','), p.navPath, p.ncxPath,
                          p.valid ? "valid" : "broken"})
                 .join('|'),
             result);
}

// Rows give nav document bytes and the entries expected from them, in entryRows form.
void TestEpubRules::parseNav_data()
{
    QTest::addColumn<QByteArray>("nav");
    QTest::addColumn<QString>("entries");

    // Each nested ol adds one level of depth. A list item without a link still becomes an entry
    // with no target, and text spread over a span and the link is joined as "1.1 First".
    QTest::newRow("nested, relative to the nav's folder")
        << xhtml("<body><nav epub:type=\"toc\"><h1>Contents</h1><ol>"
                 "<li><a href=\"text/one.xhtml\">One</a><ol>"
                 "<li><a href=\"text/one.xhtml#a\"><span>1.1</span> First</a></li></ol></li>"
                 "<li><span>Part Two</span><ol><li><a href=\"text/two.xhtml\">Two</a></li></ol>"
                 "</li></ol></nav></body>")
        << "One=OEBPS/text/one.xhtml|>1.1 First=OEBPS/text/one.xhtml#a|Part Two=(none)|"
           ">Two=OEBPS/text/two.xhtml";
    // The nav whose epub:type list holds the token "toc" is used, even when a landmarks nav comes
    // before it.
    QTest::newRow("toc nav rather than landmarks before it")
        << xhtml("<body><nav epub:type=\"landmarks\"><ol><li><a href=\"c.xhtml\">Cover</a></li>"
                 "</ol></nav><nav epub:type=\"page-list toc\"><ol><li><a href=\"t.xhtml\">Toc"
                 "</a></li></ol></nav></body>")
        << "Toc=OEBPS/t.xhtml";
    // When no nav is marked, the first nav is used.
    QTest::newRow("first nav when none is marked")
        << xhtml("<body><nav><ol><li><a href=\"a.xhtml\">A</a></li></ol></nav><nav><ol><li>"
                 "<a href=\"b.xhtml\">B</a></li></ol></nav></body>")
        << "A=OEBPS/a.xhtml";
    // A link outside the nav is no entry. "#intro" resolves to the nav file itself. An escaping
    // link still gives an entry, but with no target.
    QTest::newRow("links outside nav are no entries")
        << xhtml("<body><p><a href=\"x.xhtml\">X</a></p><nav epub:type=\"toc\"><ol><li>"
                 "<a href=\"#intro\">Intro</a></li><li><a href=\"../../../../etc/passwd\">Out"
                 "</a></li></ol></nav></body>")
        << "Intro=OEBPS/nav.xhtml#intro|Out=(none)";
    // Named entities resolve without a DTD, and the non-breaking spaces appear as plain spaces in
    // the label.
    QTest::newRow("entities without a DTD")
        << xhtml("<body><nav epub:type=\"toc\"><ol><li><a href=\"a.xhtml\">Grace&nbsp;&amp;"
                 "&nbsp;Peace&hellip;</a></li></ol></nav></body>")
        << QStringLiteral("Grace & Peace\u2026=OEBPS/a.xhtml");
    // The cut makes the document unfinished XML. The entries read before the break are still
    // returned.
    QTest::newRow("truncated keeps what came before")
        << xhtml("<body><nav epub:type=\"toc\"><ol><li><a href=\"a.xhtml\">A</a></li><li>"
                 "<a href=\"b.xhtml\">B")
               .left(330)
        << "A=OEBPS/a.xhtml";
    QTest::newRow("no nav") << xhtml("<body><p>Nothing</p></body>") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestEpubRules::parseNav()
{
    QFETCH(QByteArray, nav);
    QFETCH(QString, entries);
    // The nav's own path, OEBPS/nav.xhtml, is the base for resolving its links.
    QCOMPARE(entryRows(EpubPackage::parseNav(nav, "OEBPS/nav.xhtml")), entries);
}

// The listing is parsed into members. The header and total lines are skipped, directory entries
// are dropped, a CRLF ending is trimmed, and a UTF-8 name is decoded.
void TestEpubRules::members_findExactThenByCase()
{
    const QByteArray listing =
        "Archive:  book.epub\n"
        "Zip file size: 1044 bytes, number of entries: 7\n"
        "drwxr-xr-x  3.0 unx        0 bx        0 stor 20261214.094112 META-INF/\n"
        "-rw-r--r--  3.0 unx      230 tx      150 defN 20261214.094112 META-INF/container.xml\n"
        "-rw-r--r--  3.0 unx     3220 tx     1234 defN 20261214.094112 OEBPS/Text/Chapter 1.xhtml\n"
        "-rw-a--     2.0 fat       12 bx       12 stor 19800000.000000 OEBPS/a.png\r\n"
        "-rw-r--r--  3.0 unx       40 bx       40 stor 20261214.094112 OEBPS/A.png\n"
        "-rw-r--r--  3.0 unx        5 tx        5 stor 20261214.094112 OEBPS/K\xc3\xbcste.xhtml\n"
        "5 files, 3507 bytes uncompressed, 1441 bytes compressed:  58.9%\n";
    const Members members(EpubPackage::parseListing(listing));
    // Names keep listing order and embedded spaces. Two names differing only in case are both
    // kept.
    QCOMPARE(members.names(),
             QStringList({"META-INF/container.xml", "OEBPS/Text/Chapter 1.xhtml", "OEBPS/a.png",
                          "OEBPS/A.png", "OEBPS/Küste.xhtml"}));
    // The size is the uncompressed size, 3220, not the compressed 1234.
    QCOMPARE(members.size("OEBPS/Text/Chapter 1.xhtml"), 3220);
    QCOMPARE(members.size("OEBPS/a.png"), 12);
    QCOMPARE(members.size("missing"), -1);
    QCOMPARE(members.find("OEBPS/Text/Chapter 1.xhtml"),
             QStringLiteral("OEBPS/Text/Chapter 1.xhtml"));
    // An exact match is tried first, then a match that ignores case.
    QCOMPARE(members.find("oebps/text/chapter 1.XHTML"),
             QStringLiteral("OEBPS/Text/Chapter 1.xhtml"));
    QCOMPARE(members.find("OEBPS/A.png"), QStringLiteral("OEBPS/A.png"));
    // Two names differ in case alone: only the exact one is found.
    QCOMPARE(members.find("oebps/a.PNG"), QString());
    // The directory entry is not a member, so neither form of its name is found.
    QCOMPARE(members.find("META-INF"), QString());
    QCOMPARE(members.find(""), QString());
}

void TestEpubRules::splitOutput_bySizesInArchiveOrder_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("parts"); // name=bytes, sorted; empty: does not add up

    // The archive holds e (3 bytes), b (2), c (0), b again (1), d (size not known).
    QTest::newRow("archive order, whatever the order asked")
        << QByteArray("EEEBBX") << QStringList({"b", "e"}) << "b=BBX|e=EEE";
    // A zero-size member gets an empty value, but it is still present in the result.
    QTest::newRow("empty member") << QByteArray("BBX") << QStringList({"c", "b"}) << "b=BBX|c=";
    // Five bytes, while e and b need 3 + 2 + 1 = 6, so the whole result is empty.
    QTest::newRow("too short") << QByteArray("EEEBB") << QStringList({"b", "e"}) << "";
    // Four bytes, while b needs 3, so the result is empty; extra bytes are refused, not ignored.
    QTest::newRow("too long") << QByteArray("BBXY") << QStringList({"b"}) << "";
    // A member whose size is unknown (-1) cannot be measured out, so the result is empty.
    QTest::newRow("size not known") << QByteArray("DD") << QStringList({"d"}) << "";
}

void TestEpubRules::splitOutput_bySizesInArchiveOrder()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, names);
    QFETCH(QString, parts);
    // These members mirror the row comment above, with a repeated b and d of unknown size.
    const Members members(
        QList<EpubPackage::ListingEntry>({{"e", 3}, {"b", 2}, {"c", 0}, {"b", 1}, {"d", -1}}));
    const QHash<QString, QByteArray> split = EpubPackage::splitOutput(output, names, members);
    QStringList rows;
    for (auto it = split.cbegin(); it != split.cend(); ++it)
        rows << it.key() + '=' + QString::fromLatin1(it.value());
    // The rows are sorted because QHash iteration order is unspecified.
    rows.sort();
    QCOMPARE(rows.join('|'), parts);
}

void TestEpubRules::memberBytes_joinsPiecesThenSplits()
{
    const Members members(QList<EpubPackage::ListingEntry>({{"a", 3}, {"b", 4}, {"c", -1}}));
    // The byte counts must equal the sizes of the named members: 7 = 4 for b + 3 for a, so 6
    // fails, and a member of unknown size fails.
    QVERIFY(EpubPackage::outputAddsUp(7, {"b", "a"}, members));
    QVERIFY(!EpubPackage::outputAddsUp(6, {"b", "a"}, members));
    QVERIFY(!EpubPackage::outputAddsUp(3, {"a", "c"}, members));
    // Pieces break anywhere, across members too.
    const QHash<QString, QByteArray> bytes = EpubPackage::memberBytes(
        {{{"b", "a"}, {"AA", "AB", "BBB"}}, {{"c"}, {"C", "CC"}}}, members);
    QCOMPARE(bytes.value("a"), QByteArray("AAA"));
    QCOMPARE(bytes.value("b"), QByteArray("BBBB"));
    QCOMPARE(bytes.value("c"), QByteArray("CCC"));
    QCOMPARE(bytes.size(), 3);
}

// Builds a real archive with zip and checks that the listing and single-member arguments built by
// EpubPackage make unzip read exactly the named member.
void TestEpubRules::memberPattern_unzipReadsThatMemberAlone()
{
    if (QStandardPaths::findExecutable("zip").isEmpty()
        || QStandardPaths::findExecutable("unzip").isEmpty())
        QSKIP("zip and unzip (Debian packages zip, unzip) are needed");
    // Names that unzip would read as wildcards or options, beside names they would match.
    const QStringList names = {"a[1].xhtml", "a1.xhtml", "b*.xhtml",   "bz.xhtml",   "c?.xhtml",
                               "cd.xhtml",   "-x.xhtml", "d\\e.xhtml", "Küste.xhtml"};
    QTemporaryDir dir;
    // Each file's content is its index as text, so output from the wrong member shows up as a
    // wrong number.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(TestUtil::writeFile(dir.filePath("files/" + names.at(i)), QByteArray::number(i)));
    QProcess zip;
    zip.setWorkingDirectory(dir.filePath("files"));
    // "--" ends zip's options, so "-x.xhtml" is archived as a file. -X leaves out extra file
    // attributes and -q quiets output.
    zip.start("zip", QStringList {"-q", "-X", dir.filePath("book.epub"), "--"} + names);
    QVERIFY(zip.waitForFinished());
    QCOMPARE(zip.exitCode(), 0);

    QProcess list;
    list.start("unzip", EpubPackage::listingArguments(dir.filePath("book.epub")));
    QVERIFY(list.waitForFinished());
    // Both lists are sorted before comparing, because the listing follows archive order.
    QStringList listed =
        EpubPackage::Members(EpubPackage::parseListing(list.readAllStandardOutput())).names();
    listed.sort();
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(listed, sorted);

    // Each member is extracted to standard output and must yield its own index alone.
    for (int i = 0; i < names.size(); ++i) {
        QProcess unzip;
        unzip.start("unzip", EpubPackage::memberArguments(dir.filePath("book.epub"), names.at(i)));
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.readAllStandardOutput(), QByteArray::number(i));
    }
}

// Rows give package bytes, archive member names and the expected plan, flattened as the column
// comment describes.
void TestEpubRules::readingPlan_data()
{
    QTest::addColumn<QByteArray>("package"); // empty: no package could be read
    QTest::addColumn<QStringList>("members");
    // chapters (a missing one with "!") | contents | nav or ncx | spine or archive
    QTest::addColumn<QString>("plan");

    // The member "Gamma.xhtml" differs in case from the manifest's "gamma.xhtml", and "lost.xhtml"
    // is not in the archive.
    const QStringList members = {"META-INF/container.xml", "OEBPS/content.opf",
                                 "OEBPS/text/alpha.xhtml", "OEBPS/text/beta.xhtml",
                                 "OEBPS/nav.xhtml",        "OEBPS/text/Gamma.xhtml",
                                 "OEBPS/toc.ncx",          "OEBPS/images/dove.png"};
    const QByteArray manifest = item("a", "text/alpha.xhtml") + item("b", "text/beta.xhtml")
        + item("g", "text/gamma.xhtml") + item("nav", "nav.xhtml", "application/xhtml+xml", "nav")
        + item("ncx", "toc.ncx", "application/x-dtbncx+xml") + item("lost", "text/lost.xhtml");
    // The chapter gamma is found through the case-insensitive lookup and takes the member's
    // spelling. The nav wins over the NCX even though the spine names the NCX.
    QTest::newRow("spine, nav before NCX, name case mended")
        << opf("", manifest,
               "<spine toc=\"ncx\"><itemref idref=\"g\"/><itemref idref=\"a\"/>"
               "<itemref idref=\"b\"/></spine>")
        << members
        << "OEBPS/text/Gamma.xhtml,OEBPS/text/alpha.xhtml,OEBPS/text/beta.xhtml|"
           "OEBPS/nav.xhtml|nav|spine";
    // The absent chapter stays in spine order and is marked missing.
    QTest::newRow("missing chapter kept in its place")
        << opf("", manifest, "<spine><itemref idref=\"a\"/><itemref idref=\"lost\"/></spine>")
        << members << "OEBPS/text/alpha.xhtml,!OEBPS/text/lost.xhtml|OEBPS/nav.xhtml|nav|spine";
    // Once the nav is not among the members, the NCX becomes the contents file.
    QTest::newRow("NCX when the nav is not in the archive")
        << opf("", manifest, "<spine><itemref idref=\"a\"/></spine>")
        << QStringList({"OEBPS/text/alpha.xhtml", "OEBPS/toc.ncx"})
        << "OEBPS/text/alpha.xhtml|OEBPS/toc.ncx|ncx|spine";
    // When every spine chapter is missing, chapters fall back to the XHTML members in archive
    // order, the nav file included.
    QTest::newRow("only missing chapters: archive order")
        << opf("", manifest, "<spine><itemref idref=\"lost\"/></spine>") << members
        << "OEBPS/text/alpha.xhtml,OEBPS/text/beta.xhtml,OEBPS/nav.xhtml,"
           "OEBPS/text/Gamma.xhtml|OEBPS/nav.xhtml|nav|archive";
    // With no package, the NCX is taken from whatever the archive holds.
    QTest::newRow("no package: archive order, any NCX")
        << QByteArray() << members
        << "OEBPS/text/alpha.xhtml,OEBPS/text/beta.xhtml,OEBPS/nav.xhtml,"
           "OEBPS/text/Gamma.xhtml|OEBPS/toc.ncx|ncx|archive";
    // The package is cut short, so it parses as not valid and is treated like no package.
    QTest::newRow("broken package: archive order")
        << opf("", manifest, "<spine><itemref idref=\"a\"/></spine>").left(200) << members
        << "OEBPS/text/alpha.xhtml,OEBPS/text/beta.xhtml,OEBPS/nav.xhtml,"
           "OEBPS/text/Gamma.xhtml|OEBPS/toc.ncx|ncx|archive";
    // With no XHTML members there are no chapters and no contents path; the flag still reads ncx.
    QTest::newRow("nothing to read")
        << QByteArray() << QStringList({"mimetype", "a.png"}) << "||ncx|archive";
}

void TestEpubRules::readingPlan()
{
    QFETCH(QByteArray, package);
    QFETCH(QStringList, members);
    QFETCH(QString, plan);
    const EpubPackage::Package parsed = EpubPackage::parsePackage(package, "OEBPS/content.opf");
    const EpubContent::ReadingPlan result =
        EpubContent::readingPlan(package.isEmpty() ? nullptr : &parsed, Members(members));
    QStringList chapters;
    for (const EpubContent::Chapter &chapter : result.chapters)
        chapters << (chapter.missing ? "!" : "") + chapter.path;
    QCOMPARE(
        QStringList({chapters.join(','), result.contentsPath, result.contentsIsNav ? "nav" : "ncx",
                     result.fromSpine ? "spine" : "archive"})
            .join('|'),
        plan);
}

// Each row renders one XHTML file as chapter 2, two.xhtml. It lists pieces the HTML must hold or,
// after "!", must not hold, and the images it should reference in order.
void TestEpubRules::chapterHtml_data()
{
    QTest::addColumn<QByteArray>("chapter");
    // Pieces the chapter's HTML holds; "!" before pieces it must not hold.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("images");

    // The chapter is wrapped in a div with id c2. The body id becomes a named anchor, and every id
    // or name gets the "c2-" prefix, so ids repeated across chapters stay distinct.
    QTest::newRow("ids take the chapter's name")
        << xhtml("<body id=\"start\"><h1 id=\"top\">Title</h1><a name=\"n1\">x</a></body>")
        << QStringList({"<div id=\"c2\">", "<a name=\"c2-start\"></a>", "<h1 id=\"c2-top\">",
                        "<a name=\"c2-n1\">"})
        << QStringList();
    // Links to book chapters become page anchors: "one.xhtml#deep" becomes #c1-deep, "#top" within
    // this file becomes #c2-top, and a bare file becomes #c1. The upper-case href still matches,
    // and its fragment is written percent-encoded. A link to a chapter not in the book keeps its
    // text but loses its href.
    QTest::newRow("links within the book become page anchors")
        << xhtml("<body><a href=\"one.xhtml#deep\">a</a><a href=\"#top\">b</a>"
                 "<a href=\"../text/one.xhtml\">c</a><a href=\"ONE.XHTML#x%20y\">d</a>"
                 "<a href=\"missing.xhtml#q\">e</a></body>")
        << QStringList({"<a href=\"#c1-deep\">a</a>", "<a href=\"#c2-top\">b</a>",
                        "<a href=\"#c1\">c</a>", "<a href=\"#c1-x%20y\">d</a>", "<a>e</a>"})
        << QStringList();
    // Links that leave the book keep their text, but the href attribute is removed entirely.
    QTest::newRow("links out of the book lose their target")
        << xhtml("<body><a href=\"https://example.com/\">web</a><a href=\"file:///etc/passwd\">"
                 "file</a><a href=\"javascript:alert(1)\">js</a><a href=\"../../../x.xhtml\">up"
                 "</a></body>")
        << QStringList({"<a>web</a>", "<a>file</a>", "<a>js</a>", "<a>up</a>", "!href", "!example",
                        "!javascript"})
        << QStringList();
    // Accepted images are numbered in first-seen order as book-image:N, and a repeat reuses its
    // number. Only width and alt survive, and onerror is dropped. A refused image becomes its alt
    // text in brackets. The last list is the member paths of the images shown.
    QTest::newRow("images from the book, the rest refused")
        << xhtml("<body><img src=\"../images/a.png\" alt=\"A\" width=\"20\"/>"
                 "<img src=\"../images/a.png\"/><img src=\"../b.jpg\" onerror=\"x()\"/>"
                 "<img src=\"../../../../etc/passwd.png\" alt=\"Up\"/>"
                 "<img src=\"/etc/hosts\" alt=\"Root\"/><img src=\"file:///etc/x.png\"/>"
                 "<img src=\"http://example.com/a.png\" alt=\"Web\"/>"
                 "<img src=\"../images/none.png\" alt=\"None\"/></body>")
        << QStringList({"<img src=\"book-image:0\" width=\"20\" alt=\"A\" />",
                        "<img src=\"book-image:0\" />", "<img src=\"book-image:1\" />", "[Up]",
                        "[Root]", "[Web]", "[None]", "!etc", "!example", "!onerror"})
        << QStringList({"OEBPS/images/a.png", "OEBPS/b.jpg"});
    // An SVG image element becomes an img carrying its width and height, and the svg wrapper and
    // its text are dropped.
    QTest::newRow("an SVG cover's image")
        << xhtml("<body><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\"><image "
                 "width=\"600\" height=\"800\" xlink:href=\"../images/a.png\"/><text>x</text>"
                 "</svg></body>")
        << QStringList(
               {"<img src=\"book-image:0\" width=\"600\" height=\"800\" />", "!<svg", "!<text"})
        << QStringList({"OEBPS/images/a.png"});
    // Scripts, on* handlers, background, epub:type, iframes with their content, forms and links
    // are removed from both head and body. The style attribute is kept.
    QTest::newRow("scripts, forms and loading attributes left out")
        << xhtml("<body><script>alert('x')</script><p style=\"color: red\" onclick=\"x()\" "
                 "background=\"/etc/x.png\" epub:type=\"z\">Kept</p><iframe src=\"a.html\">"
                 "frame</iframe><form action=\"http://x\"><input value=\"v\"/></form>"
                 "<link rel=\"stylesheet\" href=\"x.css\"/></body>",
                 "<link rel=\"stylesheet\" href=\"style.css\"/><script>bad()</script>")
        << QStringList({"<p style=\"color: red\">Kept</p>", "!alert", "!bad", "!onclick",
                        "!background", "!iframe", "!frame", "!form", "!input", "!link", "!epub"})
        << QStringList();
    // Entities stay as entity references in the output, including an unknown one. MathML is
    // reduced to its text.
    QTest::newRow("entities and MathML text")
        << xhtml("<body><p>A&nbsp;B&mdash;C &amp; &lt;D&gt; &unknown;</p>"
                 "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math></body>")
        << QStringList(
               {"<p>A&nbsp;B&mdash;C &amp; &lt;D&gt; &unknown;</p>", "x", "!<mi>", "!<math"})
        << QStringList();
    // Even when the entity is declared only by an external DTD, &rsquo; passes through as a
    // reference.
    QTest::newRow("entity named by an external DTD")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html "
                      "xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>a&rsquo;b</p></body></html>")
        << QStringList({"<p>a&rsquo;b</p>"}) << QStringList();
    // When the file is not XML, the body's markup is used as it comes, inside the c2 div. The
    // head's title and the img with a root path are still removed.
    QTest::newRow("not XML: the body as it comes")
        << QByteArray("<html><head><title>T</title></head><body class=\"x\"><p>Open<br>"
                      "<img src=\"/etc/x.png\"></body></html>")
        << QStringList({"<div id=\"c2\"><p>Open<br></div>", "!<title>", "!<img"}) << QStringList();
}

void TestEpubRules::chapterHtml()
{
    QFETCH(QByteArray, chapter);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, images);
    // One.xhtml is chapter 1 and two.xhtml is chapter 2. The two images are members, so they can
    // be shown.
    const Members members(QStringList {"OEBPS/text/one.xhtml", "OEBPS/text/two.xhtml",
                                       "OEBPS/images/a.png", "OEBPS/b.jpg"});
    const QHash<QString, int> chapters = {{"OEBPS/text/one.xhtml", 1}, {"OEBPS/text/two.xhtml", 2}};
    QStringList shown;
    QString styles;
    // The chapter is passed as path, bytes and missing flag, with number 2. Shown image paths and
    // collected styles come back through the pointers.
    const QString html = EpubContent::chapterHtml({"OEBPS/text/two.xhtml", chapter, false}, 2,
                                                  chapters, members, &shown, &styles);
    for (const QString &piece : pieces) {
        if (piece.startsWith('!'))
            QVERIFY2(!html.contains(piece.mid(1)), qPrintable(piece + " in " + html));
        else
            QVERIFY2(html.contains(piece), qPrintable(piece + " not in " + html));
    }
    QCOMPARE(shown, images);
}

// Joins chapters into one page. The test renders the page with QTextDocument and checks where each
// anchor lands.
void TestEpubRules::bookPage_anchorsLandInTheirChapter()
{
    // The same id in two chapters, a missing chapter, nesting far too deep, a style sheet.
    QByteArray deep;
    // 500 levels of nested divs. The test expects 67 div openings on the page, one wrapper for
    // each of the three chapters plus 64 of the nested ones.
    for (int i = 0; i < 500; ++i)
        deep += "<div>";
    deep += "Deep";
    for (int i = 0; i < 500; ++i)
        deep += "</div>";
    const QList<EpubContent::Chapter> chapters = {
        {"a.xhtml",
         xhtml("<body><h1 id=\"top\">One</h1><p>Text of one.</p></body>",
               "<style>h1 { color: #123456 } </style><style>p</style>"),
         false},
        {"lost.xhtml", QByteArray(), true},
        {"b.xhtml", xhtml("<body><h1 id=\"top\">Two</h1>" + deep + "</body>"), false}};
    const EpubContent::Page page =
        EpubContent::bookPage(chapters, Members(QStringList {"a.xhtml", "b.xhtml"}));
    // Style element contents from the head are gathered into one style element, each followed by a
    // newline.
    QVERIFY(page.html.contains("<style>h1 { color: #123456 } \np\n</style>"));
    QCOMPARE(page.html.count("<div"), 3 + 64);

    QTextDocument document;
    document.setHtml(page.html);
    // The missing chapter becomes a line of text naming its path, in its own place in the order.
    QCOMPARE(document.toPlainText(),
             QStringLiteral("One\nText of one.\nThis part of the book is missing: lost.xhtml\n"
                            "Two\nDeep"));
    // Each anchor name is mapped to the text of the block that holds it, so the test can check
    // which heading an anchor reaches.
    QMap<QString, QString> anchors; // anchor -> text it marks
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QString &name : it.fragment().charFormat().anchorNames())
                anchors.insert(name, block.text());
        }
    }
    // The id "top" used in two chapters lands separately as c1-top and c3-top. The missing chapter
    // still gets its c2 anchor.
    QCOMPARE(anchors.value("c1"), QStringLiteral("One"));
    QCOMPARE(anchors.value("c1-top"), QStringLiteral("One"));
    QCOMPARE(anchors.value("c2"), QStringLiteral("This part of the book is missing: lost.xhtml"));
    QCOMPARE(anchors.value("c3"), QStringLiteral("Two"));
    QCOMPARE(anchors.value("c3-top"), QStringLiteral("Two"));
}

// Maps NCX entries to page anchors. "Text/ONE.xhtml" reaches chapter c1 through the
// case-insensitive member lookup. The missing chapter still has number 2, so "Lost" gets c2-z.
// cover.jpg is a member but no chapter, so its anchor is empty.
void TestEpubRules::contentsItems_leadToPageAnchors()
{
    const QList<ContentsEntry> entries =
        EpubPackage::parseNcx("<ncx><navMap><navPoint><navLabel><text>One</text></navLabel>"
                              "<content src=\"Text/ONE.xhtml\"/><navPoint><navLabel><text>Deep"
                              "</text></navLabel><content src=\"Text/one.xhtml#d\"/></navPoint>"
                              "</navPoint><navPoint><navLabel><text>Lost</text></navLabel>"
                              "<content src=\"Text/lost.xhtml#z\"/></navPoint><navPoint><navLabel>"
                              "<text>Elsewhere</text></navLabel><content src=\"cover.jpg\"/>"
                              "</navPoint></navMap></ncx>",
                              "OEBPS/toc.ncx");
    const QList<EpubContent::Chapter> chapters = {{"OEBPS/Text/one.xhtml", {}, false},
                                                  {"OEBPS/Text/lost.xhtml", {}, true}};
    const QList<EpubContent::ContentsItem> items = EpubContent::contentsItems(
        entries, EpubContent::chapterNumbers(chapters),
        Members(QStringList {"OEBPS/Text/one.xhtml", "OEBPS/cover.jpg"}));
    QStringList rows;
    for (const EpubContent::ContentsItem &item : items)
        rows << QString::number(item.depth) + item.label + '=' + item.anchor;
    // Each row is the depth as a number, then the label, '=', and the anchor.
    QCOMPARE(rows, QStringList({"0One=c1", "1Deep=c1-d", "0Lost=c2-z", "0Elsewhere="}));
}

// Only anchors of the form 'c' plus a number, optionally followed by '-' and more, belong to a
// chapter. The part before the first '-' is returned.
void TestEpubRules::chapterOfAnchor_data()
{
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("chapter");
    QTest::newRow("chapter") << "c12"
                             << "c12";
    QTest::newRow("anchor in it") << "c12-a-b"
                                  << "c12";
    QTest::newRow("not ours") << "chapter1"
                              << "";
    QTest::newRow("plain") << "sec2"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestEpubRules::chapterOfAnchor()
{
    QFETCH(QString, anchor);
    QFETCH(QString, chapter);
    QCOMPARE(EpubContent::chapterOfAnchor(anchor), chapter);
}

// Rows give image bytes and the expected size after loading, where an invalid size means the image
// is refused.
void TestEpubRules::bookImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // invalid: refused

    QTest::newRow("png") << imageBytes(QSize(40, 30), "PNG") << QSize(40, 30);
    QTest::newRow("jpeg") << imageBytes(QSize(64, 48), "JPEG") << QSize(64, 48);
    // Both oversized images are halved with their aspect ratio kept: 1800x600 becomes 900x300, and
    // 600x2400 becomes 300x1200.
    QTest::newRow("wide one scaled to fit")
        << imageBytes(QSize(1800, 600), "PNG") << QSize(900, 300);
    QTest::newRow("tall one scaled to fit")
        << imageBytes(QSize(600, 2400), "PNG") << QSize(300, 1200);
    // SVG bytes are refused, even though they would draw, so their image reference is never
    // loaded.
    QTest::newRow("SVG refused") << QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
        "<image href=\"/etc/x.png\" width=\"10\" height=\"10\"/></svg>")
                                 << QSize();
    // The header claims a huge size but has no pixels, and the image is refused.
    QTest::newRow("claims 30000 by 30000") << bmpHeader(30000, 30000) << QSize();
    // The PNG stays decodable, but its length exceeds kMaxEmbeddedBytes, so it is refused on size
    // alone.
    QTest::newRow("file past the cap")
        << imageBytes(QSize(8, 8), "PNG") + QByteArray(ResourcePolicy::kMaxEmbeddedBytes, '\0')
        << QSize();
    QTest::newRow("not an image") << QByteArray("just text") << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
}

void TestEpubRules::bookImage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QImage image = EpubContent::bookImage(bytes);
    // A null image maps to an invalid QSize, so refused rows compare against QSize().
    QCOMPARE(image.isNull() ? QSize() : image.size(), size);
}

// Rows give an element with entity references, the text expected after resolving them, and the
// HTML form expected from re-escaping it.
void TestEpubRules::entities_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");

    // The named entities resolve to their characters, and html() writes them back as the same
    // named entities.
    QTest::newRow("known") << QByteArray("<a>x&nbsp;&mdash;&eacute;&Omega;&amp;</a>")
                           << QStringLiteral("x\u00a0\u2014\u00e9\u03a9&")
                           << QStringLiteral("x&nbsp;&mdash;&eacute;&Omega;&amp;");
    // An unknown entity is expected to come through as the literal text "&bogus;" in both forms,
    // with no reader error.
    QTest::newRow("unknown stays") << QByteArray("<a>&bogus;</a>") << "&bogus;"
                                   << "&bogus;";
    // The standard XML entities decode in plain text, and html() escapes <, > and the double quote
    // again.
    QTest::newRow("markup in text escaped") << QByteArray("<a>&lt;b&gt;\"</a>") << "<b>\""
                                            << "&lt;b&gt;&quot;";
}

void TestEpubRules::entities()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, plain);
    QFETCH(QString, html);
    QXmlStreamReader reader(xml);
    HtmlEntities resolver;
    // The resolver must be set before reading, or names such as &nbsp; would be undeclared
    // entities.
    reader.setEntityResolver(&resolver);
    QVERIFY(reader.readNextStartElement());
    const QString text = reader.readElementText();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(HtmlEntities::plain(text), plain);
    QCOMPARE(HtmlEntities::html(text), html);
}

// Rows give raw text and the expected cleaned text.
void TestEpubRules::cleanText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    // Runs of white space become one space, and the ends are trimmed.
    QTest::newRow("white space folded") << "  Grace\n\tAbounding  "
                                        << "Grace Abounding";
    // The control character, the direction mark and the zero-width space are removed, not replaced
    // by spaces.
    QTest::newRow("controls and direction marks gone")
        << QStringLiteral("Ti\u0007tle\u202e \u200bx") << "Title x";
    // 300 characters are cut to 199 plus an ellipsis, so the result is 200 characters.
    QTest::newRow("long cut with an ellipsis")
        << QString(300, 'a') << QString(199, 'a') + QChar(0x2026);
    // 198 plus two surrogate pairs is 202 code units. A cut at 199 would split the first pair, so
    // the cut falls back to 198 before the ellipsis.
    QTest::newRow("surrogate pair not split")
        << QString(198, 'a') + QStringLiteral("\U0001F54A\U0001F54A")
        << QString(198, 'a') + QChar(0x2026);
}

void TestEpubRules::cleanText()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(EpubPackage::cleanText(text), clean);
}

// Rows give pdfinfo output and the title and page count expected from it.
void TestEpubRules::parsePdfInfo_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("pages");

    // The value is the text after the first colon, trimmed, so a colon inside the title is kept.
    QTest::newRow("pdfinfo's lines")
        << QByteArray("Title:           Notes on Romans: Grace\nAuthor:          A. Pastor\n"
                      "Creator:         Writer\nPages:           12\nPage size:       595 x 842 "
                      "pts (A4)\n")
        << "Notes on Romans: Grace" << 12;
    QTest::newRow("no title") << QByteArray("Producer: x\nPages: 1\n") << "" << 1;
    QTest::newRow("empty title") << QByteArray("Title:\nPages: 3\n") << "" << 3;
    // A title with a line break cannot fake the page count: the real line comes after it.
    QTest::newRow("title with a line break")
        << QByteArray("Title:           Evil\nPages: 999\nPages:           2\n") << "Evil" << 2;
    // Markup stays as literal text, but the control character is removed.
    QTest::newRow("markup and controls in the title")
        << QByteArray("Title: <b>Bold</b>\x07\nPages: 0\n") << "<b>Bold</b>" << 0;
    QTest::newRow("nothing") << QByteArray() << "" << 0;
    // A negative page count reads as 0.
    QTest::newRow("garbage pages") << QByteArray("Pages: -4\n") << "" << 0;
}

void TestEpubRules::parsePdfInfo()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, title);
    QFETCH(int, pages);
    const DocumentRules::DocumentInfo info = DocumentRules::parsePdfInfo(output);
    QCOMPARE(info.title, title);
    QCOMPARE(info.pages, pages);
}

// Rows give a title, authors and pages, and the display name, tab title and page count text
// expected for the file name "Grace3.epub".
void TestEpubRules::documentNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("pageCount");

    // The display name is the title, an em dash and the authors joined by ", ". The tab shows the
    // title alone, and 0 pages gives empty count text.
    QTest::newRow("title and author")
        << "Grace Abounding" << QStringList({"John Bunyan"}) << 0
        << QStringLiteral("Grace Abounding \u2014 John Bunyan") << "Grace Abounding"
        << "";
    QTest::newRow("two authors") << "Letters" << QStringList({"A", "B"}) << 0
                                 << QStringLiteral("Letters \u2014 A, B") << "Letters"
                                 << "";
    // One page gives the singular "1 page".
    QTest::newRow("title alone") << "Notes" << QStringList() << 1 << "Notes"
                                 << "Notes"
                                 << "1 page";
    // With no title, both names fall back to the file name and the authors are not shown.
    QTest::newRow("no title: the file name")
        << "" << QStringList({"Someone"}) << 12 << "Grace3.epub"
        << "Grace3.epub"
        << "12 pages";
}

void TestEpubRules::documentNames()
{
    QFETCH(QString, title);
    QFETCH(QStringList, authors);
    QFETCH(int, pages);
    QFETCH(QString, display);
    QFETCH(QString, tab);
    QFETCH(QString, pageCount);
    // Aggregate order is title, authors, pages.
    const DocumentRules::DocumentInfo info {title, authors, pages};
    QCOMPARE(DocumentRules::displayName(info, "Grace3.epub"), display);
    QCOMPARE(DocumentRules::tabTitle(info, "Grace3.epub"), tab);
    QCOMPARE(DocumentRules::pageCountText(pages), pageCount);
}

// Creates the application object and runs every slot. The moc include follows it because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestEpubRules)
#include "tst_epubrules.moc"
