/*
 * Runs two real syncthing daemons, one over an office folder and one over a home folder. It checks
 * that a file written on one side arrives on the other, that notes written on both at once end
 * with every note kept and no conflict copies left lying, and that stopping leaves no daemon
 * running. initTestCase builds and starts the pair that every test then shares, or skips the whole
 * case when syncthing cannot be found. stop_leavesNoDaemonBehind stops the pair, and
 * cleanupTestCase calls stop again afterwards. Failure messages carry both daemons' recent output.
 */
#include "data/notemanager.h"
#include "data/notesmerge.h"
#include "data/syncconflicts.h"
#include "support/syncthingpair.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

// Upper bound in ms for each wait on the daemons: 60 s.
constexpr int kSettleMs = 60000;
// With 50 ms polls, the arrival loop runs at most 60000 / 50 = 1200 rounds.
constexpr int kPollMs = 50;
const QString kNotesFile = QStringLiteral("user_notes.xml");
// The subfolder the test reads to count conflict copies that were merged and kept.
const QString kMergedFolder = QStringLiteral("merged");

// Conflict copies of any file lying in the folder itself (not in merged/).
QStringList conflictCopies(const QString &folder)
{
    QStringList copies;
    // Lists only files straight in the folder, sorted by name. merged/ is a folder, so the copies
    // kept there are not counted.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        // A non-empty original name marks a conflict copy.
        if (!SyncConflicts::originalName(name).isEmpty())
            copies.append(name);
    }
    return copies;
}

// Reads the notes file from disk rather than from an open store, so the check sees what the
// daemons carry.
QMap<QString, UserNote> notesIn(const QString &folder)
{
    bool damaged = false;
    // The damaged flag is filled by parseNotes; these checks do not look at it.
    return NoteManager::parseNotes(TestUtil::readFile(folder + QLatin1Char('/') + kNotesFile),
                                   &damaged);
}

// One line per note, "key [colour] text", in map key order. Two summaries match only if keys,
// colours and texts all agree; changed times are left out.
QString summary(const QMap<QString, UserNote> &notes)
{
    QStringList lines;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        lines.append(QStringLiteral("%1 [%2] %3").arg(it.key(), it->color, it->text));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestNotesSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileWrittenOnOneSide_arrivesOnTheOther_data();
    void fileWrittenOnOneSide_arrivesOnTheOther();
    void notesWrittenOnBothSidesAtOnce_bothHomesKeepEveryNote();
    void stop_leavesNoDaemonBehind();

private:
    // Builds a message with the pair's error and the recent output of daemon 0, the office, and
    // daemon 1, the home.
    QString failure(const QString &what) const;

    QTemporaryDir m_dir;
    // Index 0 is the office folder and 1 the home folder, the order the pair is built with.
    QString m_folders[2];
    std::unique_ptr<SyncthingPair> m_pair;
};

QString TestNotesSync::failure(const QString &what) const
{
    return QStringLiteral("%1: %2\n--- office ---\n%3\n--- home ---\n%4")
        .arg(what, m_pair->errorString(), m_pair->recentOutput(0), m_pair->recentOutput(1));
}

void TestNotesSync::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The skip comes before the pair exists, so m_pair stays null and cleanupTestCase does
    // nothing.
    if (SyncthingPair::executable().isEmpty())
        QSKIP("syncthing is not installed (Debian package syncthing)");
    QVERIFY(m_dir.isValid());
    // Both folders are named Verantis, under separate parents in one temporary folder.
    m_folders[0] = m_dir.filePath(QStringLiteral("office/Verantis"));
    m_folders[1] = m_dir.filePath(QStringLiteral("home/Verantis"));
    m_pair = std::make_unique<SyncthingPair>(m_folders[0], m_folders[1]);
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(m_pair->start(), qPrintable(failure(QStringLiteral("start"))));
    qInfo() << "Both daemons up and connected in" << clock.elapsed() << "ms";
}

void TestNotesSync::cleanupTestCase()
{
    // m_pair is null if initTestCase skipped.
    if (m_pair)
        m_pair->stop();
}

void TestNotesSync::fileWrittenOnOneSide_arrivesOnTheOther_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("office to home") << 0;
    QTest::newRow("home to office") << 1;
}

void TestNotesSync::fileWrittenOnOneSide_arrivesOnTheOther()
{
    QFETCH(int, from);
    // from is the index of the writing folder; the arrival is looked for in folder 1 - from.
    const QString name = QStringLiteral("arrival-%1.txt").arg(from);
    // A UTC time stamp makes each written content distinct.
    const QByteArray content =
        "Written at " + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n';
    const QString arrived = m_folders[1 - from] + QLatin1Char('/') + name;

    QElapsedTimer clock;
    clock.start();
    QVERIFY(TestUtil::writeFile(m_folders[from] + QLatin1Char('/') + name, content));
    bool there = false;
    // Ends at whichever limit comes first: 1200 polls or 60 s on the clock. qWait keeps processing
    // events between polls.
    for (int round = 0; round < kSettleMs / kPollMs && clock.elapsed() < kSettleMs; ++round) {
        // The file must exist and also have the same content before it counts as arrived.
        if (QFile::exists(arrived) && TestUtil::readFile(arrived) == content) {
            there = true;
            break;
        }
        QTest::qWait(kPollMs);
    }
    const qint64 converged = clock.elapsed();
    QVERIFY2(there, qPrintable(failure(QStringLiteral("the file did not arrive"))));
    qInfo() << "Time to converge," << QTest::currentDataTag() << ":" << converged << "ms";
    // Waits for both daemons to be in sync again, so the next test does not start while this
    // transfer is still settling.
    QVERIFY2(m_pair->waitUntilInSync(kSettleMs), qPrintable(failure(QStringLiteral("settle"))));
}

void TestNotesSync::notesWrittenOnBothSidesAtOnce_bothHomesKeepEveryNote()
{
    const QString officeFile = m_folders[0] + QLatin1Char('/') + kNotesFile;
    const QString homeFile = m_folders[1] + QLatin1Char('/') + kNotesFile;
    const QString shared = QStringLiteral("Written before both machines went their own way");
    const QString officeJohn = QStringLiteral("Office: the love that gives");
    const QString homeJohn = QStringLiteral("Home: whoever believes");
    const QString officeGenesis = QStringLiteral("Office: creation out of nothing");
    const QString homePsalm = QStringLiteral("Home: the shepherd provides");

    // Both machines start from the same notes.
    {
        // This scoped store writes the shared note and is destroyed before the two long-lived
        // stores open on the same files.
        NoteManager office(officeFile);
        office.saveNote(QStringLiteral("Romans"), 8, 28, shared, QString());
        // No unsaved changes: saveNote wrote the note to the file straight away.
        QVERIFY(!office.hasUnsavedChanges());
    }
    QVERIFY2(m_pair->waitUntilInSync(kSettleMs), qPrintable(failure(QStringLiteral("base"))));
    // The files must match byte for byte before the two sides go their own way.
    QCOMPARE(TestUtil::readFile(homeFile), TestUtil::readFile(officeFile));

    // Then each writes its own notes at the same moment, one verse on both. The two stores stay
    // open, as the program does: each follows its file, merging what the other machine's daemon
    // brings and the conflict copies it leaves, and keeps those copies aside.
    QElapsedTimer clock;
    clock.start();
    NoteManager office(officeFile);
    NoteManager home(homeFile);
    // The home store already sees the shared note, so it read the file the daemons brought.
    QCOMPARE(home.getNote(QStringLiteral("Romans"), 8, 28), shared);
    // Both write John 3:16 with different texts, the conflicting verse. Genesis and Psalms are
    // each written on one side only, with a colour.
    office.saveNote(QStringLiteral("John"), 3, 16, officeJohn, QString());
    home.saveNote(QStringLiteral("John"), 3, 16, homeJohn, QString());
    office.saveNote(QStringLiteral("Genesis"), 1, 1, officeGenesis, QStringLiteral("#ffd700"));
    home.saveNote(QStringLiteral("Psalms"), 23, 1, homePsalm, QStringLiteral("#90ee90"));
    QVERIFY(!office.hasUnsavedChanges());
    QVERIFY(!home.hasUnsavedChanges());

    // Settled means three things: no conflict copy lying in either folder, equal notes files, and
    // equal notes in both open stores.
    const auto settledBoth = [&] {
        return conflictCopies(m_folders[0]).isEmpty() && conflictCopies(m_folders[1]).isEmpty()
            && TestUtil::readFile(officeFile) == TestUtil::readFile(homeFile)
            && office.notes() == home.notes();
    };
    int rounds = 0;
    bool settledOk = false;
    // At most 10 rounds within 60 s. Each round waits for the daemons, then a second for the
    // stores, then checks again.
    while (!settledOk && rounds < 10 && clock.elapsed() < 60000) {
        ++rounds;
        QVERIFY2(m_pair->waitUntilInSync(kSettleMs),
                 qPrintable(failure(QStringLiteral("settle, round %1").arg(rounds))));
        // The stores read their files a moment after a change.
        QTest::qWait(1000);
        settledOk = settledBoth();
    }
    const qint64 settled = clock.elapsed();
    QVERIFY2(settledOk,
             qPrintable(QStringLiteral("not settled after %1 rounds\noffice:\n%2\nhome:\n%3")
                            .arg(rounds)
                            .arg(summary(office.notes()), summary(home.notes()))));
    // Collects the names kept in merged/ on both sides. An empty set below means the run made no
    // conflict to merge.
    QSet<QString> copiesSeen;
    for (const QString &folder : m_folders) {
        const QStringList kept =
            QDir(folder + QLatin1Char('/') + kMergedFolder).entryList(QDir::Files);
        for (const QString &name : kept)
            copiesSeen.insert(name);
    }
    // A full scan on both sides finds nothing the watchers missed.
    QVERIFY2(m_pair->rescan(), qPrintable(failure(QStringLiteral("rescan"))));
    QVERIFY2(m_pair->waitUntilInSync(kSettleMs), qPrintable(failure(QStringLiteral("final"))));

    // After the full scan, neither folder may hold a conflict copy.
    for (const QString &folder : m_folders) {
        QVERIFY2(conflictCopies(folder).isEmpty(),
                 qPrintable(conflictCopies(folder).join(QLatin1Char(' '))));
    }
    // The test needs at least one conflict copy; without one, the merge of copies was never
    // exercised.
    QVERIFY2(!copiesSeen.isEmpty(),
             qPrintable(QStringLiteral("writing both at once made no conflict copy to merge\n"
                                       "office:\n%1\nhome:\n%2")
                            .arg(summary(notesIn(m_folders[0])), summary(notesIn(m_folders[1])))));

    const QMap<QString, UserNote> officeNotes = notesIn(m_folders[0]);
    // Both files on disk and the office store's view must agree note for note.
    QCOMPARE(summary(notesIn(m_folders[1])), summary(officeNotes));
    QCOMPARE(summary(office.notes()), summary(officeNotes));
    const QString john = officeNotes.value(QStringLiteral("John|3|16")).text;
    // John 3:16 must hold both texts, joined by joinLine.
    QVERIFY2(john.contains(officeJohn) && john.contains(homeJohn)
                 && john.contains(NotesMerge::joinLine()),
             qPrintable(john));
    QCOMPARE(officeNotes.value(QStringLiteral("Romans|8|28")).text, shared);
    QCOMPARE(officeNotes.value(QStringLiteral("Genesis|1|1")).text, officeGenesis);
    QCOMPARE(officeNotes.value(QStringLiteral("Genesis|1|1")).color, QStringLiteral("#ffd700"));
    QCOMPARE(officeNotes.value(QStringLiteral("Psalms|23|1")).text, homePsalm);
    QCOMPARE(officeNotes.value(QStringLiteral("Psalms|23|1")).color, QStringLiteral("#90ee90"));
    // Romans, John, Genesis and Psalms, and nothing more.
    QCOMPARE(officeNotes.size(), 4);

    qInfo() << "Notes written at once on both sides settled in" << settled << "ms over" << rounds
            << "rounds;" << officeNotes.size() << "notes kept on both;" << copiesSeen.size()
            << "conflict copies seen:" << QStringList(copiesSeen.values());
}

void TestNotesSync::stop_leavesNoDaemonBehind()
{
    // The ids are taken before stop, so they can be checked after the pair has let go of them.
    const QList<qint64> ids = m_pair->processIds();
    QCOMPARE(ids.size(), 2);
    QElapsedTimer clock;
    clock.start();
    m_pair->stop();
    qInfo() << "Both daemons stopped in" << clock.elapsed() << "ms";
    // After stop, the pair reports no processes.
    QVERIFY(m_pair->processIds().isEmpty());
#ifdef Q_OS_UNIX
    for (const qint64 id : ids) {
        // errno is cleared so only this call's result is read. kill with signal 0 only tests
        // whether a process exists, and ESRCH means it does not.
        errno = 0;
        QVERIFY2(::kill(pid_t(id), 0) == -1 && errno == ESRCH, qPrintable(QString::number(id)));
    }
#endif
}

// Nothing here needs widgets, so the test runs guiless.
QTEST_GUILESS_MAIN(TestNotesSync)
#include "tst_notessync.moc"
