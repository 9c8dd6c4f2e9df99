/*
 * Tests how the sermon builder notices and handles its file changing on disk. The first cases
 * check the rules directly: classifying a change from two stamps, finding conflict copies, reading
 * their dates and naming the user's own copy. The builder cases then run a shown builder against
 * files that are replaced by rename, half-written, removed or joined by a conflict copy. Each case
 * gets a fresh folder from init, and openSermon writes and loads "God So Loved.odt" there. Results
 * are read from bar label text and named buttons, waiting up to kShowsWithinMs for a bar to
 * appear, or kQuietMs to show that none did.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/notesfolder.h"
#include "data/syncconflicts.h"
#include "platform/secretstore.h"
#include "sermon/sermonfilewatch.h"
#include "support/sermonbuilderparts.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/librarysidebar.h"
#include "views/sermonbuilder.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using SermonFileWatch::Change;
using SermonFileWatch::FileStamp;
using TestUtil::editorOf;
using TestUtil::lineOf;

// Both types fill QTest data columns in classify_data, which needs them registered as metatypes.
Q_DECLARE_METATYPE(SermonFileWatch::Change)
Q_DECLARE_METATYPE(SermonFileWatch::FileStamp)

namespace {

// Well within the two seconds a change from outside may take to show; the builder waits
// 300 ms for a sync engine's burst of writes to settle.
constexpr int kShowsWithinMs = 2000;
// Long enough for a change the builder wrongly took up to have shown.
constexpr int kQuietMs = 900;

// Stamp for a present file holding bytes, with its size and SHA-1 hash, so the classify rows can
// describe contents without touching disk.
FileStamp stamp(const QByteArray &bytes)
{
    FileStamp s;
    s.exists = true;
    s.size = bytes.size();
    s.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return s;
}

// Same stamp marked gone, with size and hash kept, so a row can describe a known file that was
// removed and compare what comes back against it.
FileStamp removed(FileStamp s)
{
    s.exists = false;
    return s;
}

// Puts bytes in place the way sync engines and editors do: a temporary file renamed over.
bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes a temporary file beside path and renames it over on commit, so a watcher
    // sees one replacement rather than a file growing as it is written.
    QSaveFile file(path);
    // The && chain skips commit after a failed open or a short write, and an uncommitted QSaveFile
    // drops its temporary file, so the old file stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// An absent or hidden bar reads as an empty string, so comparing against QString() checks that no
// bar is showing.
QString barText(SermonBuilder &builder, const char *bar)
{
    auto *widget = builder.findChild<QWidget *>(QLatin1String(bar));
    if (!widget || widget->isHidden())
        return {};
    // The label is looked up inside the bar, so both bars can give their labels the same object
    // name.
    auto *label = widget->findChild<QLabel *>(QStringLiteral("sermonDiskBarText"));
    return label ? label->text() : QString();
}

// Null when no button has that name; the cases that click a button rely on it being there.
QPushButton *button(SermonBuilder &builder, const char *name)
{
    return builder.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Each private slot is one QtTest case. initTestCase runs once, and init runs before every case,
// so each builder case starts from an empty folder.
class TestSermonDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // The rules
    void classify_data();
    // Checks the verdict given the stamp the builder last knew, the stamp now, and whether the
    // file reads whole.
    void classify();
    void stampOf_tellsContentsApart();
    void conflictCopies_data();
    void conflictCopies();
    void madeOn_data();
    void madeOn();
    void copyName_data();
    void copyName();

    // The builder
    void ownSaves_showNoBar();
    void outsideChange_reloadShowsTheirText();
    void unsavedEdits_keepMine_bothFilesKeepTheirText();
    void unsavedEdits_reload_keepsOwnTextAsCopy();
    void saveBeforeTheChangeSettled_writesACopy();
    void halfWritten_waitsForTheWholeFile();
    void removed_keepsTextAndSavingPutsItBack();
    void conflictCopy_appearing_offeredAndOpened();
    void conflictCopy_presentOnOpen_offered();
    void window_otherVersionOpensInATabOfItsOwn();

private:
    // A sermon as the builder writes it, with text in the manuscript.
    QByteArray sermonBytes(const QString &text);
    // The manuscript text of a sermon file, read by a builder of its own.
    QString textOf(const QString &path);
    // A builder with "God So Loved.odt" (text "First text.") open in a fresh folder.
    std::unique_ptr<SermonBuilder> openSermon();

    // Reset in init; replacing the pointer deletes the previous QTemporaryDir, which removes that
    // case's folder and files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the notes data and its bible for the whole run.
    QTemporaryDir m_data;
    // Set in init; the file itself is only written by openSermon.
    QString m_sermon;
};

void TestSermonDisk::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so the run leaves the user's own settings
    // and data alone.
    QStandardPaths::setTestModeEnabled(true);
    // Fixes how dates are written in the expected bar texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QVERIFY(m_data.isValid());
    NotesFolder::use(m_data.path());
    QVERIFY(TestUtil::writeFile(m_data.filePath("bibles/EnglishKJBible.xml"),
                                TestUtil::smallBible("KJV")));
    // A small bible is written and scanned so the run depends only on its own translation.
    BibleManager::instance()->scanTranslations(m_data.filePath("bibles"));
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
        .setValue(QStringLiteral("firstRun"), false); // no tour in between
    // Without these programs no sermon file can be written or read, so the whole run is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("zip and unzip are needed to write and read sermon files; install them");
}

void TestSermonDisk::init()
{
    // Dialogs run scripted, and records left by an earlier case are taken so each case starts with
    // none.
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sermon = m_dir->filePath(QStringLiteral("God So Loved.odt"));
}

void TestSermonDisk::classify_data()
{
    QTest::addColumn<FileStamp>("known");
    QTest::addColumn<FileStamp>("now");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<Change>("expected");

    // unreadable exists and has a size but no hash, as for a file that is present but could not be
    // read.
    const FileStamp ours = stamp("our text");
    const FileStamp theirs = stamp("their text");
    FileStamp unreadable;
    unreadable.exists = true;
    unreadable.size = 10;

    // Equal contents mean the builder's own save. Different contents count only when the file is
    // whole; otherwise the result is NotReady, so the builder waits.
    QTest::newRow("own save") << ours << ours << true << Change::None;
    QTest::newRow("outside change") << ours << theirs << true << Change::Changed;
    QTest::newRow("half-written") << ours << theirs << false << Change::NotReady;
    QTest::newRow("cannot be read") << ours << unreadable << false << Change::NotReady;
    // A default stamp is a missing file. Once removal is known, staying gone is no change, and
    // coming back with the same contents is none either; only different contents are.
    QTest::newRow("removed") << ours << FileStamp() << true << Change::Removed;
    QTest::newRow("still removed") << removed(ours) << FileStamp() << true << Change::None;
    QTest::newRow("put back as it was") << removed(ours) << ours << true << Change::None;
    QTest::newRow("put back changed") << removed(ours) << theirs << true << Change::Changed;
    // No file known, then a file appearing, counts as a change.
    QTest::newRow("made where none was") << FileStamp() << theirs << true << Change::Changed;
}

void TestSermonDisk::classify()
{
    QFETCH(FileStamp, known);
    QFETCH(FileStamp, now);
    QFETCH(bool, whole);
    QFETCH(Change, expected);
    QCOMPARE(SermonFileWatch::classify(known, now, whole), expected);
}

void TestSermonDisk::stampOf_tellsContentsApart()
{
    const QString path = m_dir->filePath(QStringLiteral("a.odt"));
    // Before any write there is no file, so the stamp says it does not exist.
    QVERIFY(!SermonFileWatch::stampOf(path).exists);
    QVERIFY(replaceByRename(path, "same size 1"));
    const FileStamp first = SermonFileWatch::stampOf(path);
    QVERIFY(first.exists);
    QVERIFY(replaceByRename(path, "same size 1"));
    // Each text is 11 bytes long and is written within the same second, so size and time look the
    // same; only the hash tells them apart.
    QVERIFY(SermonFileWatch::stampOf(path).sameContents(first));
    // Same size, same second: only the contents tell.
    QVERIFY(replaceByRename(path, "same size 2"));
    QVERIFY(!SermonFileWatch::stampOf(path).sameContents(first));
}

void TestSermonDisk::conflictCopies_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Only conflict-copy name forms count; the user's "(my copy)" file and other sermons are left
    // out.
    QTest::newRow("none") << QStringList {"God So Loved.odt", "Easter.odt",
                                          "God So Loved (my copy).odt"}
                          << QStringList();
    // Copies of another sermon are dropped. The rest are sorted by the date in their names, newest
    // first, whatever the naming form.
    QTest::newRow("each engine's, newest first")
        << QStringList {"God So Loved.odt",
                        "God So Loved.sync-conflict-20261210-080000-ABCDEF1.odt",
                        "God So Loved (conflicted copy 2026-12-14 101500).odt",
                        "God So Loved (Office's conflicted copy 2026-12-12).odt",
                        "Easter.sync-conflict-20261215-080000-ABCDEF1.odt"}
        << QStringList {"God So Loved (conflicted copy 2026-12-14 101500).odt",
                        "God So Loved (Office's conflicted copy 2026-12-12).odt",
                        "God So Loved.sync-conflict-20261210-080000-ABCDEF1.odt"};
    // A copy must keep the sermon's extension to count.
    QTest::newRow("other kinds of file are no copy of the sermon")
        << QStringList {"God So Loved.sync-conflict-20261210-080000-ABCDEF1.pdf"} << QStringList();
}

void TestSermonDisk::conflictCopies()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(SermonFileWatch::conflictCopies(names, QStringLiteral("God So Loved.odt")), expected);
}

void TestSermonDisk::madeOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("syncthing") << "God So Loved.sync-conflict-20261214-101500-ABCDEF1.odt"
                               << QDate(2026, 12, 14);
    QTest::newRow("nextcloud") << "God So Loved (conflicted copy 2026-12-13 101500).odt"
                               << QDate(2026, 12, 13);
    QTest::newRow("dropbox") << "God So Loved (Office's conflicted copy 2026-12-12).odt"
                             << QDate(2026, 12, 12);
    // A date in the title, with no conflict marker, gives an invalid QDate.
    QTest::newRow("dates in the title are not the copy's") << "Advent 2026-12-01.odt" << QDate();
    // A marker whose date is no real day also gives an invalid QDate.
    QTest::newRow("impossible day") << "A.sync-conflict-20261399-101500-ABCDEF1.odt" << QDate();
}

void TestSermonDisk::madeOn()
{
    QFETCH(QString, name);
    QFETCH(QDate, expected);
    QCOMPARE(SyncConflicts::madeOn(name), expected);
}

void TestSermonDisk::copyName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    // " (my copy)" goes before the extension.
    QTest::newRow("free") << "God So Loved.odt" << QStringList {"God So Loved.odt"}
                          << "God So Loved (my copy).odt";
    // Taken names are matched without regard to case, so the second name blocks number 2 and the
    // next free number, 3, is used.
    QTest::newRow("taken twice") << "God So Loved.odt"
                                 << QStringList {"God So Loved (my copy).odt",
                                                 "god so loved (MY COPY 2).odt"}
                                 << "God So Loved (my copy 3).odt";
    // Only the last dot starts the extension, so "Rom. 8" stays whole.
    QTest::newRow("dots in the title") << "Rom. 8.odt" << QStringList() << "Rom. 8 (my copy).odt";
    // An html sermon's copy is written as .odt.
    QTest::newRow("an html sermon is kept as odt")
        << "Easter.html" << QStringList() << "Easter (my copy).odt";
}

void TestSermonDisk::copyName()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QCOMPARE(SermonFileWatch::copyName(fileName, taken), expected);
}

// A throwaway builder saves the text, so the bytes are just what a builder writes. Empty bytes
// mean saving failed, and openSermon treats that as failure.
QByteArray TestSermonDisk::sermonBytes(const QString &text)
{
    // Written outside the sermon's folder, so only the rename into place is seen there.
    QTemporaryDir staging;
    SermonBuilder writer;
    lineOf(writer, "sermonTitleEdit")->setText(QStringLiteral("God So Loved"));
    editorOf(writer)->setPlainText(text);
    const QString path = staging.filePath(QStringLiteral("sermon.odt"));
    if (!writer.saveToFile(path))
        return {};
    // Read while staging still exists; the folder is removed when the function returns.
    return TestUtil::readFile(path);
}

// A separate builder reads the file, so the check does not disturb the builder under test. A load
// failure gives a text that no expected value matches.
QString TestSermonDisk::textOf(const QString &path)
{
    SermonBuilder reader;
    if (!reader.loadSermon(path))
        return QStringLiteral("(unreadable)");
    return editorOf(reader)->toPlainText();
}

// Null on any failure, so each case stops at QVERIFY(builder). The builder is shown because
// barText treats a hidden bar as empty.
std::unique_ptr<SermonBuilder> TestSermonDisk::openSermon()
{
    const QByteArray first = sermonBytes(QStringLiteral("First text."));
    // Put in place by rename before loading, so the builder starts from a whole file.
    if (first.isEmpty() || !replaceByRename(m_sermon, first))
        return nullptr;
    auto builder = std::make_unique<SermonBuilder>();
    builder->resize(1000, 700);
    builder->show();
    if (!builder->loadSermon(m_sermon))
        return nullptr;
    return builder;
}

// saveSermon and saveToFile on the same path must both count as the builder's own writes: after
// the quiet wait no bar shows and the file holds the last text.
void TestSermonDisk::ownSaves_showNoBar()
{
    auto builder = openSermon();
    QVERIFY(builder);
    editorOf(*builder)->setPlainText(QStringLiteral("Second text."));
    QVERIFY(builder->saveSermon());
    editorOf(*builder)->setPlainText(QStringLiteral("Third text."));
    QVERIFY(builder->saveToFile(m_sermon));
    QTest::qWait(kQuietMs);
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());
    QCOMPARE(textOf(m_sermon), QStringLiteral("Third text."));
}

// The bar offers a choice but changes nothing until Reload. After reloading, the new contents are
// the known state, so no second bar appears.
void TestSermonDisk::outsideChange_reloadShowsTheirText()
{
    auto builder = openSermon();
    QVERIFY(builder);
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("Their text."))));
    QTRY_COMPARE_WITH_TIMEOUT(barText(*builder, "sermonDiskBar"),
                              QStringLiteral("This sermon was changed by another program."),
                              kShowsWithinMs);
    QVERIFY(button(*builder, "diskKeepMineButton"));
    // The pastor may go on reading; nothing changed under them yet.
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("First text."));

    button(*builder, "diskReloadButton")->click();
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("Their text."));
    QVERIFY(!builder->isModified());
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());
    // What was read is known now: no bar again for the same file.
    QTest::qWait(kQuietMs);
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());
    // Reloading without unsaved edits writes no copy; the folder holds only the sermon.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {"God So Loved.odt"});
}

// With unsaved edits, Keep mine writes them to a "(my copy)" file, moves the builder to that file,
// and leaves the changed sermon as it is.
void TestSermonDisk::unsavedEdits_keepMine_bothFilesKeepTheirText()
{
    auto builder = openSermon();
    QVERIFY(builder);
    // The spy is set before any click, so it records only this case's requests.
    QSignalSpy opened(builder.get(), &SermonBuilder::openSermonRequested);
    editorOf(*builder)->setPlainText(QStringLiteral("My unsaved text."));
    QVERIFY(builder->isModified());
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("Their text."))));
    QTRY_VERIFY_WITH_TIMEOUT(
        barText(*builder, "sermonDiskBar")
            .startsWith(QStringLiteral("This sermon was changed by another program. Your unsaved")),
        kShowsWithinMs);

    button(*builder, "diskKeepMineButton")->click();
    const QString copy = m_dir->filePath(QStringLiteral("God So Loved (my copy).odt"));
    QCOMPARE(textOf(copy), QStringLiteral("My unsaved text."));
    QCOMPARE(textOf(m_sermon), QStringLiteral("Their text."));
    // The builder goes on with its own text, now in the copy.
    QCOMPARE(builder->currentFilePath(), copy);
    QVERIFY(!builder->isModified());
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("My unsaved text."));
    // The bar now names the copy and offers the other version.
    QVERIFY(
        barText(*builder, "sermonDiskBar").contains(QStringLiteral("God So Loved (my copy).odt")));

    button(*builder, "openOtherVersionButton")->click();
    QCOMPARE(opened.size(), 1);
    // The request carries the path of the changed sermon.
    QCOMPARE(opened.first().first().toString(), m_sermon);
    // Saving again goes to the copy; the changed sermon stays as the other program left it.
    editorOf(*builder)->setPlainText(QStringLiteral("My next text."));
    QVERIFY(builder->saveSermon());
    QCOMPARE(textOf(copy), QStringLiteral("My next text."));
    QCOMPARE(textOf(m_sermon), QStringLiteral("Their text."));
}

// Reload with unsaved edits takes their text but still writes ours as a copy, and the bar names
// it.
void TestSermonDisk::unsavedEdits_reload_keepsOwnTextAsCopy()
{
    auto builder = openSermon();
    QVERIFY(builder);
    editorOf(*builder)->setPlainText(QStringLiteral("My unsaved text."));
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("Their text."))));
    QTRY_VERIFY_WITH_TIMEOUT(!barText(*builder, "sermonDiskBar").isEmpty(), kShowsWithinMs);

    button(*builder, "diskReloadButton")->click();
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("Their text."));
    QCOMPARE(builder->currentFilePath(), m_sermon);
    QVERIFY(!builder->isModified());
    const QString copy = m_dir->filePath(QStringLiteral("God So Loved (my copy).odt"));
    QCOMPARE(textOf(copy), QStringLiteral("My unsaved text."));
    QCOMPARE(barText(*builder, "sermonDiskBar"),
             QStringLiteral("Your unsaved text is kept as \"God So Loved (my copy).odt\"."));
}

// A save made right after an outside rename leaves their text in the sermon and writes ours to a
// "(my copy)" file.
void TestSermonDisk::saveBeforeTheChangeSettled_writesACopy()
{
    auto builder = openSermon();
    QVERIFY(builder);
    editorOf(*builder)->setPlainText(QStringLiteral("My text."));
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("Their text."))));
    // Saved at once, before the builder looked at the change.
    QVERIFY(builder->saveSermon());
    QCOMPARE(textOf(m_sermon), QStringLiteral("Their text."));
    QCOMPARE(textOf(m_dir->filePath(QStringLiteral("God So Loved (my copy).odt"))),
             QStringLiteral("My text."));
    // No change bar may appear later for a change the save already dealt with.
    QTest::qWait(kQuietMs);
    QVERIFY(
        !barText(*builder, "sermonDiskBar").startsWith(QStringLiteral("This sermon was changed")));
}

void TestSermonDisk::halfWritten_waitsForTheWholeFile()
{
    auto builder = openSermon();
    QVERIFY(builder);
    const QByteArray whole = sermonBytes(QStringLiteral("Their text."));
    // The first half of the archive: its table of contents is at the end.
    QVERIFY(replaceByRename(m_sermon, whole.left(whole.size() / 2)));
    // The half file is present but not whole, so nothing shows during the quiet wait and the
    // editor keeps its text.
    QTest::qWait(kQuietMs);
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("First text."));

    // Once the file is whole, the same change is offered as usual.
    QVERIFY(replaceByRename(m_sermon, whole));
    QTRY_VERIFY_WITH_TIMEOUT(!barText(*builder, "sermonDiskBar").isEmpty(), kShowsWithinMs);
    button(*builder, "diskReloadButton")->click();
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("Their text."));
}

// On removal the text stays in the editor and is marked modified, so it is not lost. Save writes
// the file back, and the watch works on it again.
void TestSermonDisk::removed_keepsTextAndSavingPutsItBack()
{
    auto builder = openSermon();
    QVERIFY(builder);
    QVERIFY(QFile::remove(m_sermon));
    QTRY_VERIFY_WITH_TIMEOUT(barText(*builder, "sermonDiskBar")
                                 .startsWith(QStringLiteral("This sermon's file was removed")),
                             kShowsWithinMs);
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("First text."));
    // Closing the tab now asks to save.
    QVERIFY(builder->isModified());

    // Saving puts the file back and clears the bar and the modified mark.
    button(*builder, "diskSaveButton")->click();
    QCOMPARE(textOf(m_sermon), QStringLiteral("First text."));
    QVERIFY(!builder->isModified());
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());
    // Watched again once it is back.
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("Their text."))));
    QTRY_VERIFY_WITH_TIMEOUT(!barText(*builder, "sermonDiskBar").isEmpty(), kShowsWithinMs);
}

// A new conflict copy in the folder brings up the separate copy bar, with the date read from the
// copy's name, while the change bar stays hidden.
void TestSermonDisk::conflictCopy_appearing_offeredAndOpened()
{
    auto builder = openSermon();
    QVERIFY(builder);
    QSignalSpy opened(builder.get(), &SermonBuilder::openSermonRequested);
    QCOMPARE(barText(*builder, "sermonCopyBar"), QString());
    const QString copy =
        m_dir->filePath(QStringLiteral("God So Loved.sync-conflict-20261214-101500-ABCDEF1.odt"));
    QVERIFY(replaceByRename(copy, sermonBytes(QStringLiteral("The other machine's text."))));
    QTRY_COMPARE_WITH_TIMEOUT(barText(*builder, "sermonCopyBar"),
                              QStringLiteral("Another version of this sermon was found (made by "
                                             "a sync program on 14 Dec 2026)."),
                              kShowsWithinMs);
    // The sermon itself did not change.
    QCOMPARE(barText(*builder, "sermonDiskBar"), QString());

    // The button asks, through openSermonRequested, for the copy to be opened; the copy stays on
    // disk.
    button(*builder, "openConflictCopyButton")->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), copy);
    QCOMPARE(textOf(copy), QStringLiteral("The other machine's text."));
    // Offered once: a later change in the folder does not bring it back.
    QVERIFY(builder->saveSermon());
    QTest::qWait(kQuietMs);
    QCOMPARE(barText(*builder, "sermonCopyBar"), QString());
    QVERIFY(QFileInfo::exists(copy));
}

// A copy already there when the sermon loads is offered at once, with no wait, since the bar is
// checked straight after loading.
void TestSermonDisk::conflictCopy_presentOnOpen_offered()
{
    const QString copy =
        m_dir->filePath(QStringLiteral("God So Loved (Office's conflicted copy 2026-12-12).odt"));
    QVERIFY(replaceByRename(copy, sermonBytes(QStringLiteral("Office text."))));
    auto builder = openSermon();
    QVERIFY(builder);
    QCOMPARE(barText(*builder, "sermonCopyBar"),
             QStringLiteral("Another version of this sermon was found (made by a sync program on "
                            "12 Dec 2026)."));
    // Opened in a builder of its own, the copy says what it is, keeps its name and is saved
    // under it.
    SermonBuilder other;
    QSignalSpy opened(&other, &SermonBuilder::openSermonRequested);
    // Loaded itself, the copy shows the reverse bar, which points back to the sermon.
    QVERIFY(other.loadSermon(copy));
    QCOMPARE(editorOf(other)->toPlainText(), QStringLiteral("Office text."));
    QCOMPARE(barText(other, "sermonCopyBar"),
             QStringLiteral("This is another version of \"God So Loved.odt\", made by a sync "
                            "program on 12 Dec 2026. It is saved under its own name, apart from "
                            "the sermon."));
    button(other, "openSermonButton")->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), m_sermon);
    editorOf(other)->setPlainText(QStringLiteral("Office text, edited."));
    // Saving the copy's builder writes the copy only; the sermon keeps its text.
    QVERIFY(other.saveSermon());
    QCOMPARE(textOf(copy), QStringLiteral("Office text, edited."));
    QCOMPARE(textOf(m_sermon), QStringLiteral("First text."));
}

// Through the main window, a request to open another version makes a new tab. Asking again brings
// the open tab forward instead of adding a third.
void TestSermonDisk::window_otherVersionOpensInATabOfItsOwn()
{
    const QString copy =
        m_dir->filePath(QStringLiteral("God So Loved.sync-conflict-20261214-101500-ABCDEF1.odt"));
    QVERIFY(replaceByRename(copy, sermonBytes(QStringLiteral("The other machine's text."))));
    QVERIFY(replaceByRename(m_sermon, sermonBytes(QStringLiteral("First text."))));

    // Secrets are kept in memory for the run.
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    QVERIFY(tabs);
    auto *sidebar = window.findChild<LibrarySidebar *>();
    QVERIFY(sidebar);
    // The sidebar's request opens a builder tab; newSermonRequested then adds a fresh builder at
    // index before.
    emit sidebar->sermonBuilderRequested();
    const int before = tabs->count();
    auto *original = qobject_cast<SermonBuilder *>(tabs->currentWidget());
    QVERIFY(original);
    emit original->newSermonRequested();
    QCOMPARE(tabs->count(), before + 1);
    auto *builder = qobject_cast<SermonBuilder *>(tabs->widget(before));
    QVERIFY(builder);
    QVERIFY(builder->loadSermon(m_sermon));

    // The copy was there before loading, so its button works at once.
    button(*builder, "openConflictCopyButton")->click();
    QCOMPARE(tabs->count(), before + 2);
    auto *second = qobject_cast<SermonBuilder *>(tabs->currentWidget());
    QVERIFY(second && second != builder);
    QCOMPARE(second->currentFilePath(), copy);
    QCOMPARE(editorOf(*second)->toPlainText(), QStringLiteral("The other machine's text."));
    QCOMPARE(editorOf(*builder)->toPlainText(), QStringLiteral("First text."));

    // Asked again, the tab open already comes to the front.
    tabs->setCurrentWidget(builder);
    // Emitted straight from the builder to check that the window reuses the tab already showing
    // that path.
    emit builder->openSermonRequested(copy);
    QCOMPARE(tabs->count(), before + 2);
    QCOMPARE(tabs->currentWidget(), second);
    window.close();
}

// QTEST_MAIN gives main a QApplication for the widgets; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSermonDisk)
#include "tst_sermondisk.moc"
