/*
 * Implements the library and reader rules as free functions of paths, tool output and numbers,
 * with no state kept between calls. The type comes from the lower-cased suffix and the other
 * checks build on it. Page texts are fixed HTML templates filled with QString::arg. pdfinfo output
 * is parsed line by line into a DocumentInfo, which the naming functions then turn into display
 * text.
 */
#include "library/documentrules.h"

#include "library/epubpackage.h"
#include "platform/platform.h"

#include <QFileInfo>

#include <limits>

namespace DocumentRules {

namespace {

const char kPdfLoadingPage[] =
    "<div style='text-align:center; padding: 20px;'><h3>Extracting PDF Text...</h3></div>";
const char kPdfErrorPage[] =
    "<div style='text-align:center; padding-top: 100px;'><h3>PDF Viewing Error</h3>"
    "<p>Could not extract text from this PDF.</p></div>";
const char kPdfTextPage[] =
    "<html><body style='white-space: pre-wrap; line-height: 1.8; font-family: serif;'>"
    "%1</body></html>";
const char kEpubLoadingPage[] =
    "<div style='text-align:center; padding: 20px;'><h3>Loading EPUB Content...</h3></div>";
const char kEpubErrorPage[] =
    "<div style='text-align:center; padding-top: 100px;'><h3>EPUB Loading Error</h3>"
    "<p>Could not extract HTML content from this EPUB.</p></div>";
// %1 and %2 are the kind of document and %3 is the limit in whole MB.
const char kTooLargePage[] =
    "<div style='text-align:center; padding-top: 100px;'><h3>%1 Too Large</h3>"
    "<p>This %2 holds more than %3 MB of text, the most the reader opens. "
    "Open it in the system viewer instead.</p></div>";

// Each zoom step changes the font size by 2 points; at 8 or below, zooming out leaves the size
// unchanged.
constexpr int kZoomStep = 2;
constexpr int kSmallestFontSize = 8;

QString lowerSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

DocumentType documentType(const QString &path)
{
    // The suffix is taken after the last dot: "a.tar.PDF" is a PDF, and a name with no dot is
    // Other.
    const QString suffix = lowerSuffix(path);
    if (suffix == QLatin1String("pdf"))
        return DocumentType::Pdf;
    if (suffix == QLatin1String("epub"))
        return DocumentType::Epub;
    return DocumentType::Other;
}

bool isLibraryDocument(const QString &fileName)
{
    return documentType(fileName) != DocumentType::Other;
}

QString iconNameFor(const QString &fileName)
{
    // Any name whose suffix is not pdf gets the EPUB icon, so "x.txt" would too.
    return lowerSuffix(fileName) == QLatin1String("pdf") ? QStringLiteral("document-pdf")
                                                         : QStringLiteral("document-epub");
}

QString toolProgram(const QString &name, const QString &utilsFolder)
{
    // With an empty folder, or no such file in it, the bare name is returned and QProcess searches
    // the PATH for it.
    if (!utilsFolder.isEmpty()) {
        const QString bundled =
            utilsFolder + QLatin1Char('/') + name + Platform::executableSuffix();
        if (QFileInfo(bundled).isFile())
            return bundled;
    }
    return name;
}

QStringList pdfTextArguments(const QString &path)
{
    // The trailing "-" sends pdftotext's text to standard output instead of a file.
    return {QStringLiteral("-layout"), absolute(path), QStringLiteral("-")};
}

bool needsPrivateCopy(const QString &path)
{
    // The characters unzip's pattern matching treats specially. A path with any one of them, such
    // as "book[1].epub", needs the plain-named link or copy.
    static const QString patternCharacters = QStringLiteral("*?[]\\");
    for (const QChar c : path) {
        if (patternCharacters.contains(c))
            return true;
    }
    return false;
}

QString pdfLoadingPage()
{
    return QString::fromLatin1(kPdfLoadingPage);
}

QString pdfErrorPage()
{
    return QString::fromLatin1(kPdfErrorPage);
}

QString pdfTextPage(const QString &text)
{
    // The text is HTML-escaped before it goes into the pre-wrap template, so any markup in the
    // PDF's text shows as text.
    return QString::fromLatin1(kPdfTextPage).arg(text.toHtmlEscaped());
}

QString epubLoadingPage()
{
    return QString::fromLatin1(kEpubLoadingPage);
}

QString epubErrorPage()
{
    return QString::fromLatin1(kEpubErrorPage);
}

QString tooLargePage(DocumentType type, qint64 limitBytes)
{
    const bool pdf = type == DocumentType::Pdf;
    // Integer division: a 32 MB limit shows as 32, and a limit under 1 MB would show as 0.
    return QString::fromLatin1(kTooLargePage)
        .arg(pdf ? QStringLiteral("PDF") : QStringLiteral("EPUB"),
             pdf ? QStringLiteral("PDF") : QStringLiteral("book"),
             QString::number(limitBytes / (1024 * 1024)));
}

QStringList pdfInfoArguments(const QString &path)
{
    // -enc UTF-8 makes pdfinfo write its fields in UTF-8, which parsePdfInfo reads with fromUtf8.
    return {QStringLiteral("-enc"), QStringLiteral("UTF-8"), absolute(path)};
}

DocumentInfo parsePdfInfo(const QByteArray &output)
{
    DocumentInfo info;
    bool titleSeen = false;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        // A line with no colon, or with a colon first, is skipped. The value is everything after
        // the first colon, so "Title: A: B" gives "A: B".
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        // Only the first Title counts, so a later line that a broken title makes look like
        // "Title:" cannot replace it.
        if (key == "Title" && !titleSeen) {
            titleSeen = true;
            info.title = EpubPackage::cleanText(value);
        } else if (key == "Pages") {
            bool ok = false;
            // Each Pages line overwrites the one before. A value that is not a number, or is 0 or
            // less, gives 0: "Pages: abc" gives 0.
            const int pages = value.toInt(&ok);
            info.pages = ok && pages > 0 ? pages : 0;
        }
    }
    return info;
}

QString displayName(const DocumentInfo &info, const QString &fileName)
{
    if (info.title.isEmpty())
        return fileName;
    if (info.authors.isEmpty())
        return info.title;
    // For example, the title "Notes" with authors "A" and "B" gives "Notes — A, B".
    return info.title + QStringLiteral(" \u2014 ") + info.authors.join(QStringLiteral(", "));
}

QString tabTitle(const DocumentInfo &info, const QString &fileName)
{
    return info.title.isEmpty() ? fileName : info.title;
}

QString pageCountText(int pages)
{
    if (pages <= 0)
        return QString();
    // 1 gives "1 page" and 12 gives "12 pages"; 0 or a negative count gives an empty string.
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

int zoomedIn(int fontSize)
{
    // Near INT_MAX the size is left unchanged, so adding the step cannot overflow.
    if (fontSize > std::numeric_limits<int>::max() - kZoomStep)
        return fontSize;
    return fontSize + kZoomStep;
}

int zoomedOut(int fontSize)
{
    // A size above 8 steps down by 2 even when that lands below 8: 9 becomes 7, which then stays.
    return fontSize <= kSmallestFontSize ? fontSize : fontSize - kZoomStep;
}

} // namespace DocumentRules
