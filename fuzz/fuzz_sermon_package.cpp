// meta.xml and META-INF/manifest.xml of an OpenDocument sermon from outside (a file another
// program saved).
#include "fuzzsupport.h"

#include "sermon/sermonpackage.h"

#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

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
