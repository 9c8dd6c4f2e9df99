#include "library/documentrules.h"

#include "data/xmlbytes.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QXmlStreamReader>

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
const char kTooLargePage[] =
    "<div style='text-align:center; padding-top: 100px;'><h3>%1 Too Large</h3>"
    "<p>This %2 holds more than %3 MB of text, the most the reader opens. "
    "Open it in the system viewer instead.</p></div>";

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
    return lowerSuffix(fileName) == QLatin1String("pdf") ? QStringLiteral("document-pdf")
                                                         : QStringLiteral("document-epub");
}

QString toolProgram(const QString &name, const QString &utilsFolder)
{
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
    return {QStringLiteral("-layout"), absolute(path), QStringLiteral("-")};
}

QStringList epubContentArguments(const QString &path)
{
    return {QStringLiteral("-p"), absolute(path), QStringLiteral("*.html"),
            QStringLiteral("*.xhtml")};
}

QStringList epubTocArguments(const QString &path)
{
    return {QStringLiteral("-p"), absolute(path), QStringLiteral("*.ncx")};
}

bool needsPrivateCopy(const QString &path)
{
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
    return QString::fromLatin1(kTooLargePage)
        .arg(pdf ? QStringLiteral("PDF") : QStringLiteral("EPUB"),
             pdf ? QStringLiteral("PDF") : QStringLiteral("book"),
             QString::number(limitBytes / (1024 * 1024)));
}

QList<TocEntry> parseNcx(const QByteArray &ncx)
{
    QList<TocEntry> entries;
    QXmlStreamReader xml(repairedUtf8Xml(ncx));
    // The entry read last, until its target is found.
    bool awaitingTarget = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("navLabel")) {
            if (!xml.readNextStartElement() || xml.name() != QLatin1String("text"))
                continue;
            const QString label = xml.readElementText();
            if (xml.hasError())
                break;
            entries.append({label, QString()});
            awaitingTarget = true;
        } else if (awaitingTarget && xml.name() == QLatin1String("content")) {
            const QString src = xml.attributes().value(QLatin1String("src")).toString();
            const int hash = src.lastIndexOf(QLatin1Char('#'));
            if (hash >= 0 && hash + 1 < src.size())
                entries.last().fragment = src.mid(hash + 1);
            awaitingTarget = false;
        }
    }
    return entries;
}

int zoomedIn(int fontSize)
{
    if (fontSize > std::numeric_limits<int>::max() - kZoomStep)
        return fontSize;
    return fontSize + kZoomStep;
}

int zoomedOut(int fontSize)
{
    return fontSize <= kSmallestFontSize ? fontSize : fontSize - kZoomStep;
}

} // namespace DocumentRules
