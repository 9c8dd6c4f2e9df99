/*
 * Checks the three-way merge of verse notes. Each row gives a common base and two sides as compact
 * strings. The merged result is shown as text and colour per verse, and the merge is run a second
 * time with the sides swapped, which must give the same answer. A second table checks which file
 * names SyncConflicts treats as conflict copies and the original name each maps to. An empty
 * answer means the name is not a copy.
 */
#include "data/notesmerge.h"
#include "data/syncconflicts.h"

#include <QtTest>

namespace {

using Notes = QMap<QString, UserNote>;

// "text|#colour|changed" per verse of John 3; an empty string means no entry.
Notes notes(const QStringList &entries)
{
    Notes out;
    // Verses follow list positions from 1, so {"", "x|"} puts a note on verse 2 only.
    for (int verse = 1; verse <= entries.size(); ++verse) {
        const QString &entry = entries.at(verse - 1);
        if (entry.isEmpty())
            continue;
        const QStringList fields = entry.split(QLatin1Char('|'));
        UserNote note;
        note.book = QStringLiteral("John");
        note.chapter = 3;
        note.verse = verse;
        // A missing field reads as empty, so "old|" gives no colour and changed 0, since
        // toLongLong of an empty string is 0.
        note.text = fields.value(0);
        note.color = fields.value(1);
        note.changed = fields.value(2).toLongLong();
        // The keys take the form "John|3|16", which shown() reads back.
        out.insert(QStringLiteral("John|3|%1").arg(verse), note);
    }
    return out;
}

// Renders the first `verses` verses as "text|colour", or as an empty string where merged has no
// entry. A note with empty text and colour ("|") is thus told apart from no note ("").
QStringList shown(const Notes &merged, int verses)
{
    QStringList out;
    for (int verse = 1; verse <= verses; ++verse) {
        const UserNote note = merged.value(QStringLiteral("John|3|%1").arg(verse));
        out << (merged.contains(QStringLiteral("John|3|%1").arg(verse))
                    ? note.text + QLatin1Char('|') + note.color
                    : QString());
    }
    return out;
}

} // namespace

class TestNotesMerge : public QObject
{
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<QStringList>("expected");

        // both puts "home" before "office" in every row that uses it, whichever side wrote which.
        // The swapped merge must match too, so the joined order cannot follow the sides.
        const QString both =
            QStringLiteral("home") + NotesMerge::joinLine() + QStringLiteral("office");
        // changed times never appear in expected; shown() leaves them out.
        QTest::newRow("nothing changed")
            << QStringList {"a|#ff0000|1"} << QStringList {"a|#ff0000|1"}
            << QStringList {"a|#ff0000|1"} << QStringList {"a|#ff0000"};
        QTest::newRow("each side wrote another verse")
            << QStringList {"", ""} << QStringList {"mine|", ""} << QStringList {"", "yours|"}
            << QStringList {"mine|", "yours|"};
        QTest::newRow("their edit wins over no change")
            << QStringList {"old|"} << QStringList {"old|"} << QStringList {"new|"}
            << QStringList {"new|"};
        QTest::newRow("our edit wins over no change")
            << QStringList {"old|"} << QStringList {"new|"} << QStringList {"old|"}
            << QStringList {"new|"};
        // Both sides changed the text away from the base, so neither wins and the two texts are
        // joined.
        QTest::newRow("both edited one verse: both kept")
            << QStringList {"old|"} << QStringList {"office|"} << QStringList {"home|"}
            << QStringList {both + "|"};
        QTest::newRow("both wrote a new note to one verse")
            << QStringList {""} << QStringList {"home|"} << QStringList {"office|"}
            << QStringList {both + "|"};
        // Both changed "Grace", but one text extends the other, so the longer is taken rather than
        // joined.
        QTest::newRow("one side wrote on: the longer text")
            << QStringList {"Grace"} << QStringList {"Grace and peace|"}
            << QStringList {"Grace and peace to you|"} << QStringList {"Grace and peace to you|"};
        // Verse 1 has no base. The joined text keeps ours' colour #ffd700, and verse 2, present
        // only on ours, is kept.
        QTest::newRow("no common version: both kept, nothing dropped")
            << QStringList {""} << QStringList {"office|#ffd700|3", "kept|"}
            << QStringList {"home|", ""} << QStringList {both + "|#ffd700", "kept|"};
        // Ours already holds theirs' text inside the joined form, so merging adds nothing.
        QTest::newRow("joined already: not repeated")
            << QStringList {"old|"} << QStringList {both + "|"} << QStringList {"home|"}
            << QStringList {both + "|"};
        // "|" is a note emptied to no text, not a missing one, and the other side's writing wins
        // over it.
        QTest::newRow("emptied on one side, written on the other: writing kept")
            << QStringList {"old|"} << QStringList {"|"} << QStringList {"newer|"}
            << QStringList {"newer|"};
        // Deleting on one side holds when the other side left the note as in the base.
        QTest::newRow("dropped on one side, unchanged on the other: stays dropped")
            << QStringList {"old|#00ff00|1"} << QStringList {""} << QStringList {"old|#00ff00|1"}
            << QStringList {""};
        // Colours changed on both sides: the larger changed value wins, 9 over 5, in either order.
        QTest::newRow("highlight: the latest change wins")
            << QStringList {"|#ff0000|1"} << QStringList {"|#00ff00|5"}
            << QStringList {"|#0000ff|9"} << QStringList {"|#0000ff"};
        QTest::newRow("highlight: ours is later")
            << QStringList {"|#ff0000|1"} << QStringList {"|#00ff00|9"}
            << QStringList {"|#0000ff|5"} << QStringList {"|#00ff00"};
        // Ours cleared the colour at changed 4 while theirs kept the base, so the clearing stands.
        QTest::newRow("highlight removed on one side only")
            << QStringList {"n|#ff0000|1"} << QStringList {"n||4"} << QStringList {"n|#ff0000|1"}
            << QStringList {"n|"};
        // Ours changed only the text, theirs only the colour. Each field is taken from the side
        // that changed it: "n2|#ffff00".
        QTest::newRow("text on one side, colour on the other")
            << QStringList {"n||1"} << QStringList {"n2||2"} << QStringList {"n|#ffff00|3"}
            << QStringList {"n2|#ffff00"};
    }

    void merge()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, ours);
        QFETCH(QStringList, theirs);
        QFETCH(QStringList, expected);
        const Notes merged = NotesMerge::merge(notes(base), notes(ours), notes(theirs));
        // The size of expected sets how many verses shown() renders.
        QCOMPARE(shown(merged, int(expected.size())), expected);
        // Two machines merging the same pair, each from its own side, agree.
        QCOMPARE(
            shown(NotesMerge::merge(notes(base), notes(theirs), notes(ours)), int(expected.size())),
            expected);
    }

    void conflictCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("original");
        // Copies of this form carry the original base name, then ".sync-conflict-", a date-time
        // stamp and a device id, then the original suffix.
        QTest::newRow("syncthing") << "user_notes.sync-conflict-20261214-101500-ABCDEF1.xml"
                                   << "user_notes.xml";
        // The other forms put a parenthesised conflicted-copy note before the suffix, possibly
        // with a device name and a trailing number. Each maps back to user_notes.xml.
        QTest::newRow("nextcloud") << "user_notes (conflicted copy 2026-12-14 101500).xml"
                                   << "user_notes.xml";
        QTest::newRow("dropbox") << "user_notes (Pastor-PC's conflicted copy 2026-12-14).xml"
                                 << "user_notes.xml";
        QTest::newRow("dropbox numbered")
            << "user_notes (Office's conflicted copy 2026-12-14 (1)).xml"
            << "user_notes.xml";
        QTest::newRow("sermon") << "God So Loved.sync-conflict-20261214-101500-XYZ1234.odt"
                                << "God So Loved.odt";
        // The original name itself is not a copy.
        QTest::newRow("the notes file itself") << "user_notes.xml"
                                               << "";
        // A ".damaged-" name is not a conflict copy.
        QTest::newRow("a damaged copy") << "user_notes.xml.damaged-20261214-101500"
                                        << "";
        // A three-character device id, shorter than the seven in the rows above, is not accepted.
        QTest::newRow("short device id") << "user_notes.sync-conflict-20261214-101500-ABC.xml"
                                         << "";
    }

    void conflictCopyNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, original);
        QCOMPARE(SyncConflicts::originalName(name), original);
    }
};

// No widgets are used, so the test runs guiless.
QTEST_GUILESS_MAIN(TestNotesMerge)
#include "tst_notesmerge.moc"
