// content.xml of an OpenDocument sermon from outside, turned into the editor's HTML.
#include "fuzzsupport.h"

#include "sermon/sermonfiles.h"

#include <QStringList>

namespace {

// The only markup the conversion writes; all text from the file is escaped.
const QStringList &ownTags()
{
    static const QStringList tags = {
        QStringLiteral("<html>"),  QStringLiteral("<body>"), QStringLiteral("</body>"),
        QStringLiteral("</html>"), QStringLiteral("<p>"),    QStringLiteral("</p>"),
        QStringLiteral("<h2>"),    QStringLiteral("</h2>"),  QStringLiteral("<br/>")};
    return tags;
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
    const QString html = SermonFiles::contentXmlToHtml(bytes);

    FUZZ_CHECK(html.startsWith(QLatin1String("<html><body>"))
                   && html.endsWith(QLatin1String("</body></html>")),
               "not a whole page: %s", qPrintable(html.left(200)));
    for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0;
         at = html.indexOf(QLatin1Char('<'), at + 1)) {
        bool known = false;
        for (const QString &tag : ownTags())
            known = known || QStringView(html).mid(at).startsWith(tag);
        FUZZ_CHECK(known, "markup from the file reached the page: %s",
                   qPrintable(html.mid(at, 80)));
    }
    FUZZ_CHECK(html.count(QLatin1String("<p>")) >= html.count(QLatin1String("</p>"))
                   && html.count(QLatin1String("<h2>")) >= html.count(QLatin1String("</h2>")),
               "a block closed that was never opened");

    // A cut-off file gives the start of the same page: nothing read before the cut changes.
    if (size > 1) {
        const qsizetype cut = qsizetype(size) * data[0] / 256;
        const QString part = SermonFiles::contentXmlToHtml(bytes.left(cut));
        const QString body = part.chopped(int(qstrlen("</body></html>")));
        // The text piece at the cut may be shorter, so compare up to the last tag.
        const QString stable = body.left(body.lastIndexOf(QLatin1Char('>')) + 1);
        FUZZ_CHECK(html.startsWith(stable), "the cut file reads differently:\n%s\n---\n%s",
                   qPrintable(stable.left(300)), qPrintable(html.left(300)));
    }
    return 0;
}
