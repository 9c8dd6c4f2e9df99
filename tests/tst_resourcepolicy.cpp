#include "policy/resourcepolicy.h"
#include "ui/safetextbrowser.h"
#include "ui/safetextedit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QtTest>

#include <memory>

// What any rich text of the program may load, whatever it names. Whether views really read
// nothing is shown with real files, devices and pipes in tst_outsidecontent.
class TestResourcePolicy : public QObject
{
    Q_OBJECT

private slots:
    void resource_data();
    void resource();
    void defaultProvider_isThePolicy();
    void safeTextBrowser_answersThroughThePolicy();
    void savedDocument_holdsNoFileItNames_data();
    void savedDocument_holdsNoFileItNames();
    void safeHtml_keepsOnlyWhatNamesNothingOutside_data();
    void safeHtml_keepsOnlyWhatNamesNothingOutside();
};

namespace {

QByteArray pngBytes()
{
    QImage image(2, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString dataPng()
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64());
}

QSize splashSize()
{
    return QImage(QStringLiteral(":/splash.png")).size();
}

QByteArray helpBytes()
{
    QFile file(QStringLiteral(":/help.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestResourcePolicy::resource_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QUrl>("url");
    // "image WxH", "help bytes" or "placeholder"
    QTest::addColumn<QString>("expected");

    const int image = QTextDocument::ImageResource;
    const int html = QTextDocument::HtmlResource;
    const int css = QTextDocument::StyleSheetResource;
    const int unknown = -1;
    const QString splash =
        QStringLiteral("image %1x%2").arg(splashSize().width()).arg(splashSize().height());

    QTest::newRow("qrc image") << image << QUrl("qrc:/splash.png") << splash;
    QTest::newRow("colon path image") << image << QUrl(":/splash.png") << splash;
    QTest::newRow("qrc image, type unknown") << unknown << QUrl("qrc:/splash.png") << splash;
    QTest::newRow("qrc page") << html << QUrl("qrc:/help.html") << "help bytes";
    QTest::newRow("qrc page, type unknown") << unknown << QUrl("qrc:/help.html") << "help bytes";
    // Bytes that are no image would send Qt to load the name as a file.
    QTest::newRow("qrc page asked as image") << image << QUrl("qrc:/help.html") << "placeholder";
    QTest::newRow("missing qrc") << image << QUrl("qrc:/nothing.png") << "placeholder";
    // Dot segments stay inside the resources; there is no such resource.
    QTest::newRow("qrc climbing out") << image << QUrl("qrc:/../../etc/passwd") << "placeholder";
    QTest::newRow("colon path climbing out") << css << QUrl(":/../../etc/passwd") << "placeholder";

    QTest::newRow("data png") << image << QUrl(dataPng()) << "image 2x3";
    QTest::newRow("data png, type unknown") << unknown << QUrl(dataPng()) << "image 2x3";
    QTest::newRow("data as style sheet")
        << css << QUrl("data:text/css,p{color:red}") << "placeholder";
    QTest::newRow("data not an image") << image << QUrl("data:text/plain,hello") << "placeholder";
    QTest::newRow("data over the cap")
        << image
        << QUrl(QStringLiteral("data:image/png;base64,")
                + QString(ResourcePolicy::kMaxEmbeddedBytes * 2, QLatin1Char('A')))
        << "placeholder";

    QTest::newRow("device") << image << QUrl("/dev/zero") << "placeholder";
    QTest::newRow("device as page") << html << QUrl("/dev/zero") << "placeholder";
    QTest::newRow("file url") << css << QUrl("file:///etc/passwd") << "placeholder";
    QTest::newRow("relative") << image << QUrl("../.ssh/id_rsa") << "placeholder";
    QTest::newRow("network") << image << QUrl("http://example.com/a.png") << "placeholder";
}

void TestResourcePolicy::resource()
{
    QFETCH(int, type);
    QFETCH(QUrl, url);
    QFETCH(QString, expected);

    const QVariant value = ResourcePolicy::resource(type, url);
    const bool real = expected != QLatin1String("placeholder");
    QCOMPARE(ResourcePolicy::allows(type, url), real);
    if (expected == QLatin1String("help bytes")) {
        QCOMPARE(value.userType(), QMetaType::QByteArray);
        QCOMPARE(value.toByteArray(), helpBytes());
        return;
    }
    // Never null and never invalid: either would make Qt load the name itself.
    QCOMPARE(value.userType(), QMetaType::QImage);
    const QImage shown = value.value<QImage>();
    QVERIFY(!shown.isNull());
    const QSize size = real ? QSize(expected.section(' ', 1).section('x', 0, 0).toInt(),
                                    expected.section('x', 1).toInt())
                            : QSize(1, 1);
    QCOMPARE(shown.size(), size);
    if (type == -1)
        QCOMPARE(ResourcePolicy::resourceFor(url), value);
}

void TestResourcePolicy::defaultProvider_isThePolicy()
{
    using Provider = QVariant (*)(const QUrl &);
    const QTextDocument::ResourceProvider provider = QTextDocument::defaultResourceProvider();
    const Provider *installed = provider.target<Provider>();
    QVERIFY(installed);
    QVERIFY(*installed == &ResourcePolicy::resourceFor);
}

void TestResourcePolicy::safeTextBrowser_answersThroughThePolicy()
{
    SafeTextBrowser browser;
    QCOMPARE(browser.loadResource(QTextDocument::ImageResource, QUrl("/dev/zero"))
                 .value<QImage>()
                 .size(),
             QSize(1, 1));
    QCOMPARE(
        browser.loadResource(QTextDocument::ImageResource, QUrl(dataPng())).value<QImage>().size(),
        QSize(2, 3));

    // Its own page is found among the resources, and drawn with its resource images.
    browser.setSource(QUrl("qrc:/help.html"));
    QVERIFY(!browser.toPlainText().isEmpty());
    browser.setHtml(QStringLiteral("<img src=\"qrc:/splash.png\"><img src=\"%1\">").arg(dataPng()));
    const QVariant splash =
        browser.document()->resource(QTextDocument::ImageResource, QUrl("qrc:/splash.png"));
    QCOMPARE(splash.value<QImage>().size(), splashSize());
}

void TestResourcePolicy::savedDocument_holdsNoFileItNames_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("editor") << "editor";
    QTest::newRow("browser") << "browser";
}

void TestResourcePolicy::savedDocument_holdsNoFileItNames()
{
    QFETCH(QString, view);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray secret = "-----BEGIN OPENSSH PRIVATE KEY----- not to be shared";
    QFile file(dir.filePath(QStringLiteral("id_rsa")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size());
    file.close();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("work"))));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));

    // Invisible in the editor, yet the OpenDocument writer asks the document for each image.
    const QString html = QStringLiteral("<p>Sermon<img src=\"../id_rsa\" width=\"0\" height=\"0\">"
                                        "<img src=\"%1\" width=\"0\" height=\"0\">"
                                        "<img src=\"%2\"></p>")
                             .arg(file.fileName(), QUrl::fromLocalFile(file.fileName()).toString());
    std::unique_ptr<QTextEdit> edit;
    if (view == QLatin1String("editor"))
        edit = std::make_unique<SafeTextEdit>();
    else
        edit = std::make_unique<SafeTextBrowser>();
    edit->setHtml(html);
    const QString odt = dir.filePath(QStringLiteral("sermon.odt"));
    QTextDocumentWriter writer(odt, "odf");
    const bool written = writer.write(edit->document());
    QDir::setCurrent(previous);
    QVERIFY(written);

    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), odt});
    QVERIFY(unzip.waitForFinished());
    const QByteArray members = unzip.readAllStandardOutput();
    QVERIFY(members.contains("Sermon"));
    QVERIFY2(!members.contains(secret), "the saved document holds the named file");
}

void TestResourcePolicy::safeHtml_keepsOnlyWhatNamesNothingOutside_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected"); // empty: unchanged

    const QString verse =
        QStringLiteral("<div style='background: #252526; color: #d4d4d4;'><b style='color: "
                       "#569cd6;'>John 3:16</b><br/><br/><span style='color: #9d9d9d;'>16</span> "
                       "For God so loved the world.</div>");
    QTest::newRow("verse preview") << verse << QString();
    QTest::newRow("plain words") << QStringLiteral("Grace & truth") << QString();
    QTest::newRow("own image") << QStringLiteral("<p>a<img src=\"qrc:/bible.png\">b</p>")
                               << QString();
    QTest::newRow("embedded image")
        << QStringLiteral("<p>a<img src=\"%1\">b</p>").arg(dataPng()) << QString();
    QTest::newRow("link to a file is no load")
        << QStringLiteral("<a href=\"/dev/zero\">here</a>") << QString();

    const QString text = QStringLiteral("<p>Before &amp; after<br>next</p>");
    const QString wrapped = QStringLiteral("<p>Before & after</p><p>next%1</p>");
    QTest::newRow("device image") << wrapped.arg("<img src=\"/dev/zero\">") << text;
    QTest::newRow("invisible image")
        << wrapped.arg("<img src=\"../.ssh/id_rsa\" width=\"0\" height=\"0\">") << text;
    QTest::newRow("network image") << wrapped.arg("<img src=\"http://127.0.0.1/a.png\">") << text;
    QTest::newRow("file url image") << wrapped.arg("<img src=\"file:///etc/passwd\">") << text;
    QTest::newRow("span background")
        << wrapped.arg("<span style=\"background-image: url(/dev/zero)\"></span>") << text;
    QTest::newRow("table background")
        << QStringLiteral("<p>Before &amp; after</p><table background=\"../secret\"><tr><td>next"
                          "</td></tr></table>")
        << text;
    QTest::newRow("body background") << QStringLiteral(
        "<body background=\"/dev/zero\"><p>Before &amp; after</p><p>next</p></body>")
                                     << text;
    QTest::newRow("linked style sheet")
        << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                          "href=\"../secret.css\"></head>"
                          "<body>%1</body></html>")
               .arg(wrapped.arg(QString()))
        << text;
    QTest::newRow("imported style sheet")
        << QStringLiteral("<style>@import url(/dev/zero);</style>") + wrapped.arg(QString())
        << text;
    QTest::newRow("embedded bytes that are no image")
        << wrapped.arg("<img src=\"data:text/plain,/dev/zero\">") << text;
    QTest::newRow("own page as image") << wrapped.arg("<img src=\"qrc:/help.html\">") << text;
    QTest::newRow("markup in the text stays text")
        << QStringLiteral("<p>&lt;b&gt; x</p><img src=\"/dev/zero\">")
        << QStringLiteral("<p>&lt;b&gt; x</p>");
}

void TestResourcePolicy::safeHtml_keepsOnlyWhatNamesNothingOutside()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const QString safe = ResourcePolicy::safeHtml(html);
    QCOMPARE(safe, expected.isEmpty() ? html : expected);
}

QTEST_MAIN(TestResourcePolicy)
#include "tst_resourcepolicy.moc"
