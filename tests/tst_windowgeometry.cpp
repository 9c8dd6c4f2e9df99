/*
 * Checks where the main window opens from a saved rectangle and the screen's free area. On a first
 * start the window fills the free area. A saved rectangle is shrunk to fit and then shifted back
 * inside, and it keeps its size and place when it already fits. The data function lists the cases;
 * the test function compares each result with the expected rectangle and also checks that the
 * result lies inside the free area.
 */
#include "app/windowgeometry.h"

#include <QtTest>

// Where the main window opens on the screen it is given.
class TestWindowGeometry : public QObject
{
    Q_OBJECT

private slots:
    void firstGeometry_fillsTheFreeArea();
    void clampedGeometry_data();
    void clampedGeometry();
};

void TestWindowGeometry::firstGeometry_fillsTheFreeArea()
{
    // A panel at the top leaves the free area below it.
    const QRect available(0, 27, 1366, 741);
    QCOMPARE(WindowGeometry::firstGeometry(available), available);
}

void TestWindowGeometry::clampedGeometry_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    const QRect laptop(0, 0, 1366, 768);
    const QRect projector(0, 0, 1280, 720);
    QTest::newRow("fits: kept as it was")
        << QRect(100, 50, 1000, 600) << laptop << QRect(100, 50, 1000, 600);
    QTest::newRow("office monitor to laptop: shrunk and moved in")
        << QRect(300, 200, 1920, 1080) << laptop << QRect(0, 0, 1366, 768);
    // Only the height 800 exceeds 720, so it becomes 720 and the top moves from 10 to 0; the width
    // 1200 and the left edge 40 already fit.
    QTest::newRow("taller only: height cut, width and left kept")
        << QRect(40, 10, 1200, 800) << projector << QRect(40, 0, 1200, 720);
    // 1000 + 800 passes 1280, so the left edge goes to 1280 − 800 = 480; 600 + 400 passes 720, so
    // the top goes to 720 − 400 = 320.
    QTest::newRow("off the right and bottom: moved back whole")
        << QRect(1000, 600, 800, 400) << projector << QRect(480, 320, 800, 400);
    QTest::newRow("off the left and top: moved back whole")
        << QRect(-500, -300, 800, 400) << projector << QRect(0, 0, 800, 400);
    // The second monitor to the right of the first, with a panel on its top.
    QTest::newRow("second screen: kept inside its free area")
        << QRect(1800, 0, 1600, 1000) << QRect(1920, 30, 1280, 690) << QRect(1920, 30, 1280, 690);
    // A null rectangle and one of zero size both fall back to the whole free area, as on a first
    // start.
    QTest::newRow("nothing saved: the first start's place") << QRect() << laptop << laptop;
    QTest::newRow("a saved place of no size: the first start's place")
        << QRect(10, 10, 0, 0) << laptop << laptop;
}

void TestWindowGeometry::clampedGeometry()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect result = WindowGeometry::clampedGeometry(saved, available);
    QCOMPARE(result, expected);
    // Checked on every row, so no case may leave any part of the window outside the free area.
    QVERIFY(available.contains(result));
}

// Only rectangle arithmetic is tested, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
