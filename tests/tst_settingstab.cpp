/*
 * Tests the settings tab and the SettingsHardware rules behind it: memory-based length advice,
 * mapping a stored length to a button, reading an adapter listing and rounding bytes to gigabytes.
 * Each tab test builds a shown SettingsTab from a Preferences value, works its widgets (found by
 * object name) and reads what it sends through settingsSaved by way of saveAndTake. Dialogs run
 * scripted from initTestCase on. init clears the dialog record, a test queues answers before the
 * action that asks, and then reads the records back. Tests that change PATH, the AI program
 * folder, the shared hardware query or the notes folder restore them with scope guards, so later
 * tests see the usual state.
 */
#include "ai/hardwarequery.h"
#include "ai/serverlaunch.h"
#include "ai/settingshardware.h"
#include "data/notesfolder.h"
#include "data/notesfoldermove.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/settingstab.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <climits>

namespace {

// The exact warning texts and styles that SettingsHardware gives and the tab shows. They are
// compared as whole strings, so any change of wording or style must be made here too.
const QString kCritical = QString::fromUtf8(
    "⚠ <b>Critical:</b> Your system has less than 8GB RAM. Local AI will be extremely slow.");
const QString kSlow = QString::fromUtf8("⚠ This setting may be slow on your hardware");
const QString kCriticalStyle =
    QStringLiteral("color: #f48771; font-size: 11px; margin-left: 115px;");
const QString kSlowStyle = QStringLiteral("color: #ff9800; font-size: 11px; margin-left: 115px;");

// One binary gigabyte, 2^30 bytes. The rounding rows scale it, and for example quint64(7.4 * kGiB)
// cuts the product to a whole byte count before it is passed in.
const quint64 kGiB = 1024ull * 1024ull * 1024ull;

// Looks up a widget by object name and logs a warning when none is found, so a renamed widget
// shows in the log. The null result is then returned to the caller.
template<typename T> T *child(QWidget &tab, const char *name)
{
    T *widget = tab.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

// The length radios are named "length" plus their token count, for example "length1536", so their
// ids and names share the same numbers.
QAbstractButton *lengthButton(QWidget &tab, int id)
{
    return tab.findChild<QRadioButton *>(QStringLiteral("length%1").arg(id));
}

// Returns the token count of the one checked length radio, or -1 when none of the four is checked.
int checkedLength(QWidget &tab)
{
    for (int id : {512, 1024, 1536, 2048}) {
        if (lengthButton(tab, id)->isChecked())
            return id;
    }
    return -1;
}

// Specs with the given RAM and a fixed 8 cores; other fields keep their defaults. After
// setHardwareSpecs with these, the label shows "None Detected" for the adapter, as
// bigMachine_slowWarningComesAndGoes checks.
SettingsTab::HardwareSpecs machineWith(int ramGB)
{
    SettingsTab::HardwareSpecs specs;
    specs.ramGB = ramGB;
    specs.cpuCores = 8;
    return specs;
}

// Shown, so that mouse clicks land on laid-out buttons.
std::unique_ptr<SettingsTab> openTab(const Preferences &opened = Preferences(),
                                     const QStringList &translations = {})
{
    auto tab = std::make_unique<SettingsTab>(opened, translations);
    tab->show();
    // Waiting until the window is exposed lets the layout run, so QTest::mouseClick lands on each
    // button's real position. A failure is only logged, and the checks that follow then fail.
    if (!QTest::qWaitForWindowExposed(tab.get()))
        qWarning("settings tab not exposed");
    return tab;
}

// Clicks "Save Changes" and returns the one value it sent.
Preferences saveAndTake(SettingsTab &tab)
{
    // The spy exists before the click, so the emission made during the click is caught.
    QSignalSpy saved(&tab, &SettingsTab::settingsSaved);
    QTest::mouseClick(child<QAbstractButton>(tab, "saveButton"), Qt::LeftButton);
    if (saved.count() != 1)
        qWarning("settingsSaved sent %d times", int(saved.count()));
    // Takes the first emission and its first argument. If nothing was sent, QList::value gives an
    // empty list and then an invalid QVariant, so a default Preferences comes back and the
    // caller's checks fail on its values.
    return saved.value(0).value(0).value<Preferences>();
}

QString describe(const Preferences &p)
{
    // Puts the compared fields into one string, so a failing QCOMPARE shows which field differs.
    // The second half is its own string with its own %1 to %5, so it does not clash with the first
    // half's markers. The three-string arg fills %7 to %9 in one pass. nameTranslationInQuotations
    // is not included, which is why the round-trip test also compares with operator==.
    return QStringLiteral("%1/%2/%3/%4/%5/%6/[%7]/[%8]/[%9]")
               .arg(p.fontFamily)
               .arg(p.fontSize)
               .arg(p.aiFontSize)
               .arg(p.aiMaxTokens)
               .arg(p.lowRam)
               .arg(int(p.aiMode))
               .arg(p.apiKey, p.onlineModel, p.quotationTranslation)
        + QStringLiteral("/[%1]/[%2]/[%3]/[%4]/[%5]")
              .arg(p.serverAddress, p.serverModel, p.serverKey, p.localModel, p.unencryptedServer);
}

// How far a colour is from another, by its most different channel.
int distance(const QColor &a, const QColor &b)
{
    // Takes the largest of the three channel differences. For example, (30,30,30) against
    // (100,40,30) gives max(70,10,0) = 70.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Pixels of the widget's picture within rect that stand out from the background.
int standingOut(QWidget *widget, const QRect &rect, const QColor &background)
{
    // The rect is in widget coordinates, but the grabbed image may have a device pixel ratio above
    // 1. Each logical point is scaled before sampling, so at ratio 2 point (5,3) reads pixel
    // (10,6). Only one pixel is sampled per logical point. A pixel counts when any channel differs
    // from the background by more than 60.
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (distance(image.pixelColor(QPoint(int(x * ratio), int(y * ratio))), background) > 60)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestSettingsTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode makes QStandardPaths use test locations, so settings and default folders here
        // do not touch the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        // Questions are answered by the tests; unanswered ones count as cancelled.
        Dialogs::setScripted(true);
    }
    // init runs before each test function. Taking the records here throws away any left from the
    // previous test, so each test's dialog checks start from an empty list.
    void init() { Dialogs::takeRecords(); }

    // ---- plain rules ----
    void recommend_followsMemory_data();
    void recommend_followsMemory();
    void lengthButtonId_unknownCountsFallBackToStandard_data();
    void lengthButtonId_unknownCountsFallBackToStandard();
    void applyAdapterText_shortVendorTable_data();
    void applyAdapterText_shortVendorTable();
    void roundedGigabytes_roundsToNearest_data();
    void roundedGigabytes_roundsToNearest();

    // ---- the tab ----
    void construction_showsGivenValues();
    void construction_unknownFontFamilyIsKept();
    void construction_checksLengthButton_data();
    void construction_checksLengthButton();
    void construction_detectsHardware();
    void construction_showsAdapterWhenQueryAnswers();
    void lengthClick_updatesAdvice_data();
    void lengthClick_updatesAdvice();
    void bigMachine_slowWarningComesAndGoes();
    void controls_visibleOnTheDarkStyle();
    void localModel_listsModelsOfTheAiFolder();
    void onlineBox_followsMode_data();
    void onlineBox_followsMode();
    void save_emitsUntouchedValues();
    void save_valueInComesBackOut_data();
    void save_valueInComesBackOut();
    void save_emitsEditedValuesWithKeyAsTyped();
    void keyStorageNotice_showsOnlyWhenSessionOnly();
    void keyDestination_followsTheTypedKey();
    void ownServer_unencryptedAddressWarnedAndAskedBeforeUse();
    void quotationTranslation_followsInstalled_data();
    void quotationTranslation_followsInstalled();
    void quotationCombo_offersInstalledAndSavesChoice();
    void nameTranslationCheck_offByDefaultAndSavesChoice();
    void notesFolder_changeAsksThenHandsOn_data();
    void notesFolder_changeAsksThenHandsOn();
    void notesFolder_useDefaultAndWithoutChangeFunction();
};

// Columns: RAM, the checked length, and the expected advice. From the rows, 16 GB or more
// recommends Detailed (1536), 8 to 15 GB Standard (1024), and below 8, including an unreadable 0,
// Concise (512). Below 8 GB the critical warning shows whatever length is checked. Otherwise the
// slow warning shows only when the checked length is above the recommended one: 12 GB with 1536
// warns, 12 GB with 512 does not.
void TestSettingsTab::recommend_followsMemory_data()
{
    QTest::addColumn<int>("ramGB");
    QTest::addColumn<int>("checkedId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("style");

    // An empty QString, for rows where both the warning text and its style must come back empty.
    const QString none;
    QTest::newRow("32 GB, full") << 32 << 2048 << "Detailed (1536)" << kSlow << kSlowStyle;
    QTest::newRow("32 GB, detailed") << 32 << 1536 << "Detailed (1536)" << none << none;
    QTest::newRow("16 GB, full") << 16 << 2048 << "Detailed (1536)" << kSlow << kSlowStyle;
    QTest::newRow("15 GB, detailed") << 15 << 1536 << "Standard (1024)" << kSlow << kSlowStyle;
    QTest::newRow("12 GB, concise") << 12 << 512 << "Standard (1024)" << none << none;
    QTest::newRow("12 GB, standard") << 12 << 1024 << "Standard (1024)" << none << none;
    QTest::newRow("12 GB, detailed") << 12 << 1536 << "Standard (1024)" << kSlow << kSlowStyle;
    QTest::newRow("12 GB, full") << 12 << 2048 << "Standard (1024)" << kSlow << kSlowStyle;
    QTest::newRow("8 GB, standard") << 8 << 1024 << "Standard (1024)" << none << none;
    QTest::newRow("7 GB, concise") << 7 << 512 << "Concise (512)" << kCritical << kCriticalStyle;
    QTest::newRow("6 GB, full") << 6 << 2048 << "Concise (512)" << kCritical << kCriticalStyle;
    QTest::newRow("unreadable memory")
        << 0 << 1024 << "Concise (512)" << kCritical << kCriticalStyle;
}

// Checks the pure function without any widget. The recommend text must always be the fixed prefix
// followed by the name.
void TestSettingsTab::recommend_followsMemory()
{
    QFETCH(int, ramGB);
    QFETCH(int, checkedId);
    QFETCH(QString, name);
    QFETCH(QString, warning);
    QFETCH(QString, style);

    const SettingsHardware::Recommendation advice = SettingsHardware::recommend(ramGB, checkedId);
    QCOMPARE(advice.name, name);
    QCOMPARE(advice.recommendText, QStringLiteral("Recommended for your system: ") + name);
    QCOMPARE(advice.warningText, warning);
    QCOMPARE(advice.warningStyle, style);
}

// Only stored counts that equal a button id keep their own button. Every other value in these rows
// (700, zero, negative, 4096) falls back to the 1024 button.
void TestSettingsTab::lengthButtonId_unknownCountsFallBackToStandard_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("button");
    QTest::newRow("700") << 700 << 1024;
    QTest::newRow("512") << 512 << 512;
    QTest::newRow("1536") << 1536 << 1536;
    QTest::newRow("2048") << 2048 << 2048;
    QTest::newRow("zero") << 0 << 1024;
    QTest::newRow("negative") << -512 << 1024;
    QTest::newRow("4096") << 4096 << 1024;
}

void TestSettingsTab::lengthButtonId_unknownCountsFallBackToStandard()
{
    QFETCH(int, stored);
    QFETCH(int, button);
    QCOMPARE(SettingsHardware::lengthButtonId(stored), button);
}

// Columns: an adapter listing and the expected GPU name, VRAM and hasGpu. Vendor names are matched
// case-sensitively, since the lower-case row finds nothing. When two adapters are listed, the one
// the row expects to win is the second, which also gets the VRAM figure. Each discrete vendor gets
// 4 GB, the integrated one 0. A virtual adapter or an empty listing leaves "None Detected", 0 and
// false.
void TestSettingsTab::applyAdapterText_shortVendorTable_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("gpuName");
    QTest::addColumn<int>("vramGB");
    QTest::addColumn<bool>("hasGpu");

    QTest::newRow("nvidia rtx") << "NVIDIA Corporation TU106 [GeForce RTX 2070] (rev a1)"
                                << "NVIDIA GeForce GPU" << 4 << true;
    QTest::newRow("amd") << "Advanced Micro Devices, Inc. [AMD/ATI] Navi 23"
                         << "AMD Radeon GPU" << 4 << true;
    QTest::newRow("radeon only") << "ATI Radeon HD 5450"
                                 << "AMD Radeon GPU" << 4 << true;
    QTest::newRow("intel") << "Intel Corporation UHD Graphics 620 (rev 07)"
                           << "Intel Graphics" << 0 << true;
    QTest::newRow("intel listed before nvidia")
        << "Intel Corporation UHD Graphics 630\nNVIDIA Corporation GA106 [GeForce RTX 3060]"
        << "NVIDIA GeForce GPU" << 4 << true;
    QTest::newRow("lower case is not a vendor") << "nvidia corporation"
                                                << "None Detected" << 0 << false;
    QTest::newRow("virtual adapter") << "Red Hat, Inc. Virtio 1.0 GPU (rev 01)"
                                     << "None Detected" << 0 << false;
    QTest::newRow("empty listing") << ""
                                   << "None Detected" << 0 << false;
}

void TestSettingsTab::applyAdapterText_shortVendorTable()
{
    QFETCH(QString, listing);
    QFETCH(QString, gpuName);
    QFETCH(int, vramGB);
    QFETCH(bool, hasGpu);

    // The specs start default-constructed, so every field the rows check comes from
    // applyAdapterText or from those defaults.
    SettingsHardware::Specs specs;
    SettingsHardware::applyAdapterText(specs, listing);
    QCOMPARE(specs.gpuName, gpuName);
    QCOMPARE(specs.vramGB, vramGB);
    QCOMPARE(specs.hasGpu, hasGpu);
}

// Bytes are rounded to the nearest whole GiB, so 7.4 GiB gives 7 and 7.6 GiB gives 8. The largest
// quint64, about 1.7e10 GiB, does not fit in an int and must clamp to INT_MAX rather than wrap.
void TestSettingsTab::roundedGigabytes_roundsToNearest_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<int>("gb");
    QTest::newRow("nothing") << quint64(0) << 0;
    QTest::newRow("7.4 GiB") << quint64(7.4 * kGiB) << 7;
    QTest::newRow("7.6 GiB") << quint64(7.6 * kGiB) << 8;
    QTest::newRow("15.6 GiB") << quint64(15.6 * kGiB) << 16;
    QTest::newRow("32 GiB") << 32 * kGiB << 32;
    QTest::newRow("absurd") << ~quint64(0) << INT_MAX;
}

void TestSettingsTab::roundedGigabytes_roundsToNearest()
{
    QFETCH(quint64, bytes);
    QFETCH(int, gb);
    QCOMPARE(SettingsHardware::roundedGigabytes(bytes), gb);
}

// Every control is set away from its default, so each one shown proves that the value was read
// from the Preferences. AI mode Online shows as combo index 1, and the key field must hide the key
// with Password echo mode.
void TestSettingsTab::construction_showsGivenValues()
{
    Preferences o;
    // families().value(0, fallback) takes the first installed family, or the fallback when the
    // list is empty, so the combo can select it on any machine.
    o.fontFamily = QFontDatabase::families().value(0, QStringLiteral("Segoe UI"));
    o.fontSize = 22;
    o.aiFontSize = 11;
    o.aiMaxTokens = 1536;
    o.lowRam = true;
    o.aiMode = Preferences::AiMode::Online;
    o.apiKey = QStringLiteral("gsk_secret");
    o.onlineModel = QStringLiteral("my-model");
    auto tab = openTab(o);

    QCOMPARE(child<QComboBox>(*tab, "fontCombo")->currentText(), o.fontFamily);
    QCOMPARE(child<QSpinBox>(*tab, "fontSizeSpin")->value(), 22);
    QCOMPARE(child<QSpinBox>(*tab, "aiFontSizeSpin")->value(), 11);
    QCOMPARE(checkedLength(*tab), 1536);
    QVERIFY(child<QCheckBox>(*tab, "lowRamCheck")->isChecked());
    QCOMPARE(child<QComboBox>(*tab, "aiModeCombo")->currentIndex(), 1);
    QLineEdit *key = child<QLineEdit>(*tab, "apiKeyEdit");
    QCOMPARE(key->text(), QStringLiteral("gsk_secret"));
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(*tab, "modelEdit")->text(), QStringLiteral("my-model"));
}

// A family not installed here must still be shown and come back unchanged on saving, not be
// swapped for an installed one. click() is used because no mouse position is needed.
void TestSettingsTab::construction_unknownFontFamilyIsKept()
{
    Preferences o;
    o.fontFamily = QStringLiteral("No Such Family Here");
    auto tab = openTab(o);
    QCOMPARE(child<QComboBox>(*tab, "fontCombo")->currentText(), o.fontFamily);

    QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
    child<QAbstractButton>(*tab, "saveButton")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<Preferences>().fontFamily, o.fontFamily);
}

// The same fallback as lengthButtonId, seen through the checked radio of a real tab.
void TestSettingsTab::construction_checksLengthButton_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("checked");
    QTest::newRow("700 tokens") << 700 << 1024;
    QTest::newRow("concise") << 512 << 512;
    QTest::newRow("full") << 2048 << 2048;
    QTest::newRow("negative") << -1 << 1024;
}

void TestSettingsTab::construction_checksLengthButton()
{
    QFETCH(int, stored);
    QFETCH(int, checked);
    Preferences o;
    o.aiMaxTokens = stored;
    auto tab = openTab(o);
    QCOMPARE(checkedLength(*tab), checked);
}

// Reads the real machine, so the exact numbers are not fixed. The core count must equal
// QThread::idealThreadCount, and the RAM and adapter name must equal hardwareSpecs(), so the label
// is built from the same specs the tab holds.
void TestSettingsTab::construction_detectsHardware()
{
    auto tab = openTab();
    const QString line = child<QLabel>(*tab, "hardwareLabel")->text();
    const QRegularExpression pattern(
        QStringLiteral("^Detected: (\\d+)GB RAM, (\\d+) CPU Cores, (.+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    QCOMPARE(match.captured(2).toInt(), QThread::idealThreadCount());
    QCOMPARE(match.captured(1).toInt(), tab->hardwareSpecs().ramGB);
    QCOMPARE(match.captured(3), tab->hardwareSpecs().gpuName);
    QVERIFY(child<QLabel>(*tab, "recommendLabel")
                ->text()
                .startsWith(QStringLiteral("Recommended for your system: ")));
}

// Puts a fake adapter tool first (and only) on PATH. The tool loops until a release file exists,
// so the hardware query is held running while the tabs are checked. The file is then created and
// the label must update by itself. The scope guard restores PATH and resets the shared query even
// when a check returns early.
void TestSettingsTab::construction_showsAdapterWhenQueryAnswers()
{
#ifdef Q_OS_UNIX
    // An adapter tool that answers only once the test lets it.
    QTemporaryDir bin;
    const QString release = bin.filePath("release");
    // The sleep command has an absolute path because PATH will hold only the temporary folder. The
    // release path is quoted for the shell.
    QVERIFY(TestUtil::writeFile(
        bin.filePath("lspci"),
        "#!/bin/sh\nwhile [ ! -e '" + release.toUtf8()
            + "' ]; do /bin/sleep 0.02; done\n"
              "echo '01:00.0 VGA compatible controller: NVIDIA Corporation GA106'\n"));
    // The script needs the owner's execute bit to be run as a program.
    QVERIFY(QFile::setPermissions(bin.filePath("lspci"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended, so the fake tool is the only one that can be found.
    qputenv("PATH", bin.path().toLocal8Bit());
    HardwareQuery *query = HardwareQuery::instance();
    // HardwareQuery is one shared instance. Resetting it before the tabs open, and again in the
    // guard, keeps this test's fake answer out of other tests.
    query->reset();
    const auto restore = qScopeGuard([&path, query] {
        qputenv("PATH", path);
        query->reset();
    });

    // The tab is there before the tool answers, with memory and cores.
    auto tab = openTab();
    auto given = openTab();
    // These specs are set while the query is still running; the late answer must not overwrite
    // them.
    given->setHardwareSpecs(machineWith(32));
    QVERIFY(query->isRunning());
    auto *label = child<QLabel>(*tab, "hardwareLabel");
    // Until the tool answers, the tab already shows memory and cores, with "None Detected" for the
    // adapter.
    QVERIFY2(label->text().endsWith(" CPU Cores, None Detected"), qPrintable(label->text()));

    QVERIFY(TestUtil::writeFile(release, "1"));
    // QTRY_VERIFY2 polls while processing events, which lets the query's answer arrive and reach
    // the label.
    QTRY_VERIFY2(label->text().endsWith(" CPU Cores, NVIDIA GeForce GPU"),
                 qPrintable(label->text()));
    QVERIFY(tab->hardwareSpecs().hasGpu);
    // Figures given in the meantime are kept.
    QCOMPARE(given->hardwareSpecs().ramGB, 32);
    // The tab given specs keeps hasGpu false, so figures set by hand win over a query that
    // finishes later.
    QVERIFY(!given->hardwareSpecs().hasGpu);
#else
    QSKIP("Uses a shell script as the adapter tool");
#endif
}

// A subset of the recommend rows, driven through real clicks on a tab given fixed specs.
void TestSettingsTab::lengthClick_updatesAdvice_data()
{
    QTest::addColumn<int>("ramGB");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("recommended");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("style");

    const QString none;
    QTest::newRow("32 GB, full") << 32 << 2048 << "Detailed (1536)" << kSlow << kSlowStyle;
    QTest::newRow("12 GB, concise") << 12 << 512 << "Standard (1024)" << none << none;
    QTest::newRow("12 GB, standard") << 12 << 1024 << "Standard (1024)" << none << none;
    QTest::newRow("12 GB, detailed") << 12 << 1536 << "Standard (1024)" << kSlow << kSlowStyle;
    QTest::newRow("12 GB, full") << 12 << 2048 << "Standard (1024)" << kSlow << kSlowStyle;
    QTest::newRow("6 GB, concise") << 6 << 512 << "Concise (512)" << kCritical << kCriticalStyle;
    QTest::newRow("6 GB, full") << 6 << 2048 << "Concise (512)" << kCritical << kCriticalStyle;
}

void TestSettingsTab::lengthClick_updatesAdvice()
{
    QFETCH(int, ramGB);
    QFETCH(int, clicked);
    QFETCH(QString, recommended);
    QFETCH(QString, warning);
    QFETCH(QString, style);

    auto tab = openTab();
    tab->setHardwareSpecs(machineWith(ramGB));
    // A real mouse click on the laid-out radio; this is why openTab shows the tab first.
    QTest::mouseClick(lengthButton(*tab, clicked), Qt::LeftButton);

    QCOMPARE(child<QLabel>(*tab, "recommendLabel")->text(),
             QStringLiteral("Recommended for your system: ") + recommended);
    QLabel *warningLabel = child<QLabel>(*tab, "warningLabel");
    QCOMPARE(warningLabel->text(), warning);
    // The style is checked only when a warning is shown, because with no warning the label's style
    // sheet is not required to be empty.
    if (!warning.isEmpty())
        QCOMPARE(warningLabel->styleSheet(), style);
    // Advice only: the chosen length stays chosen.
    QCOMPARE(checkedLength(*tab), clicked);
}

// With 32 GB and the default length there is no warning. Choosing 2048, above the recommended
// 1536, brings the slow warning, and going back to 1024 clears it. So the warning is worked out
// again on each change, not only when the tab is built.
void TestSettingsTab::bigMachine_slowWarningComesAndGoes()
{
    auto tab = openTab();
    tab->setHardwareSpecs(machineWith(32));
    QLabel *warning = child<QLabel>(*tab, "warningLabel");
    QCOMPARE(child<QLabel>(*tab, "hardwareLabel")->text(),
             QStringLiteral("Detected: 32GB RAM, 8 CPU Cores, None Detected"));
    QVERIFY(warning->text().isEmpty());

    lengthButton(*tab, 2048)->click();
    QCOMPARE(warning->text(), kSlow);
    lengthButton(*tab, 1024)->click();
    QVERIFY(warning->text().isEmpty());
}

// The stored mode is an int, mapped to a combo index. The out-of-range values 7 and -1 show as
// local, index 0, and are then saved as Local rather than as the original number.
void TestSettingsTab::onlineBox_followsMode_data()
{
    QTest::addColumn<int>("openedMode");
    QTest::addColumn<int>("shownIndex");
    QTest::newRow("local") << 0 << 0;
    QTest::newRow("online") << 1 << 1;
    QTest::newRow("own server") << 2 << 2;
    QTest::newRow("unknown mode counts as local") << 7 << 0;
    QTest::newRow("negative mode counts as local") << -1 << 0;
}

void TestSettingsTab::onlineBox_followsMode()
{
    QFETCH(int, openedMode);
    QFETCH(int, shownIndex);
    Preferences o;
    // The cast accepts any int, even one with no enumerator, so the tab has to cope with such
    // values.
    o.aiMode = Preferences::AiMode(openedMode);
    auto tab = openTab(o);
    QComboBox *mode = child<QComboBox>(*tab, "aiModeCombo");
    QWidget *onlineBox = child<QWidget>(*tab, "onlineBox");
    QLineEdit *key = child<QLineEdit>(*tab, "apiKeyEdit");
    QLineEdit *model = child<QLineEdit>(*tab, "modelEdit");

    QWidget *localBox = child<QWidget>(*tab, "localBox");
    QWidget *ownServerBox = child<QWidget>(*tab, "ownServerBox");
    QCOMPARE(mode->currentIndex(), shownIndex);
    QCOMPARE(mode->count(), 3);
    QCOMPARE(mode->itemText(2), QStringLiteral("My own server (any OpenAI-compatible address)"));
    // Exactly one of the three boxes is visible, the one for the current mode. isVisibleTo checks
    // the widget's own hidden state up to the tab.
    QCOMPARE(localBox->isVisibleTo(tab.get()), shownIndex == 0);
    QCOMPARE(onlineBox->isVisibleTo(tab.get()), shownIndex == 1);
    QCOMPARE(ownServerBox->isVisibleTo(tab.get()), shownIndex == 2);
    // Online, the tab says that the shelf's passages go with the questions.
    QLabel *shelfSent = child<QLabel>(*tab, "shelfSentNotice");
    // The notice that the shelf's passages are sent is shown only in the online mode.
    QCOMPARE(shelfSent->isVisibleTo(tab.get()), shownIndex == 1);
    QVERIFY(shelfSent->text().contains(QStringLiteral("\"Use my shelf\"")));
    QVERIFY(shelfSent->text().contains(QStringLiteral("sent with each question to the online")));
    QCOMPARE(saveAndTake(*tab).aiMode, Preferences::AiMode(shownIndex));

    // Changing the combo switches the boxes at once, without saving.
    mode->setCurrentIndex(2);
    QVERIFY(ownServerBox->isVisibleTo(tab.get()));
    QVERIFY(!onlineBox->isVisibleTo(tab.get()) && !localBox->isVisibleTo(tab.get()));

    mode->setCurrentIndex(1);
    QVERIFY(onlineBox->isVisibleTo(tab.get()));
    QVERIFY(key->isVisibleTo(tab.get()));
    QVERIFY(model->isVisibleTo(tab.get()));
    mode->setCurrentIndex(0);
    // The key and model fields hide together with the online mode.
    QVERIFY(!key->isVisibleTo(tab.get()));
    QVERIFY(!model->isVisibleTo(tab.get()));
}

// The tab is opened without changing anything and then saved. 700 tokens comes back as 1024,
// because only the four button values can be held. The font sizes come back as 18 and 14, which a
// default Preferences gives through the tab. The key and the model keep their surrounding spaces,
// since nothing is trimmed.
void TestSettingsTab::save_emitsUntouchedValues()
{
    Preferences o;
    o.fontFamily = QFontDatabase::families().value(0, QStringLiteral("Segoe UI"));
    o.aiMaxTokens = 700;
    o.aiMode = Preferences::AiMode::Online;
    o.apiKey = QStringLiteral("  sk-or-key with spaces  ");
    o.onlineModel = QStringLiteral(" custom/model:free ");
    auto tab = openTab(o);

    const Preferences saved = saveAndTake(*tab);
    QCOMPARE(saved.fontFamily, o.fontFamily);
    QCOMPARE(saved.fontSize, 18);
    QCOMPARE(saved.aiFontSize, 14);
    QCOMPARE(saved.aiMaxTokens, 1024);
    QCOMPARE(saved.lowRam, false);
    QCOMPARE(saved.aiMode, Preferences::AiMode::Online);
    QCOMPARE(saved.apiKey, o.apiKey);
    QCOMPARE(saved.onlineModel, o.onlineModel);
    // Saving leaves the tab as it is.
    QCOMPARE(child<QLineEdit>(*tab, "apiKeyEdit")->text(), o.apiKey);
}

// keyClicks types character by character, as a user would, so the edit's change handling runs. The
// key must keep the spaces typed around it.
void TestSettingsTab::save_emitsEditedValuesWithKeyAsTyped()
{
    auto tab = openTab();
    child<QSpinBox>(*tab, "fontSizeSpin")->setValue(30);
    child<QSpinBox>(*tab, "aiFontSizeSpin")->setValue(9);
    QTest::mouseClick(lengthButton(*tab, 2048), Qt::LeftButton);
    child<QCheckBox>(*tab, "lowRamCheck")->click();
    child<QComboBox>(*tab, "aiModeCombo")->setCurrentIndex(1);
    QLineEdit *key = child<QLineEdit>(*tab, "apiKeyEdit");
    QTest::keyClicks(key, QStringLiteral(" gsk_typed "));
    QLineEdit *model = child<QLineEdit>(*tab, "modelEdit");
    // The model field is cleared first so the typed name replaces whatever it held.
    model->clear();
    QTest::keyClicks(model, QStringLiteral("llama-3.1-8b-instant"));

    const Preferences saved = saveAndTake(*tab);
    QCOMPARE(saved.fontSize, 30);
    QCOMPARE(saved.aiFontSize, 9);
    QCOMPARE(saved.aiMaxTokens, 2048);
    QCOMPARE(saved.lowRam, true);
    QCOMPARE(saved.aiMode, Preferences::AiMode::Online);
    QCOMPARE(saved.apiKey, QStringLiteral(" gsk_typed "));
    QCOMPARE(saved.onlineModel, QStringLiteral("llama-3.1-8b-instant"));
}

// Each Preferences value is opened and saved straight away and must come back equal. The rows
// cover fields in hidden parts of the tab (the API key in local mode), a font and a translation
// that are not installed, an empty key and model, and a local model file that is absent.
void TestSettingsTab::save_valueInComesBackOut_data()
{
    QTest::addColumn<Preferences>("opened");

    const QString installed = QFontDatabase::families().value(0, QStringLiteral("Segoe UI"));
    QTest::newRow("defaults") << Preferences();

    Preferences local;
    local.fontFamily = installed;
    local.fontSize = 8;
    local.aiFontSize = 72;
    local.aiMaxTokens = 512;
    local.lowRam = true;
    local.apiKey = QStringLiteral("kept even when hidden");
    QTest::newRow("local, every field changed") << local;

    Preferences online;
    online.fontFamily = QStringLiteral("A Family Not Installed");
    online.fontSize = 40;
    online.aiFontSize = 9;
    online.aiMaxTokens = 2048;
    online.aiMode = Preferences::AiMode::Online;
    online.apiKey = QStringLiteral(" gsk_with blanks ");
    online.onlineModel = QStringLiteral(" vendor/model:free ");
    online.quotationTranslation = QStringLiteral("A Translation Not Installed");
    online.nameTranslationInQuotations = true;
    QTest::newRow("online, odd key and model") << online;

    Preferences emptyOnline = online;
    emptyOnline.apiKey.clear();
    emptyOnline.onlineModel.clear();
    QTest::newRow("online, empty key and model") << emptyOnline;

    Preferences own;
    own.aiMode = Preferences::AiMode::OwnServer;
    own.serverAddress = QStringLiteral(" http://192.168.1.20:11434/v1 ");
    own.serverModel = QStringLiteral("llama3.1:8b");
    own.serverKey = QStringLiteral(" local key ");
    own.apiKey = QStringLiteral("gsk_cloud");
    // Not in the AI folder right now, but still the choice.
    own.localModel = QStringLiteral("gone.gguf");
    // The server address keeps its surrounding spaces, and the online key is kept while the
    // own-server mode is in use.
    QTest::newRow("own server, local model not there") << own;

    Preferences agreed = own;
    // The agreed endpoint is stored in the Preferences, so this save must not ask again. An
    // unanswered scripted question would count as cancelled, and the own-server test shows that
    // without a yes the value comes back empty.
    agreed.unencryptedServer = QStringLiteral("http://192.168.1.20:11434/v1/chat/completions");
    QTest::newRow("own server, unencrypted address agreed to") << agreed;
}

void TestSettingsTab::save_valueInComesBackOut()
{
    QFETCH(Preferences, opened);
    auto tab = openTab(opened);
    const Preferences saved = saveAndTake(*tab);
    // describe gives a readable difference for the listed fields; == then checks the whole value,
    // nameTranslationInQuotations included.
    QCOMPARE(describe(saved), describe(opened));
    QVERIFY(saved == opened);
}

// The tab sits in a window carrying the main window's dark style sheet. For each radio indicator,
// the check box indicator and both spin buttons, the test counts pixels that clearly differ from
// the background. An indicator must have at least as many such pixels as it is wide, so a faint or
// missing mark fails.
void TestSettingsTab::controls_visibleOnTheDarkStyle()
{
    // The main window's look: every widget on the dark background.
    const QColor dark(0x1e, 0x1e, 0x1e);
    QWidget window;
    window.setStyleSheet("QWidget { background-color: #1e1e1e; color: #d4d4d4; }");
    Preferences o;
    o.aiMaxTokens = 1024;
    // The tab is parented to the window, which deletes it, and the layout gives it the window's
    // room.
    auto *tab = new SettingsTab(o, {}, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(tab);
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // With 1024 stored, radio 512 is unchecked and 1024 is checked, so both indicator states must
    // show.
    for (int id : {512, 1024}) {
        QAbstractButton *radio = lengthButton(*tab, id);
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect indicator =
            radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        QVERIFY2(standingOut(radio, indicator, dark) >= indicator.width(),
                 qPrintable(QString::number(id)));
    }
    auto *check = child<QCheckBox>(*tab, "lowRamCheck");
    QStyleOptionButton option;
    option.initFrom(check);
    const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
    QVERIFY(standingOut(check, box, dark) >= box.width());

    // Both spin buttons show an arrow on them.
    auto *spin = child<QSpinBox>(*tab, "fontSizeSpin");
    QStyleOptionSpinBox spinOption;
    spinOption.initFrom(spin);
    // Asking for every sub-control with a frame gives the button rectangles as they are when
    // painted.
    spinOption.subControls = QStyle::SC_All;
    spinOption.frame = true;
    for (QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect rect =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, button, spin);
        QVERIFY(rect.width() >= 10 && rect.height() >= 8);
        // The rectangle is shrunk by 3 pixels on each side and 2 at top and bottom to leave out
        // the button border, so the 4 pixels counted belong to the arrow.
        QVERIFY(standingOut(spin, rect.adjusted(3, 2, -3, -2), QColor(0x44, 0x44, 0x44)) >= 4);
    }
}

// The program folder is moved to a temporary "app" folder with an AI folder inside, and PATH is
// set to an empty folder so no server is found anywhere else. With nothing there, the combo is
// disabled and the label says where it looked. After a server file and two model files are added,
// the combo lists only the models, and the choice is saved by file name.
void TestSettingsTab::localModel_listsModelsOfTheAiFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString aiFolder = root.filePath("app/AI");
    QVERIFY(QDir().mkpath(aiFolder));
    ServerLaunch::setTestProgramDir(root.filePath("app"));
    const auto restore = qScopeGuard([] { ServerLaunch::setTestProgramDir(QString()); });
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    // Nothing there yet: the tab says where it looked.
    {
        auto tab = openTab();
        QVERIFY(!child<QComboBox>(*tab, "localModelCombo")->isEnabled());
        QVERIFY(child<QLabel>(*tab, "localSetupLabel")
                    ->text()
                    .startsWith("No AI server found: looked for " + ServerLaunch::serverFileName()
                                + " in " + aiFolder + " and "));
        QCOMPARE(saveAndTake(*tab).localModel, QString());
    }

    // The contents do not matter, only the file names the tab lists.
    for (const QString &file : {ServerLaunch::serverFileName(), QStringLiteral("phi-3.gguf"),
                                QStringLiteral("Llama-3.2-3B-Instruct-Q4_K_M.gguf")})
        QVERIFY(TestUtil::writeFile(aiFolder + "/" + file, "x"));
    auto tab = openTab();
    auto *combo = child<QComboBox>(*tab, "localModelCombo");
    // Two items, because the server file itself is not offered as a model.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Llama-3.2-3B-Instruct-Q4_K_M.gguf"));
    QCOMPARE(combo->itemText(1), QStringLiteral("phi-3.gguf"));
    QCOMPARE(child<QLabel>(*tab, "localSetupLabel")->text(),
             "Server: " + aiFolder + "/" + ServerLaunch::serverFileName()
                 + ". Models are read from " + aiFolder + ".");
    // Left alone the default stays the default; a choice is kept by its file name.
    QCOMPARE(saveAndTake(*tab).localModel, QString());
    combo->setCurrentIndex(1);
    QCOMPARE(saveAndTake(*tab).localModel, QStringLiteral("phi-3.gguf"));

    Preferences chosen;
    chosen.localModel = QStringLiteral("phi-3.gguf");
    auto reopened = openTab(chosen);
    // A saved choice selects the same file when the tab is opened again.
    QCOMPARE(child<QComboBox>(*reopened, "localModelCombo")->currentText(), chosen.localModel);
}

// The notice stays hidden until setKeyStorageNotice(true) and hides again on false, whatever the
// mode.
void TestSettingsTab::keyStorageNotice_showsOnlyWhenSessionOnly()
{
    Preferences o;
    o.aiMode = Preferences::AiMode::Online;
    auto tab = openTab(o);
    QLabel *notice = child<QLabel>(*tab, "keyStorageNotice");
    QVERIFY(!notice->isVisibleTo(tab.get()));

    tab->setKeyStorageNotice(true);
    QVERIFY(notice->isVisibleTo(tab.get()));
    QCOMPARE(notice->text(),
             QStringLiteral("No system keychain is available: the API key is kept for this "
                            "session only."));

    tab->setKeyStorageNotice(false);
    QVERIFY(!notice->isVisibleTo(tab.get()));
}

// The destination label changes as the key is typed. A known prefix names the one service the key
// goes to. An unknown prefix says the key is sent nowhere and takes the orange also used in
// kSlowStyle. PlainText is checked so text built from the typed key is shown literally, not as
// markup.
void TestSettingsTab::keyDestination_followsTheTypedKey()
{
    Preferences o;
    o.aiMode = Preferences::AiMode::Online;
    auto tab = openTab(o);
    QLabel *destination = child<QLabel>(*tab, "keyDestinationLabel");
    QLineEdit *key = child<QLineEdit>(*tab, "apiKeyEdit");
    QVERIFY(destination->isVisibleTo(tab.get()));
    QCOMPARE(destination->textFormat(), Qt::PlainText);
    QCOMPARE(destination->text(),
             QStringLiteral("Known keys: keys that begin with gsk_ go to Groq, sk-or- to "
                            "OpenRouter and other sk- keys to OpenAI."));

    QTest::keyClicks(key, QStringLiteral("sk-proj-abc"));
    QCOMPARE(destination->text(),
             QStringLiteral("This key goes to OpenAI (api.openai.com) and nowhere else."));
    QVERIFY(!destination->styleSheet().contains("#ff9800"));

    key->setText(QStringLiteral("pplx-abc"));
    QVERIFY(destination->text().startsWith("This key is sent nowhere: Verantis knows only keys "
                                           "that begin with gsk_"));
    QVERIFY(destination->styleSheet().contains("#ff9800"));
    // The key itself is saved as typed; it is the chat that sends it nowhere.
    QCOMPARE(saveAndTake(*tab).apiKey, QStringLiteral("pplx-abc"));
}

// A loopback http address gives no warning and no question. A local-network http address shows the
// warning at once and asks only on saving. No leaves the agreement empty; Yes stores the full
// endpoint; the same address is not asked again. An https address, or another mode, asks nothing
// and keeps what was agreed.
void TestSettingsTab::ownServer_unencryptedAddressWarnedAndAskedBeforeUse()
{
    Preferences o;
    o.aiMode = Preferences::AiMode::OwnServer;
    o.serverAddress = QStringLiteral("http://localhost:8080/v1");
    o.serverKey = QStringLiteral("own-secret");
    auto tab = openTab(o);
    QLabel *warning = child<QLabel>(*tab, "unencryptedWarning");
    QLineEdit *address = child<QLineEdit>(*tab, "serverAddressEdit");

    // This computer: no warning, no question.
    QVERIFY(!warning->isVisibleTo(tab.get()));
    QCOMPARE(saveAndTake(*tab).unencryptedServer, QString());
    QVERIFY(Dialogs::takeRecords().isEmpty());

    // setText fires the edit's change handling, so the warning follows the address without saving.
    address->setText(QStringLiteral("http://192.168.1.20:11434/v1"));
    QVERIFY(warning->isVisibleTo(tab.get()));
    QCOMPARE(warning->text(),
             QStringLiteral("This address is not encrypted: your questions and the key travel "
                            "to it as plain text that others on the network can read."));

    // Asked on saving; without a yes nothing is agreed to.
    const QString lan = QStringLiteral("http://192.168.1.20:11434/v1/chat/completions");
    // The answer is queued before the click that leads to the question.
    Dialogs::queueAnswer(int(QMessageBox::No));
    QCOMPARE(saveAndTake(*tab).unencryptedServer, QString());
    QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).kind, QStringLiteral("question"));
    QCOMPARE(asked.at(0).title, QStringLiteral("Unencrypted Server"));
    // The question starts with the full endpoint, the address with /chat/completions appended,
    // which is also the value stored on a yes.
    QCOMPARE(asked.at(0).text,
             lan
                 + QStringLiteral(" is not encrypted and is not on this computer: your "
                                  "questions, and the key if you gave one, would travel over "
                                  "the network as plain text that others can read.\n\nSend "
                                  "them there anyway?"));

    Dialogs::queueAnswer(int(QMessageBox::Yes));
    QCOMPARE(saveAndTake(*tab).unencryptedServer, lan);
    QCOMPARE(Dialogs::takeRecords().size(), 1);
    // Once agreed, that address is not asked about again.
    QCOMPARE(saveAndTake(*tab).unencryptedServer, lan);
    QVERIFY(Dialogs::takeRecords().isEmpty());

    // Encrypted, or not the mode in use: nothing to ask.
    address->setText(QStringLiteral("https://192.168.1.30/v1"));
    QVERIFY(!warning->isVisibleTo(tab.get()));
    // Moving to an encrypted address does not clear the earlier agreement.
    QCOMPARE(saveAndTake(*tab).unencryptedServer, lan);
    address->setText(QStringLiteral("http://192.168.1.30/v1"));
    child<QComboBox>(*tab, "aiModeCombo")->setCurrentIndex(1);
    // Only the absence of a dialog is checked here, so the saved value is not used.
    saveAndTake(*tab);
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

// An empty stored choice prefers the row's preferred translation when it is installed and
// otherwise takes the first. A chosen translation is kept while installed and falls back to the
// default rule once removed. Nothing installed gives an empty string.
void TestSettingsTab::quotationTranslation_followsInstalled_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    const QString esv = QStringLiteral("English Standard Version");
    const QString kjv = QStringLiteral("King James Version");
    const QString web = QStringLiteral("World English Bible");
    QTest::newRow("default, ESV installed") << QString() << QStringList {kjv, esv} << esv;
    QTest::newRow("default, first otherwise") << QString() << QStringList {kjv, web} << kjv;
    QTest::newRow("chosen and installed") << web << QStringList {kjv, esv, web} << web;
    QTest::newRow("chosen, since removed") << web << QStringList {kjv, esv} << esv;
    QTest::newRow("nothing installed") << web << QStringList() << QString();
}

void TestSettingsTab::quotationTranslation_followsInstalled()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, installed);
    Preferences p;
    p.quotationTranslation = stored;
    // QTEST compares with the "expected" column. For an empty stored value, the static
    // preferredTranslation must agree, so both paths follow the same rule.
    QTEST(p.quotationTranslationIn(installed), "expected");
    if (stored.isEmpty())
        QTEST(Preferences::preferredTranslation(installed), "expected");
}

// The combo lists exactly the installed translations and shows the default when the preferred one
// is absent. Saving untouched sends an empty string, so the default keeps following what is
// installed; a choice is saved by name.
void TestSettingsTab::quotationCombo_offersInstalledAndSavesChoice()
{
    const QStringList installed {QStringLiteral("King James Version"),
                                 QStringLiteral("World English Bible")};
    auto tab = openTab(Preferences(), installed);
    auto *combo = child<QComboBox>(*tab, "quotationCombo");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("King James Version"));
    // Left alone, the default stays a default rather than becoming a fixed choice.
    QCOMPARE(saveAndTake(*tab).quotationTranslation, QString());

    combo->setCurrentIndex(1);
    QCOMPARE(saveAndTake(*tab).quotationTranslation, QStringLiteral("World English Bible"));
}

// The check is off by default, saves true once clicked, and shows checked when opened from a
// Preferences that has it on.
void TestSettingsTab::nameTranslationCheck_offByDefaultAndSavesChoice()
{
    auto tab = openTab(Preferences(), {QStringLiteral("King James Version")});
    auto *check = child<QCheckBox>(*tab, "nameTranslationCheck");
    QCOMPARE(check->text(), QStringLiteral("Name the translation in quotations"));
    QVERIFY(!check->isChecked());
    QVERIFY(!saveAndTake(*tab).nameTranslationInQuotations);
    check->click();
    QVERIFY(saveAndTake(*tab).nameTranslationInQuotations);

    Preferences named;
    named.nameTranslationInQuotations = true;
    auto reopened = openTab(named);
    QVERIFY(child<QCheckBox>(*reopened, "nameTranslationCheck")->isChecked());
}

// Columns: a setup keyword for the folder picked, the button answered when asked, whether the
// change function fails, the dialog kinds expected in order, and the Choice passed on or -1. An
// empty folder is moved to without a question. A folder holding a notes file asks with three
// buttons. A cancelled picker, a folder inside the current one, or Cancel changes nothing. A
// failure shows a warning with its reason.
void TestSettingsTab::notesFolder_changeAsksThenHandsOn_data()
{
    QTest::addColumn<QString>("chosen"); // what the folder picker gives, by setup
    QTest::addColumn<QString>("answer"); // the button chosen when asked
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<int>("choice"); // -1: the change is not asked for
    using C = NotesFolderMove::Choice;
    const QStringList picker {"getExistingDirectory"};
    const QStringList asked {"getExistingDirectory", "choose"};
    QTest::newRow("empty folder: moved without a question")
        << "empty"
        << "" << false << picker << int(C::Move);
    QTest::newRow("folder with notes: use the ones there")
        << "notes"
        << "Use the Ones There" << false << asked << int(C::Adopt);
    QTest::newRow("folder with notes: bring mine along")
        << "notes"
        << "Bring Mine Along" << false << asked << int(C::BringAlong);
    QTest::newRow("folder with notes: cancelled") << "notes"
                                                  << "Cancel" << false << asked << -1;
    // The picker is answered with an empty folder string, which counts as cancelling.
    QTest::newRow("picker cancelled") << ""
                                      << "" << false << picker << -1;
    QTest::newRow("inside the current folder")
        << "inside"
        << "" << false << QStringList {"getExistingDirectory", "warning"} << -1;
    QTest::newRow("the change fails")
        << "empty"
        << "" << true << QStringList {"getExistingDirectory", "warning"} << int(C::Move);
}

void TestSettingsTab::notesFolder_changeAsksThenHandsOn()
{
    QFETCH(QString, chosen);
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    QFETCH(QStringList, dialogs);
    QFETCH(int, choice);
    QTemporaryDir root;
    const QString current = root.filePath("current");
    QVERIFY(TestUtil::writeFile(QDir(current).filePath("user_notes.xml"), "<notes/>"));
    NotesFolder::use(current);
    // The guard puts the notes folder back to the default after the test, passed or not.
    const auto back = qScopeGuard([] { NotesFolder::use(QString()); });
    QString folder;
    if (chosen == "empty") {
        folder = root.filePath("empty");
        QVERIFY(QDir().mkpath(folder));
    } else if (chosen == "notes") {
        folder = root.filePath("synced");
        QVERIFY(TestUtil::writeFile(QDir(folder).filePath("user_notes.xml"), "<notes/>"));
    } else if (chosen == "inside") {
        folder = QDir(current).filePath("Sermons");
    }

    auto tab = openTab();
    QList<QPair<QString, int>> asked;
    // Stands in for the real mover: it records each request, then either fails with a reason or
    // switches NotesFolder to the target, so the label check can see the new folder.
    tab->setNotesFolderChange([&asked, fails](const QString &to, NotesFolderMove::Choice how) {
        asked.append({to, int(how)});
        if (fails)
            return NotesFolderMove::Outcome {false, QStringLiteral("The disk is full.")};
        NotesFolder::use(to);
        return NotesFolderMove::Outcome {true, QString()};
    });
    QSignalSpy changed(tab.get(), &SettingsTab::notesFolderChanged);
    // Answers are queued in the order the dialogs come: the picker first, then the question.
    Dialogs::queueAnswer(folder);
    if (!answer.isEmpty())
        Dialogs::queueAnswer(answer);
    QTest::mouseClick(child<QAbstractButton>(*tab, "changeNotesFolderButton"), Qt::LeftButton);

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QStringList kinds;
    for (const Dialogs::Record &record : records)
        kinds << record.kind;
    QCOMPARE(kinds, dialogs);
    if (kinds.contains("choose")) {
        // The question's value lists the button labels separated by newlines, and its text names
        // the folder with native separators.
        QCOMPARE(records.at(1).value, QString("Use the Ones There\nBring Mine Along\nCancel"));
        QVERIFY(records.at(1).text.contains(QDir::toNativeSeparators(folder)));
    }
    if (choice < 0) {
        QVERIFY(asked.isEmpty());
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first, folder);
        QCOMPARE(asked.first().second, choice);
    }
    // A change counts as done only when it was passed on and did not fail. Only then is
    // notesFolderChanged sent, once, with the new path, and only then is the status label shown.
    const bool done = choice >= 0 && !fails;
    QCOMPARE(changed.count(), done ? 1 : 0);
    if (done)
        QCOMPARE(changed.first().first().toString(), folder);
    // On failure the last dialog, the warning, must carry the reason returned by the change
    // function.
    if (fails)
        QVERIFY2(records.last().text.contains("The disk is full."),
                 qPrintable(records.last().text));
    QCOMPARE(child<QLabel>(*tab, "notesFolderLabel")->text(),
             QDir::toNativeSeparators(done ? folder : current));
    QCOMPARE(child<QLabel>(*tab, "notesFolderStatus")->isVisible(), done);
}

// Without a change function, both folder buttons are disabled and the folder is only shown. Once
// one is set they are enabled, and the default button asks for the default path. Afterwards the
// label shows that path and the button disables itself.
void TestSettingsTab::notesFolder_useDefaultAndWithoutChangeFunction()
{
    QTemporaryDir chosen;
    NotesFolder::use(chosen.path());
    const auto back = qScopeGuard([] { NotesFolder::use(QString()); });
    auto tab = openTab();
    // With nobody to carry out a change, the folder is only shown.
    auto *change = child<QAbstractButton>(*tab, "changeNotesFolderButton");
    auto *useDefault = child<QAbstractButton>(*tab, "defaultNotesFolderButton");
    QCOMPARE(child<QLabel>(*tab, "notesFolderLabel")->text(),
             QDir::toNativeSeparators(chosen.path()));
    QVERIFY(!change->isEnabled());
    QVERIFY(!useDefault->isEnabled());

    QStringList asked;
    tab->setNotesFolderChange([&asked](const QString &to, NotesFolderMove::Choice) {
        asked << to;
        NotesFolder::use(to);
        return NotesFolderMove::Outcome {true, QString()};
    });
    QVERIFY(change->isEnabled());
    QVERIFY(useDefault->isEnabled());
    // Whether the default folder needs a question depends on what already lies at the default path
    // on this machine. The answer is queued only when plan says it will be asked.
    if (NotesFolderMove::plan(chosen.path(), NotesFolder::defaultPath()).step
        == NotesFolderMove::Step::Ask)
        Dialogs::queueAnswer(QString("Use the Ones There"));
    QTest::mouseClick(useDefault, Qt::LeftButton);
    QCOMPARE(asked, QStringList {NotesFolder::defaultPath()});
    QCOMPARE(child<QLabel>(*tab, "notesFolderLabel")->text(),
             QDir::toNativeSeparators(NotesFolder::defaultPath()));
    // Already the default: nothing to go back to.
    QVERIFY(!useDefault->isEnabled());
}

// QTEST_MAIN sets up the application object needed to show the widget tabs.
QTEST_MAIN(TestSettingsTab)
#include "tst_settingstab.moc"
