/*
 * Qt Test cases for the welcome tour dialog and the help window, reaching widgets through their
 * object names rather than through members. Each test builds its own WelcomeWizard or HelpWindow
 * and, where events are sent, shows it and waits for exposure first so clicks and keys reach a
 * mapped window. The Tour helper gathers the wizard's buttons, slide counter and page stack once,
 * so the navigation test can read the shown slide title after each click. A data-driven test feeds
 * three image paths that cannot load and checks the placeholder text, and another checks how a
 * compiled-in picture is scaled.
 */
#include "app/helpwindow.h"
#include "app/welcomewizard.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

#include "support/testutil.h"

namespace {

// Non-owning pointers into the wizard's children; any stays null if its lookup fails, so callers
// check them before use.
struct Tour
{
    QPushButton *next = nullptr;
    QPushButton *back = nullptr;
    QLabel *slide = nullptr;
    QStackedWidget *stack = nullptr;

    QString shownTitle() const
    {
        // Searches only the current page, so the title read always belongs to the slide on show; a
        // page without slideTitle yields an empty string and a failed compare instead of a null
        // dereference.
        const auto *title =
            stack->currentWidget()->findChild<QLabel *>(QStringLiteral("slideTitle"));
        return title ? title->text() : QString();
    }
};

Tour partsOf(WelcomeWizard &wizard)
{
    Tour tour;
    tour.next = wizard.findChild<QPushButton *>(QStringLiteral("nextBtn"));
    tour.back = wizard.findChild<QPushButton *>(QStringLiteral("backBtn"));
    tour.slide = wizard.findChild<QLabel *>(QStringLiteral("slideLabel"));
    // Found by type alone, so this takes the first QStackedWidget child the search meets.
    tour.stack = wizard.findChild<QStackedWidget *>();
    return tour;
}

} // namespace

class TestWelcomeWizard : public QObject
{
    Q_OBJECT

private slots:
    void tour_nextBackAndGetStarted();
    void tour_escapeClosesRejected();
    void createSlide_missingImage_namesThePath_data();
    void createSlide_missingImage_namesThePath();
    void createSlide_withImage_showsScaledPicture();
    void helpWindow_showsCompiledInGuide();
};

void TestWelcomeWizard::tour_nextBackAndGetStarted()
{
    WelcomeWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    const Tour tour = partsOf(wizard);
    // Stops the test before any of the pointers is dereferenced.
    QVERIFY(tour.next && tour.back && tour.slide && tour.stack);

    QCOMPARE(wizard.windowTitle(), QStringLiteral("Welcome to Verantis"));
    QCOMPARE(wizard.size(), QSize(800, 600));
    QCOMPARE(tour.slide->text(), QStringLiteral("Slide 1 of 4"));
    QCOMPARE(tour.shownTitle(), QStringLiteral("Extensive Bible Library"));
    QVERIFY(!tour.back->isEnabled());
    QCOMPARE(tour.next->text(), QStringLiteral("Next"));

    // Three clicks step from slide 1 to slide 4, where Next is relabelled Get Started.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(tour.next, Qt::LeftButton);
    QCOMPARE(tour.slide->text(), QStringLiteral("Slide 4 of 4"));
    QCOMPARE(tour.shownTitle(), QStringLiteral("Personalize Your Study"));
    QCOMPARE(tour.next->text(), QStringLiteral("Get Started"));
    QVERIFY(tour.back->isEnabled());

    QTest::mouseClick(tour.back, Qt::LeftButton);
    QCOMPARE(tour.slide->text(), QStringLiteral("Slide 3 of 4"));
    QCOMPARE(tour.shownTitle(), QStringLiteral("AI Biblical Assistant"));
    QCOMPARE(tour.next->text(), QStringLiteral("Next"));
    QVERIFY(tour.back->isEnabled());

    // Back to the start: Back goes grey there and does nothing more.
    QTest::mouseClick(tour.back, Qt::LeftButton);
    // The second of two Backs from slide 3, landing on slide 1.
    QTest::mouseClick(tour.back, Qt::LeftButton);
    QCOMPARE(tour.slide->text(), QStringLiteral("Slide 1 of 4"));
    QVERIFY(!tour.back->isEnabled());
    // Called directly because the disabled button cannot be clicked; the index staying 0 shows the
    // method guards the first slide on its own.
    wizard.prevSlide();
    QCOMPARE(tour.stack->currentIndex(), 0);

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(tour.next, Qt::LeftButton);
    QVERIFY(wizard.isVisible());
    // The fourth Next on the last slide accepts and hides the dialog rather than advancing.
    QTest::mouseClick(tour.next, Qt::LeftButton);
    QVERIFY(!wizard.isVisible());
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

void TestWelcomeWizard::tour_escapeClosesRejected()
{
    WelcomeWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Escape takes QDialog's reject path, so the result is Rejected rather than Accepted.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    QVERIFY(!wizard.isVisible());
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
}

void TestWelcomeWizard::createSlide_missingImage_namesThePath_data()
{
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QByteArray>("fileBytes"); // written to the path when not empty

    // Static so the directory and any file written into it survive until the rows run after this
    // data function returns.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three ways to fail: a resource path absent from the binary, a file that does not exist, and
    // a file whose bytes are not an image.
    QTest::newRow("resource not compiled in")
        << QStringLiteral(":/welcome/welcome_9.png") << QByteArray();
    QTest::newRow("file not there") << dir.filePath(QStringLiteral("gone.png")) << QByteArray();
    QTest::newRow("file not an image")
        << dir.filePath(QStringLiteral("text.png")) << QByteArray("just some text, no picture");
}

void TestWelcomeWizard::createSlide_missingImage_namesThePath()
{
    QFETCH(QString, imagePath);
    QFETCH(QByteArray, fileBytes);
    if (!fileBytes.isEmpty())
        QVERIFY(TestUtil::writeFile(imagePath, fileBytes));

    WelcomeWizard wizard;
    // The returned page has no parent here, so unique_ptr owns it and deletes it when the test
    // ends.
    std::unique_ptr<QWidget> page(
        wizard.createSlide(QStringLiteral("Title"), imagePath, QStringLiteral("Words")));
    const auto *image = page->findChild<QLabel *>(QStringLiteral("slideImage"));
    QVERIFY(image);
    // For the missing file this expects "[Image Missing: " followed by the temporary directory's
    // gone.png path and "]".
    QCOMPARE(image->text(), QStringLiteral("[Image Missing: ") + imagePath + QStringLiteral("]"));
    QVERIFY(image->pixmap().isNull());

    // The rest of the slide is still there.
    const auto *title = page->findChild<QLabel *>(QStringLiteral("slideTitle"));
    const auto *text = page->findChild<QLabel *>(QStringLiteral("slideText"));
    QVERIFY(title && text);
    QCOMPARE(title->text(), QStringLiteral("Title"));
    QCOMPARE(text->text(), QStringLiteral("Words"));
    QVERIFY(text->wordWrap());
}

void TestWelcomeWizard::createSlide_withImage_showsScaledPicture()
{
    WelcomeWizard wizard;
    std::unique_ptr<QWidget> page(wizard.createSlide(QStringLiteral("Title"),
                                                     QStringLiteral(":/welcome/welcome_1.png"),
                                                     QStringLiteral("Words")));
    const auto *image = page->findChild<QLabel *>(QStringLiteral("slideImage"));
    QVERIFY(image);
    QVERIFY(image->text().isEmpty());
    const QPixmap shown = image->pixmap();
    QVERIFY(!shown.isNull());
    // Fitted into 720 x 400 with its proportions kept.
    QVERIFY(shown.width() <= 720 && shown.height() <= 400);
    // Scaling stops when one side reaches its bound; a 1440 x 600 picture, for instance, becomes
    // 720 x 300.
    QVERIFY(shown.width() == 720 || shown.height() == 400);
    const QPixmap original(QStringLiteral(":/welcome/welcome_1.png"));
    // Width over height must match the original within 0.01, allowing for rounding to whole
    // pixels.
    QVERIFY(
        qAbs(double(shown.width()) / shown.height() - double(original.width()) / original.height())
        < 0.01);
}

void TestWelcomeWizard::helpWindow_showsCompiledInGuide()
{
    HelpWindow help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QCOMPARE(help.windowTitle(), QStringLiteral("Verantis - Help Guide"));
    QCOMPARE(help.size(), QSize(800, 600));

    const auto *browser = help.findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
    QVERIFY(browser);
    // The guide is read from the compiled-in resource, so no file on disk is needed.
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help.html")));
    QVERIFY(browser->openExternalLinks());
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Getting Started")));

    // Closing only hides it, so it can be shown again.
    help.close();
    QVERIFY(!help.isVisible());
    // Without delete-on-close, close() only hides the window, and the stack object stays valid
    // after it.
    QVERIFY(!help.testAttribute(Qt::WA_DeleteOnClose));
}

QTEST_MAIN(TestWelcomeWizard)
#include "tst_welcomewizard.moc"
