#include "ui/resourcepolicy.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <sys/stat.h>

// What any rich text of the program may load, whatever it names.
class TestResourcePolicy : public QObject
{
    Q_OBJECT

private slots:
    void resourceFor_data();
    void resourceFor();
    void documentWithHostileImages_neverReadsThem();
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
} // namespace

void TestResourcePolicy::resourceFor_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected"); // "own", "embedded" or "placeholder"

    const QByteArray png = pngBytes().toBase64();
    QTest::newRow("qrc") << QUrl(QStringLiteral("qrc:/splash.png")) << "own";
    QTest::newRow("colon path") << QUrl(QStringLiteral(":/splash.png")) << "own";
    QTest::newRow("data png") << QUrl(QStringLiteral("data:image/png;base64,") + png)
                              << "embedded";
    QTest::newRow("data not an image")
        << QUrl(QStringLiteral("data:text/plain,hello")) << "placeholder";
    QTest::newRow("data over the cap")
        << QUrl(QStringLiteral("data:image/png;base64,")
                + QString(ResourcePolicy::kMaxEmbeddedBytes * 2, QLatin1Char('A')))
        << "placeholder";
    QTest::newRow("device") << QUrl(QStringLiteral("/dev/zero")) << "placeholder";
    QTest::newRow("file url") << QUrl(QStringLiteral("file:///etc/passwd")) << "placeholder";
    QTest::newRow("relative") << QUrl(QStringLiteral("../.ssh/id_rsa")) << "placeholder";
    QTest::newRow("network") << QUrl(QStringLiteral("http://example.com/a.png")) << "placeholder";
}

void TestResourcePolicy::resourceFor()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    const QVariant value = ResourcePolicy::resourceFor(url);
    if (expected == QLatin1String("own")) {
        QVERIFY(!value.isValid());
        return;
    }
    QCOMPARE(value.userType(), QMetaType::QImage);
    const QImage image = value.value<QImage>();
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), expected == QLatin1String("embedded") ? QSize(2, 3) : QSize(1, 1));
}

void TestResourcePolicy::documentWithHostileImages_neverReadsThem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray fifo = dir.filePath(QStringLiteral("pipe")).toLocal8Bit();
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const QString html = QStringLiteral("<p>a<img src=\"/dev/zero\"><img src=\"%1\">"
                                        "<img src=\"file://%1\" width=\"20\" height=\"20\">b</p>")
                             .arg(QString::fromLocal8Bit(fifo));

    // A plain document, a text edit and a label: none gets its own protection, all are
    // covered. Reading the FIFO or /dev/zero would hang or exhaust memory here.
    QTextDocument document;
    document.setHtml(html);
    QImage canvas(200, 100, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.end();

    QTextEdit edit;
    edit.setHtml(html);
    edit.resize(200, 100);
    edit.grab();

    QLabel label(html);
    label.grab();
    QCOMPARE(document.toPlainText().size(), 5); // "a", three image characters, "b"
}

QTEST_MAIN(TestResourcePolicy)
#include "tst_resourcepolicy.moc"
