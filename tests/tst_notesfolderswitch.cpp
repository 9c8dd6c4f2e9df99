// Choosing another notes folder on the settings tab, as the running program does it: the files
// move, the notes store, the folder lock, the saved choice and the open library tab follow.
#include "app/librarytabpage.h"
#include "app/settingstabpage.h"
#include "app/startup.h"
#include "app/tabcontainer.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "platform/instancelock.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/librarytab.h"
#include "views/settingstab.h"

#include <QAbstractButton>
#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Works on the program's shared instances: NotesFolder, NoteManager::instance and
// NotesFolderClaim. The state set in initTestCase carries into the single test.
class TestNotesFolderSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Scripted mode lets the test queue answers for dialogs and read back records of the
        // dialogs raised.
        Dialogs::setScripted(true);
        QVERIFY(m_from.isValid() && m_to.isValid());
        // The stores of the program are made on the first folder, as main makes them.
        NotesFolder::use(m_from.path());
        // One library file and one sermon are written to the old folder; after the switch both
        // must be found under the new one.
        QVERIFY(TestUtil::writeFile(m_from.filePath("library/Institutes.pdf"), "%PDF-1.4"));
        QVERIFY(TestUtil::writeFile(m_from.filePath("Sermons/Easter.odt"), "sermon"));
        // The program holds the old folder's lock. After the switch it must hold the new folder's
        // lock and have given up the old one.
        QCOMPARE(NotesFolderClaim::instance().lock().acquire(), InstanceLock::Result::Acquired);
        // Written before the switch, this note must still read back afterwards, from the moved
        // file.
        NoteManager::instance()->setNoteText("John", 3, 16, "before the move");
    }

    void cleanupTestCase()
    {
        // Removes the Workspace group from the test-mode State settings.
        QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).remove("Workspace");
        Dialogs::setScripted(false);
    }

    void changeOnTheSettingsTab_everythingFollowsAtOnce()
    {
        TabContainer tabs;
        tabs.registerKind(QString::fromLatin1(WorkspaceTab::Kind::Library),
                          &LibraryTabPage::create);
        TabPage *libraryPage = tabs.open(WorkspaceTab::of(WorkspaceTab::Kind::Library));
        QVERIFY(libraryPage);
        auto *library = qobject_cast<LibraryTab *>(libraryPage->widget());
        QVERIFY(library);
        auto *list = library->findChild<QListWidget *>("libraryList");
        // The list shows the one PDF written in initTestCase.
        QCOMPARE(list->count(), 1);
        auto *settings = new SettingsTab(Preferences());
        tabs.add(new SettingsTabPage(settings));
        QSignalSpy changed(settings, &SettingsTab::notesFolderChanged);
        QSignalSpy reloaded(NoteManager::instance(), &NoteManager::notesReloaded);

        // Takes earlier records away, so only this click's dialogs are counted.
        Dialogs::takeRecords();
        // The folder picker's answer is the new folder.
        Dialogs::queueAnswer(m_to.path());
        settings->findChild<QAbstractButton *>("changeNotesFolderButton")->click();
        const QList<Dialogs::Record> records = Dialogs::takeRecords();
        // m_to is empty, so, like the "empty folder" plan row, the move needs no question. One
        // record is the picker alone.
        QCOMPARE(records.size(), 1); // the folder picker, and no warning
        QCOMPARE(changed.count(), 1);

        QCOMPARE(NotesFolder::path(), m_to.path());
        NoteManager *notes = NoteManager::instance();
        QCOMPARE(notes->filePath(), m_to.filePath("user_notes.xml"));
        QCOMPARE(notes->getNote("John", 3, 16), QString("before the move"));
        QVERIFY(reloaded.count() >= 1);
        // The notes file was moved, not copied.
        QVERIFY(!QFile::exists(m_from.filePath("user_notes.xml")));
        QCOMPARE(TestUtil::readFile(m_to.filePath("Sermons/Easter.odt")), QByteArray("sermon"));
        QCOMPARE(library->libraryPath(), m_to.filePath("library"));
        QCOMPARE(list->count(), 1);
        // Each list item keeps its file's full path in UserRole, and that path now points into the
        // new folder.
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(),
                 m_to.filePath("library/Institutes.pdf"));
        QSettings state(QStringLiteral("Verantis"), QStringLiteral("State"));
        QCOMPARE(Preferences::load(state).notesFolder, m_to.path());
        // A second lock on m_to is refused while the program holds it. One on m_from succeeds, so
        // the old lock was released.
        QCOMPARE(InstanceLock(m_to.path()).acquire(), InstanceLock::Result::HeldByOther);
        QCOMPARE(InstanceLock(m_from.path()).acquire(), InstanceLock::Result::Acquired);

        // A note written after the switch must land in the new file.
        notes->setNoteText("John", 3, 17, "after the move");
        QVERIFY(TestUtil::readFile(m_to.filePath("user_notes.xml")).contains("after the move"));
    }

private:
    // Made before the program's folder lock, so they go after it when the program ends.
    static QTemporaryDir &folder(int which)
    {
        // Function-local statics live until program exit, not as long as the test object. Index 0
        // is the old folder, 1 the new one.
        static QTemporaryDir folders[2];
        return folders[which];
    }
    // The default member initialisers run when the test object is built, which creates both
    // folders then.
    QTemporaryDir &m_from = folder(0);
    QTemporaryDir &m_to = folder(1);
};

// The tabs are widgets, so this test uses QTEST_MAIN rather than the guiless form.
QTEST_MAIN(TestNotesFolderSwitch)
#include "tst_notesfolderswitch.moc"
