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

constexpr int kSettleMs = 60000;
constexpr int kPollMs = 50;
const QString kNotesFile = QStringLiteral("user_notes.xml");
const QString kMergedFolder = QStringLiteral("merged");

// Conflict copies of any file lying in the folder itself (not in merged/).
QStringList conflictCopies(const QString &folder)
{
    QStringList copies;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (!SyncConflicts::originalName(name).isEmpty())
            copies.append(name);
    }
    return copies;
}

// What the program will do when it finds a conflict copy of the notes: merge it into the
// notes file through a store, then keep the copy aside in merged/. Returns the copies handled;
// *problem says what went wrong, if anything did.
QStringList mergeConflictCopies(const QString &folder, QString *problem)
{
    QStringList handled;
    const QDir dir(folder);
    for (const QString &name : conflictCopies(folder)) {
        if (SyncConflicts::originalName(name) != kNotesFile)
            continue;
        bool copyDamaged = false;
        bool notesDamaged = false;
        const QMap<QString, UserNote> theirs =
            NoteManager::parseNotes(TestUtil::readFile(dir.filePath(name)), &copyDamaged);
        const QMap<QString, UserNote> ours =
            NoteManager::parseNotes(TestUtil::readFile(dir.filePath(kNotesFile)), &notesDamaged);
        if (copyDamaged || notesDamaged) {
            *problem = QStringLiteral("%1 or the notes file could not be read whole").arg(name);
            return handled;
        }
        // Nothing is known of the version both started from: every text on either side stays.
        const QMap<QString, UserNote> merged = NotesMerge::merge({}, ours, theirs);
        NoteManager store(dir.filePath(kNotesFile));
        for (const UserNote &note : merged) {
            if (store.getNote(note.book, note.chapter, note.verse) != note.text)
                store.setNoteText(note.book, note.chapter, note.verse, note.text);
            if (store.getHighlight(note.book, note.chapter, note.verse) != note.color)
                store.setHighlight(note.book, note.chapter, note.verse, note.color);
        }
        if (store.hasUnsavedChanges()) {
            *problem = store.unsavedReason();
            return handled;
        }
        if (!dir.mkpath(kMergedFolder)) {
            *problem = QStringLiteral("no merged folder in %1").arg(folder);
            return handled;
        }
        QString target = dir.filePath(kMergedFolder + QLatin1Char('/') + name);
        for (int n = 2; QFile::exists(target); ++n)
            target = dir.filePath(QStringLiteral("%1/%2.%3").arg(kMergedFolder, name).arg(n));
        if (!QFile::rename(dir.filePath(name), target)) {
            *problem = QStringLiteral("could not move %1 into %2").arg(name, kMergedFolder);
            return handled;
        }
        handled.append(name);
    }
    return handled;
}

QMap<QString, UserNote> notesIn(const QString &folder)
{
    bool damaged = false;
    return NoteManager::parseNotes(TestUtil::readFile(folder + QLatin1Char('/') + kNotesFile),
                                   &damaged);
}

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
    QString failure(const QString &what) const;

    QTemporaryDir m_dir;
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
    if (SyncthingPair::executable().isEmpty())
        QSKIP("syncthing is not installed (Debian package syncthing)");
    QVERIFY(m_dir.isValid());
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
    const QString name = QStringLiteral("arrival-%1.txt").arg(from);
    const QByteArray content =
        "Written at " + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n';
    const QString arrived = m_folders[1 - from] + QLatin1Char('/') + name;

    QElapsedTimer clock;
    clock.start();
    QVERIFY(TestUtil::writeFile(m_folders[from] + QLatin1Char('/') + name, content));
    bool there = false;
    for (int round = 0; round < kSettleMs / kPollMs && clock.elapsed() < kSettleMs; ++round) {
        if (QFile::exists(arrived) && TestUtil::readFile(arrived) == content) {
            there = true;
            break;
        }
        QTest::qWait(kPollMs);
    }
    const qint64 converged = clock.elapsed();
    QVERIFY2(there, qPrintable(failure(QStringLiteral("the file did not arrive"))));
    qInfo() << "Time to converge," << QTest::currentDataTag() << ":" << converged << "ms";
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
        NoteManager office(officeFile);
        office.saveNote(QStringLiteral("Romans"), 8, 28, shared, QString());
        QVERIFY(!office.hasUnsavedChanges());
    }
    QVERIFY2(m_pair->waitUntilInSync(kSettleMs), qPrintable(failure(QStringLiteral("base"))));
    QCOMPARE(TestUtil::readFile(homeFile), TestUtil::readFile(officeFile));

    // Then each writes its own notes at the same moment, one verse on both.
    QElapsedTimer clock;
    clock.start();
    {
        NoteManager office(officeFile);
        NoteManager home(homeFile);
        QCOMPARE(home.getNote(QStringLiteral("Romans"), 8, 28), shared);
        office.saveNote(QStringLiteral("John"), 3, 16, officeJohn, QString());
        home.saveNote(QStringLiteral("John"), 3, 16, homeJohn, QString());
        office.saveNote(QStringLiteral("Genesis"), 1, 1, officeGenesis, QStringLiteral("#ffd700"));
        home.saveNote(QStringLiteral("Psalms"), 23, 1, homePsalm, QStringLiteral("#90ee90"));
        QVERIFY(!office.hasUnsavedChanges());
        QVERIFY(!home.hasUnsavedChanges());
    }

    // Both programs handle the conflict copies they find, until none is left.
    QSet<QString> copiesSeen;
    int rounds = 0;
    bool done = false;
    while (!done && rounds < 5) {
        ++rounds;
        QVERIFY2(m_pair->waitUntilInSync(kSettleMs),
                 qPrintable(failure(QStringLiteral("settle, round %1").arg(rounds))));
        done = true;
        for (const QString &folder : m_folders) {
            QString problem;
            const QStringList handled = mergeConflictCopies(folder, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            for (const QString &name : handled)
                copiesSeen.insert(name);
            done = done && handled.isEmpty();
        }
    }
    const qint64 settled = clock.elapsed();
    // A full scan on both sides finds nothing the watchers missed.
    QVERIFY2(m_pair->rescan(), qPrintable(failure(QStringLiteral("rescan"))));
    QVERIFY2(m_pair->waitUntilInSync(kSettleMs), qPrintable(failure(QStringLiteral("final"))));

    for (const QString &folder : m_folders) {
        QVERIFY2(conflictCopies(folder).isEmpty(),
                 qPrintable(conflictCopies(folder).join(QLatin1Char(' '))));
    }
    QVERIFY2(!copiesSeen.isEmpty(),
             qPrintable(QStringLiteral("writing both at once made no conflict copy to merge\n"
                                       "office:\n%1\nhome:\n%2")
                            .arg(summary(notesIn(m_folders[0])), summary(notesIn(m_folders[1])))));
    for (const QString &folder : m_folders) {
        const QStringList kept =
            QDir(folder + QLatin1Char('/') + kMergedFolder).entryList(QDir::Files);
        QVERIFY2(!kept.isEmpty(), qPrintable(folder));
    }

    const QMap<QString, UserNote> office = notesIn(m_folders[0]);
    const QMap<QString, UserNote> home = notesIn(m_folders[1]);
    QCOMPARE(summary(home), summary(office));
    const QString john = office.value(QStringLiteral("John|3|16")).text;
    QVERIFY2(john.contains(officeJohn) && john.contains(homeJohn)
                 && john.contains(NotesMerge::joinLine()),
             qPrintable(john));
    QCOMPARE(office.value(QStringLiteral("Romans|8|28")).text, shared);
    QCOMPARE(office.value(QStringLiteral("Genesis|1|1")).text, officeGenesis);
    QCOMPARE(office.value(QStringLiteral("Genesis|1|1")).color, QStringLiteral("#ffd700"));
    QCOMPARE(office.value(QStringLiteral("Psalms|23|1")).text, homePsalm);
    QCOMPARE(office.value(QStringLiteral("Psalms|23|1")).color, QStringLiteral("#90ee90"));
    QCOMPARE(office.size(), 4);

    qInfo() << "Notes written at once on both sides settled in" << settled << "ms over" << rounds
            << "rounds;" << office.size() << "notes kept on both;" << copiesSeen.size()
            << "conflict copies seen:" << QStringList(copiesSeen.values());
}

void TestNotesSync::stop_leavesNoDaemonBehind()
{
    const QList<qint64> ids = m_pair->processIds();
    QCOMPARE(ids.size(), 2);
    QElapsedTimer clock;
    clock.start();
    m_pair->stop();
    qInfo() << "Both daemons stopped in" << clock.elapsed() << "ms";
    QVERIFY(m_pair->processIds().isEmpty());
#ifdef Q_OS_UNIX
    for (const qint64 id : ids) {
        errno = 0;
        QVERIFY2(::kill(pid_t(id), 0) == -1 && errno == ESRCH, qPrintable(QString::number(id)));
    }
#endif
}

QTEST_GUILESS_MAIN(TestNotesSync)
#include "tst_notessync.moc"
