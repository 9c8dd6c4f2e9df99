#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "platform/secretstore.h"
#include "sermon/sermonbuilder.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/librarysidebar.h"
#include "views/searchtab.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The main window's saved workspace, restored in a second window: sermon tabs come back with
// their files and the tab that was current is current again.
namespace {

struct Window
{
    MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    LibrarySidebar *sidebar = window.findChild<LibrarySidebar *>();

    SermonBuilder *builder(int index) const
    {
        return qobject_cast<SermonBuilder *>(tabs->widget(index));
    }
};

QString manuscriptOf(SermonBuilder *builder)
{
    return builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->toPlainText();
}

QStringList storedTabs()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
        .value(QStringLiteral("Workspace/tabs"))
        .toStringList();
}

void storeWorkspace(const QStringList &tabs, int activeIndex)
{
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    settings.setValue(QStringLiteral("Workspace/tabs"), tabs);
    settings.setValue(QStringLiteral("Workspace/activeIndex"), activeIndex);
}

} // namespace

class TestWorkspaceRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sermonTabs_reopenTheirFilesAndCurrentTabReturns();
    void sermonFileGoneOrUnreadable_emptyBuilderAndOneMessage();
    void comparisonSavedToo_currentTabStillReturns();

private:
    // Saves a sermon with this text to name in the data folder.
    QString writeSermon(const QString &name, const QString &text);

    QTemporaryDir m_dir;
};

void TestWorkspaceRestore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path()); // the notes file goes to the working directory
    QVERIFY(TestUtil::writeFile(
        m_dir.filePath("bibles/EnglishKJBible.xml"),
        "<bible><book number=\"1\"><chapter number=\"1\"><verse number=\"1\">In the "
        "beginning.</verse></chapter></book></bible>"));
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
}

void TestWorkspaceRestore::init()
{
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    settings.clear();
    settings.setValue(QStringLiteral("firstRun"), false); // no tour in between
}

QString TestWorkspaceRestore::writeSermon(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    SermonBuilder builder;
    builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->setPlainText(text);
    return builder.saveToFile(path) ? path : QString();
}

void TestWorkspaceRestore::sermonTabs_reopenTheirFilesAndCurrentTabReturns()
{
    const QString easter = writeSermon(QStringLiteral("Easter_Morning.odt"), "He is risen.");
    const QString advent = writeSermon(QStringLiteral("Advent.odt"), "Prepare the way.");
    QVERIFY(!easter.isEmpty() && !advent.isEmpty());
    {
        Window w;
        emit w.sidebar->sermonBuilderRequested();
        w.builder(1)->loadSermon(easter);
        emit w.builder(1)->newSermonRequested();
        w.builder(2)->loadSermon(advent);
        emit w.builder(2)->newSermonRequested(); // never saved
        w.tabs->setCurrentIndex(2);
        w.window.close();
    }
    QCOMPARE(storedTabs(),
             (QStringList {"B|King James Version|1|1", "S|" + easter, "S|" + advent, "S"}));

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->currentIndex(), 2);
    QCOMPARE(manuscriptOf(w.builder(1)), QStringLiteral("He is risen."));
    QCOMPARE(w.tabs->tabText(1), QStringLiteral("Easter Morning"));
    QCOMPARE(w.builder(1)->currentFilePath(), easter);
    QVERIFY(!w.builder(1)->isModified());
    QCOMPARE(manuscriptOf(w.builder(2)), QStringLiteral("Prepare the way."));
    QCOMPARE(w.tabs->tabText(2), QStringLiteral("Advent"));
    QCOMPARE(manuscriptOf(w.builder(3)), QString());
    QCOMPARE(w.tabs->tabText(3), QStringLiteral("Sermon Builder"));
    QCoreApplication::processEvents();
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

void TestWorkspaceRestore::sermonFileGoneOrUnreadable_emptyBuilderAndOneMessage()
{
    const QString kept = writeSermon(QStringLiteral("Kept.odt"), "Still here.");
    const QString gone = m_dir.filePath(QStringLiteral("Gone.odt"));
    const QString broken = m_dir.filePath(QStringLiteral("Broken.odt"));
    QVERIFY(TestUtil::writeFile(broken, "not an archive at all"));
    storeWorkspace({"S|" + gone, "S|" + kept, "S|" + broken, "H"}, 2);

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->currentIndex(), 2);
    for (int index : {0, 2}) {
        QCOMPARE(manuscriptOf(w.builder(index)), QString());
        QCOMPARE(w.builder(index)->currentFilePath(), QString());
        QCOMPARE(w.tabs->tabText(index), QStringLiteral("Sermon Builder"));
    }
    QCOMPARE(manuscriptOf(w.builder(1)), QStringLiteral("Still here."));

    // Told once, after the window is up, naming both files.
    QList<Dialogs::Record> records;
    QTRY_VERIFY((records += Dialogs::takeRecords(), !records.isEmpty()));
    QCoreApplication::processEvents();
    records += Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].kind, QStringLiteral("warning"));
    QCOMPARE(records[0].title, QStringLiteral("Sermon Not Reopened"));
    QVERIFY(records[0].text.contains(QDir::toNativeSeparators(gone)));
    QVERIFY(records[0].text.contains(QDir::toNativeSeparators(broken)));
    QVERIFY(!records[0].text.contains(QDir::toNativeSeparators(kept)));
    QVERIFY(QFile::exists(broken)); // never overwritten
}

void TestWorkspaceRestore::comparisonSavedToo_currentTabStillReturns()
{
    {
        Window w;
        Dialogs::queueAnswer(QStringLiteral("Split View Comparison/King James Version"));
        w.window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click(); // tab 1
        emit w.sidebar->searchTabRequested(QString()); // tab 2
        emit w.sidebar->libraryRequested(); // tab 3
        w.tabs->setCurrentIndex(2);
        w.window.close();
    }
    QCOMPARE(storedTabs(), (QStringList {"B|King James Version|1|1", "C", "H", "L"}));

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->tabText(1), QStringLiteral("King James Version / King James Version"));
    QVERIFY(qobject_cast<SearchTab *>(w.tabs->currentWidget()));
}

QTEST_MAIN(TestWorkspaceRestore)
#include "tst_workspacerestore.moc"
