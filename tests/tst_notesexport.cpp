// Notes and highlights written out: Markdown, and an OpenDocument text the real LibreOffice
// opens.
#include "app/notesexchange.h"
#include "app/windowmenus.h"
#include "data/biblemanager.h"
#include "data/notesfolder.h"
#include "sermon/notesexport.h"
#include "support/libreoffice.h"
#include "support/testutil.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a UserNote in one call. The colour defaults to empty, meaning no highlight.
UserNote note(const QString &book, int chapter, int verse, const QString &text,
              const QString &colour = QString())
{
    UserNote n;
    n.book = book;
    n.chapter = chapter;
    n.verse = verse;
    n.text = text;
    n.color = colour;
    return n;
}

// Keys are book|chapter|verse text and QMap sorts them as text, so entries() has to put them in
// Bible order itself. The set includes an empty Romans entry, a chapter note on John 3:0, and a
// colour with no name on John 1:1.
QMap<QString, UserNote> sampleNotes()
{
    QMap<QString, UserNote> notes;
    for (const UserNote &n :
         {note("John", 3, 16, QString(), "#ffd700"), note("John", 3, 0, "Nicodemus at night"),
          note("Genesis", 1, 1, "In the *beginning*", "#98fb98"), note("John", 3, 3, "Born again"),
          note("Romans", 8, 28, QString()), note("John", 1, 1, QString(), "#123456")})
        notes.insert(QStringLiteral("%1|%2|%3").arg(n.book).arg(n.chapter).arg(n.verse), n);
    return notes;
}

// Two books of a made-up translation: enough verses for the notes above.
BibleTranslation translation()
{
    // John has an empty chapter 2 and there is no Romans, whose sample note is empty anyway.
    BibleTranslation t;
    t.name = QStringLiteral("Test");
    t.books.append(Book {1, QStringLiteral("Genesis"), {Chapter {1, {Verse {1, "First words."}}}}});
    Book john {43, QStringLiteral("John"), {}};
    john.chapters.append(Chapter {1, {Verse {1, "The Word."}}});
    john.chapters.append(Chapter {2, {}});
    john.chapters.append(Chapter {3, {Verse {3, "Verse three."}, Verse {16, "Verse sixteen."}}});
    t.books.append(john);
    return t;
}

} // namespace

class TestNotesExport : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to test locations, and the notes folder is set to a temporary
    // directory that lives as long as the test object. Scripted dialogs take answers from
    // queueAnswer and record what they showed for takeRecords, which the window test relies on.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        NotesFolder::use(m_home.path());
        Dialogs::setScripted(true);
    }

    void entries_inBibleOrderWithVerseTexts()
    {
        const BibleTranslation bible = translation();
        const QList<NotesExport::Entry> all = NotesExport::entries(sampleNotes(), &bible);
        QStringList shown;
        for (const NotesExport::Entry &e : all)
            shown << QStringLiteral("%1 %2:%3 %4 [%5] %6")
                         .arg(e.book)
                         .arg(e.chapter)
                         .arg(e.verse)
                         .arg(e.colourName, e.note, e.verseText);
        // Romans 8:28 holds nothing and is left out; an unknown colour keeps its value.
        QCOMPARE(shown,
                 (QStringList {"Genesis 1:1 Green [In the *beginning*] First words.",
                               "John 1:1 #123456 [] The Word.", "John 3:0  [Nicodemus at night] ",
                               "John 3:3  [Born again] Verse three.",
                               "John 3:16 Gold [] Verse sixteen."}));
        // Giving a book name keeps only that book's entries: Genesis has one.
        QCOMPARE(NotesExport::entries(sampleNotes(), &bible, QStringLiteral("Genesis")).size(), 1);
    }

    void markdown_groupsByBookAndChapter()
    {
        const BibleTranslation bible = translation();
        // Books become level-two headings, chapters level-three, and chapter notes a block quote.
        // Markdown characters in note text are escaped, so *beginning* becomes \*beginning\*.
        const QString md = NotesExport::markdown(NotesExport::entries(sampleNotes(), &bible));
        QVERIFY2(md.contains("## Genesis\n\n### Genesis 1\n\n- **Genesis 1:1** (Green highlight) "
                             "First words.\n  Note: In the \\*beginning\\*\n"),
                 qPrintable(md));
        QVERIFY2(md.contains("### John 3\n\nChapter notes:\n> Nicodemus at night\n"),
                 qPrintable(md));
        QVERIFY(md.indexOf("Genesis 1:1") < md.indexOf("John 1:1"));
        QVERIFY(md.contains("- **John 3:16** (Gold highlight) Verse sixteen.\n"));
    }

    void odt_opensInLibreOffice()
    {
        LibreOffice office;
        // The test is skipped rather than failed where soffice cannot be found.
        if (!office.isInstalled())
            QSKIP("LibreOffice (soffice) is not installed: the export is not checked by it");
        QTemporaryDir work;
        const BibleTranslation bible = translation();
        const QString path = work.filePath(QStringLiteral("Notes.odt"));
        QString reason;
        QVERIFY2(NotesExport::writeOdt(NotesExport::entries(sampleNotes(), &bible), path, &reason),
                 qPrintable(reason));
        QString log;
        // LibreOffice converts the file to plain text, and the lines found there show it read the
        // document's content.
        QVERIFY2(office.convert(QStringLiteral("txt:Text"), {path}, work.path(), &log),
                 qPrintable(log));
        const QString text =
            QString::fromUtf8(TestUtil::readFile(work.filePath(QStringLiteral("Notes.txt"))));
        for (const char *expected :
             {"Notes and highlights", "Genesis 1", "Genesis 1:1 (Green highlight) First words.",
              "Note: In the *beginning*", "John 3:16 (Gold highlight) Verse sixteen.",
              "Nicodemus at night"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(QStringLiteral("%1 missing in: %2").arg(expected, text)));
        // The book and chapter lines are headings LibreOffice knows as such.
        QVERIFY2(office.convert(QStringLiteral("fodt"), {path}, work.path(), &log),
                 qPrintable(log));
        const QByteArray flat = TestUtil::readFile(work.filePath(QStringLiteral("Notes.fodt")));
        // Outline levels 2 and 3 mark the book and chapter headings.
        QVERIFY(flat.contains("text:outline-level=\"2\""));
        QVERIFY(flat.contains("text:outline-level=\"3\""));
    }

    // The File menu lists the books that hold notes; one book goes out alone, another
    // machine's notes come in merged, and the notes file in use is not imported into itself.
    void window_exportsAndImports()
    {
        NoteManager *notes = NoteManager::instance();
        for (const UserNote &n : sampleNotes())
            notes->saveNote(n.book, n.chapter, n.verse, n.text, n.color);

        QMainWindow window;
        auto *tabs = new QTabWidget(&window);
        window.setCentralWidget(tabs);
        // Only the last two callbacks are given: the fourth gets a book name and exports it, and
        // the fifth imports.
        WindowMenus menus(&window, tabs,
                          {{},
                           {},
                           {},
                           [&window, notes](const QString &book) {
                               NotesExchange::exportNotes(&window, *notes, book, QString());
                           },
                           [&window, notes] {
                               NotesExchange::importNotes(&window, *notes);
                           }});
        auto *exportMenu = window.findChild<QMenu *>(QStringLiteral("exportNotesMenu"));
        QVERIFY(exportMenu);
        // Emitting aboutToShow makes the menu fill itself from the books that hold notes. Romans
        // is absent because its only entry holds nothing.
        emit exportMenu->aboutToShow();
        QStringList entries;
        QAction *john = nullptr;
        for (QAction *action : exportMenu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (action->text() == QLatin1String("John..."))
                john = action;
        }
        QCOMPARE(entries, (QStringList {"All Notes and Highlights...", "Genesis...", "John..."}));

        QTemporaryDir out;
        // The queued answer is a path without an extension, and the export writes john.md, the
        // file read below.
        Dialogs::queueAnswer(out.filePath(QStringLiteral("john")));
        john->trigger();
        const QString md = QString::fromUtf8(TestUtil::readFile(out.filePath("john.md")));
        QVERIFY2(md.contains("Nicodemus at night") && !md.contains("Genesis"), qPrintable(md));

        // A second manager writes its own file, standing in for another machine's notes. persist
        // makes sure the file is on disk before the import.
        NoteManager other(out.filePath(QStringLiteral("user_notes.xml")));
        other.saveNote(QStringLiteral("Psalms"), 23, 1, QStringLiteral("Shepherd"), QString());
        other.saveNote(QStringLiteral("John"), 3, 0, QStringLiteral("Written at home"), QString());
        QVERIFY(other.persist());
        auto *import = window.findChild<QAction *>(QStringLiteral("importNotesAction"));
        Dialogs::queueAnswer(other.filePath());
        import->trigger();
        QCOMPARE(notes->getNote(QStringLiteral("Psalms"), 23, 1), QStringLiteral("Shepherd"));
        QVERIFY(notes->getNote(QStringLiteral("John"), 3, 0).contains("Nicodemus at night"));
        QVERIFY(notes->getNote(QStringLiteral("John"), 3, 0).contains("Written at home"));

        // Clears earlier records, so the last record comes from this import.
        Dialogs::takeRecords();
        // Importing the file already in use gives an information message instead of merging it
        // into itself.
        Dialogs::queueAnswer(notes->filePath());
        import->trigger();
        const QList<Dialogs::Record> records = Dialogs::takeRecords();
        QVERIFY(!records.isEmpty());
        QCOMPARE(records.last().kind, QStringLiteral("information"));
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(TestNotesExport)
#include "tst_notesexport.moc"
