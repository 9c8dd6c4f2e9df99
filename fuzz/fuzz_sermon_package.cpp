// meta.xml and META-INF/manifest.xml of an OpenDocument sermon from outside (a file another
// program saved), and the mending of content.xml on save (which must never lose a word).
#include "fuzzsupport.h"

#include "sermon/odfcontentfix.h"
#include "sermon/sermonpackage.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace {

// Every word of a document, without the white space between elements a rewrite may drop.
QString wordsOf(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString words;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::Characters)
            continue;
        for (const QChar c : reader.text()) {
            if (!c.isSpace())
                words += c;
        }
    }
    return words;
}

void checkContentFix(const QByteArray &bytes)
{
    OdfContentFix::Marks marks;
    marks.headingStyles = {{QStringLiteral("p1"), 1}, {QStringLiteral("p2"), 2}};
    marks.separatorStyle = QStringLiteral("p3");
    OdfContentFix::TableBlock first;
    OdfContentFix::TableBlock listed;
    listed.column = 1;
    listed.list = 7;
    listed.listStyle = QStringLiteral("L7");
    listed.level = 2;
    marks.tables = {{first, first, listed}};

    const QByteArray fixed = OdfContentFix::fixContent(bytes, marks);
    if (fixed == bytes)
        return;
    QXmlStreamReader reader(fixed);
    while (!reader.atEnd())
        reader.readNext();
    FUZZ_CHECK(!reader.hasError(), "mended content is not well-formed:\n%s", fixed.constData());
    FUZZ_CHECK(wordsOf(fixed) == wordsOf(bytes), "mending changed the words:\n%s",
               fixed.constData());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkContentFix(bytes);

    QMap<QString, QString> entries;
    if (SermonPackage::parseManifest(bytes, &entries)) {
        // The members it names make a manifest of our own that reads back.
        QStringList members = entries.keys();
        members.removeAll(QStringLiteral("/"));
        QMap<QString, QString> again;
        const QByteArray manifest = SermonPackage::manifestXml(members);
        FUZZ_CHECK(SermonPackage::parseManifest(manifest, &again), "own manifest rejected:\n%s",
                   manifest.constData());
    }

    SermonFiles::Metadata read;
    if (!SermonPackage::parseMetaXml(bytes, &read))
        return 0;
    FUZZ_CHECK(read.html.isEmpty(), "meta.xml gave a manuscript");
    FUZZ_CHECK(!read.date.isValid() || (read.date.year() >= 0 && read.date.year() <= 9999),
               "date %s cannot be written back", qPrintable(read.date.toString()));

    // What was read is written back and reads the same.
    const QByteArray xml =
        SermonPackage::metaXml(read, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    SermonFiles::Metadata again;
    FUZZ_CHECK(SermonPackage::parseMetaXml(xml, &again), "own meta.xml rejected:\n%s",
               xml.constData());
    FUZZ_CHECK(again.title == read.title && again.subject == read.subject
                   && again.passage == read.passage && again.date == read.date
                   && again.hasPrepSheet == read.hasPrepSheet && again.prepSheet == read.prepSheet
                   && again.prepSheetFromReply == read.prepSheetFromReply,
               "the metadata changed on a round trip:\n%s", xml.constData());
    return 0;
}
