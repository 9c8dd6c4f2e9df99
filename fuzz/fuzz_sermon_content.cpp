// content.xml (and styles.xml) of an OpenDocument sermon from outside, read into the
// editor's document. Whatever the file says, the document may only hold pictures it carries
// itself, and a cut-off file reads as the start of the whole one.
#include "fuzzsupport.h"

#include "sermon/odfreader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// What follows this comment in an input is styles.xml.
const QByteArray kStylesMark = "<!--styles.xml-->";

const QHash<QString, QByteArray> &pictures()
{
    static const QHash<QString, QByteArray> members = [] {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QHash<QString, QByteArray> {{QStringLiteral("Pictures/a.png"), png},
                                           {QStringLiteral("Pictures/b.png"), "no picture"}};
    }();
    return members;
}

QString textOf(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void checkPictures(const QTextDocument &document)
{
    for (const QTextFormat &format : document.allFormats()) {
        if (!format.isImageFormat())
            continue;
        const QString name = format.toImageFormat().name();
        FUZZ_CHECK(name.startsWith(QLatin1String("data:image/")),
                   "a picture from outside the file: %s", qPrintable(name.left(120)));
    }
}

} // namespace

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureGuiApplication((*argv)[0]);
    // Fonts and image plugins are set up once; keep them out of the first input's leak check.
    QTextDocument warmUp;
    OdfReader::Package package;
    package.content = "<office:document-content "
                      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                      "<office:text><text:p>a</text:p></office:text></office:body>"
                      "</office:document-content>";
    package.pictures = pictures();
    OdfReader::read(package, &warmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    OdfReader::Package package;
    const qsizetype mark = bytes.indexOf(kStylesMark);
    package.content = mark < 0 ? bytes : bytes.left(mark);
    package.styles = mark < 0 ? QByteArray() : bytes.mid(mark + kStylesMark.size());
    package.pictures = pictures();

    QTextDocument document;
    const OdfReader::Summary summary = OdfReader::read(package, &document);
    checkPictures(document);
    FUZZ_CHECK(summary.images <= OdfReader::kMaxPictures, "%d pictures", summary.images);
    for (const QString &member : OdfReader::pictureMembers(package.content))
        FUZZ_CHECK(OdfReader::isPictureMember(member), "asks for %s", qPrintable(member));

    // A cut-off file gives the start of the same text: nothing read before the cut changes.
    // Notes move to the end and tables grow columns as rows come, so those are left out.
    const QByteArray &content = package.content;
    if (content.size() > 1 && !content.contains("note") && !content.contains("table")) {
        const qsizetype cut = content.size() * data[0] / 256;
        OdfReader::Package part = package;
        part.content = content.left(cut);
        QTextDocument partDocument;
        OdfReader::read(part, &partDocument);
        checkPictures(partDocument);
        const QString whole = textOf(document);
        const QString start = textOf(partDocument);
        // The paragraph at the cut may be shorter, so compare up to its start.
        const QString stable = start.left(start.lastIndexOf(QLatin1Char('\n')) + 1);
        FUZZ_CHECK(whole.startsWith(stable), "the cut file reads differently:\n%s\n---\n%s",
                   qPrintable(stable.left(300)), qPrintable(whole.left(300)));
    }
    return 0;
}
