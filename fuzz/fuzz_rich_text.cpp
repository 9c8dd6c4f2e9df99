// Rich text from outside (verses, dictionary entries, book chapters, AI replies) as the
// program shows it: in a text view, and through the cleaning for labels and tool tips. Laid
// out and drawn, whatever it names as an image, background or style sheet, nothing may
// ever be read: the view's answers must leave Qt nothing to load itself, and what the
// cleaning lets through must ask for our own resources or embedded images only.
#include "fuzzsupport.h"

#include "policy/resourcepolicy.h"
#include "ui/safetextbrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

namespace {

// The text view of the program; every answer it gives is checked on its way out.
class CheckedBrowser : public SafeTextBrowser
{
public:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QVariant answer = SafeTextBrowser::loadResource(type, name);
        // Anything else would send Qt on to read the name as a file.
        FUZZ_CHECK(answer.isValid(), "no answer for [%s]", qPrintable(name.toString()));
        if (type == QTextDocument::ImageResource)
            FUZZ_CHECK(answer.userType() == QMetaType::QImage && !answer.value<QImage>().isNull(),
                       "no image for [%s]", qPrintable(name.toString()));
        return answer;
    }
};

// A document as a label holds it: notes every request Qt would serve by reading a file.
class LabelDocument : public QTextDocument
{
public:
    QList<QUrl> outside;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        // An image without a name is drawn blank; Qt never looks an empty name up.
        if (!name.isEmpty() && !ResourcePolicy::allows(type, name))
            outside.append(name);
        return ResourcePolicy::resource(type, name);
    }
};

void drawDocument(QTextDocument *document)
{
    document->setTextWidth(320);
    QImage canvas(320, 240, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    document->drawContents(&painter, QRectF(canvas.rect()));
    painter.end();
    (void)document->documentLayout()->documentSize();
}

} // namespace

// fontconfig keeps a block of its set-up unreachable for the life of the process; it is
// made once, before any input.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *args[] = {(*argv)[0], nullptr};
    // Never destroyed: taking the application apart at exit leaves pieces of the font
    // caches behind, which the leak check would report as a finding of the last input.
    static QApplication *app = new QApplication(argc, args);
    Q_UNUSED(app);

    // Fonts, glyph caches and image plugins are set up once per process and kept; doing it
    // here keeps them out of the leak check of the first input.
    SafeTextBrowser warmUp;
    warmUp.setHtml(QStringLiteral(
        "<h1>a</h1><h2>b</h2><p><b>c</b> <i>d</i> <tt>e</tt> <small>f</small> <big>g</big></p>"
        "<pre>h</pre><table border=\"1\"><tr><td>i</td></tr></table><ul><li>j</li></ul>"
        "<img src=\"qrc:/splash.png\" width=\"4\" height=\"4\">"));
    drawDocument(warmUp.document());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    CheckedBrowser view;
    view.setHtml(html);
    drawDocument(view.document());

    const QString cleaned = ResourcePolicy::safeHtml(html);
    LabelDocument label;
    label.setHtml(cleaned);
    drawDocument(&label);
    FUZZ_CHECK(label.outside.isEmpty(), "cleaned text still asks for [%s]",
               qPrintable(label.outside.first().toString()));
    FUZZ_CHECK(ResourcePolicy::safeHtml(cleaned) == cleaned, "cleaning twice changes it");
    return 0;
}
