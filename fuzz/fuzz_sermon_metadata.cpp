// The JSON metadata record inside a sermon archive, from outside.
#include "fuzzsupport.h"

#include "sermon/sermonfiles.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SermonFiles::Metadata read;
    // The result is compared below with Qt's own JSON parse of the same bytes.
    const bool ok = SermonFiles::parseMetadata(bytes, &read);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // The record is accepted exactly when the top level is an object whose "html" value is a
    // string. For example, {"html": 1} must be rejected and {"html": ""} accepted.
    const bool expected =
        document.isObject() && document.object().value(QStringLiteral("html")).isString();
    FUZZ_CHECK(ok == expected, "accepted %d, html string present %d", ok, expected);
    if (!ok)
        return 0;
    // An invalid date passes this check; a valid one must have a year from 0 to 9999.
    FUZZ_CHECK(!read.date.isValid() || (read.date.year() >= 0 && read.date.year() <= 9999),
               "date %s cannot be written back", qPrintable(read.date.toString()));

    // What was read is written back and reads the same.
    SermonFiles::Metadata again;
    // The record written by metadataJson must be accepted again and give the same title, subject,
    // passage, date and html.
    const QByteArray json = SermonFiles::metadataJson(read);
    FUZZ_CHECK(SermonFiles::parseMetadata(json, &again), "own record rejected:\n%s",
               json.constData());
    FUZZ_CHECK(again.title == read.title && again.subject == read.subject
                   && again.passage == read.passage && again.date == read.date
                   && again.html == read.html,
               "the record changed on a round trip:\n%s", json.constData());
    return 0;
}
