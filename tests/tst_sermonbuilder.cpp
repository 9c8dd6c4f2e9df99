/*
 * Widget tests for SermonBuilder, driven mostly by simulated key presses into its editor.
 * initTestCase writes two fixture Bible XML files to a temporary folder and scans them into the
 * BibleManager singleton, which every later test quotes from. init puts Dialogs in scripted mode
 * before each test: answers are queued ahead of time with queueAnswer, and the questions that
 * would have been shown are read back with takeRecords. The tests cover turning a typed bracket
 * reference into a quotation, marking references that fail, applying the template, showing and
 * applying formatting, inserting text, chapter-page quotations, and sending the prep sheet to the
 * manuscript. Widgets are found by object name, so a renamed objectName makes the lookups return
 * null.
 */
#include "data/biblemanager.h"
#include "data/chapterpage.h"
#include "sermon/sermonfiles.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolTip>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// Chapters 1 to last of a book, each verse saying where it stands; verses gives a chapter
// more than one verse.
QByteArray numberedBook(int book, int last, const QMap<int, int> &verses)
{
    // Example: numberedBook(19, 23, {{2, 45}, {23, 6}}) writes chapters 1 to 23. Chapter 2 gets 45
    // verses, chapter 23 gets 6, and every other chapter gets one. Chapter 23 verse 6 reads "Verse
    // 19.23.6.", which is the text the tests look for.
    QByteArray xml = "<book number=\"" + QByteArray::number(book) + "\">";
    for (int chapter = 1; chapter <= last; ++chapter) {
        xml += "<chapter number=\"" + QByteArray::number(chapter) + "\">";
        // verses.value(chapter, 1) falls back to one verse for any chapter the map does not list.
        for (int verse = 1; verse <= verses.value(chapter, 1); ++verse)
            xml += "<verse number=\"" + QByteArray::number(verse) + "\">Verse "
                + QByteArray::number(book) + "." + QByteArray::number(chapter) + "."
                + QByteArray::number(verse) + ".</verse>";
        xml += "</chapter>";
    }
    return xml + "</book>\n";
}

// Registered as the "ESV" the builder quotes from; a few KJV words, chapters in order, and
// numbered verses of Psalms (23 of six verses, 2 of 45), Romans 8 and 1 Corinthians 13.
const QByteArray kEsvFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>)"
    + numberedBook(19, 23, {{2, 45}, {23, 6}}) + numberedBook(45, 8, {{8, 30}})
    + numberedBook(46, 13, {{13, 8}}) + R"(
 <book number="43">
  <chapter number="1"><verse number="1">In the beginning was the Word.</verse></chapter>
  <chapter number="2"><verse number="1">And the third day there was a marriage.</verse></chapter>
  <chapter number="3">
   <verse number="16">For God so loved the world, 100% %2 given.</verse>
   <verse number="17">For God sent not his Son to condemn the world.</verse>
  </chapter>
 </book>
 <book number="62">
  <chapter number="1"><verse number="9">If we confess our sins, he is faithful.</verse></chapter>
 </book>
</bible>
)";

// This must match the fixture's John 3:16 exactly. Its "%" and "%2" catch code that passes verse
// text through QString::arg, which would replace the "%2".
const QString kJohn316 = QStringLiteral("For God so loved the world, 100% %2 given.");

// A second translation: other words for John 3:16, and no 1 John.
const QByteArray kKjvFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>
 <book number="43">
  <chapter number="1"><verse number="1">Word one.</verse></chapter>
  <chapter number="2"><verse number="1">Word two.</verse></chapter>
  <chapter number="3"><verse number="16">Second fixture's line sixteen.</verse></chapter>
 </book>
</bible>
)";

QTextEdit *editorOf(SermonBuilder &builder)
{
    // findChild returns null when no child has this object name, and the callers use the result
    // without checking it.
    return builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
}

QAction *actionOf(SermonBuilder &builder, const char *name)
{
    return builder.findChild<QAction *>(QLatin1String(name));
}

// Puts the cursor inside the first occurrence of word.
void placeCursorIn(QTextEdit *editor, const QString &word)
{
    // This finds only the first occurrence. In the insertAtCursor test, the cursor therefore lands
    // in the first of two paragraphs that both contain "paragraph".
    const int at = editor->toPlainText().indexOf(word);
    // A QVERIFY failure here returns only from this helper. The calling test goes on, though the
    // failure is already recorded.
    QVERIFY(at >= 0);
    QTextCursor cursor = editor->textCursor();
    // at + 1 puts the cursor after the word's first character, so format queries read a character
    // of the word rather than the one before it. Example: in "plain strong", "strong" is found at
    // 6 and the cursor goes to 7.
    cursor.setPosition(at + 1);
    editor->setTextCursor(cursor);
}

} // namespace

class TestSermonBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bracketReference_data();
    void bracketReference();
    void bracketReference_everyForm_data();
    void bracketReference_everyForm();
    void bracketReference_longChapterAsksFirst();
    void bracketReference_ownBookNamesOfTheTranslation();
    void bracketReference_failureBlocksNothingAndIsMarked();
    void bracketReference_notWhenCursorStandsBeforeBracket();
    void bracketReference_oneUndoRestoresTypedText();
    void bracketReference_loadingConvertsNothing();
    void bracketReference_convertsAfterTemplateTable();
    void quotation_usesChosenTranslationOrFallsBack_data();
    void quotation_usesChosenTranslationOrFallsBack();
    void quotationFailure_saidOnceOnStatusLine();
    void quotationFailure_namesWhatIsMissing();

    void template_asksOnlyWhenModifiedAndNotBlank_data();
    void template_asksOnlyWhenModifiedAndNotBlank();
    void template_yesReplacesManuscript();

    void formatting_boldAppliesToTypedText();
    void formatting_cursorShowsFormatWithoutChangingText();
    void bullets_makeList();

    void insertText_appendsParagraphAndMarksModified();
    void insertAtCursor_afterCursorParagraph();
    void chapterQuotation_namesVersesAndTranslation_data();
    void chapterQuotation_namesVersesAndTranslation();
    void currentText_joinsManuscriptAndSheet();
    void signals_titleAndNewSermon();
    void prepSheet_sendReplacesManuscriptAndShowsIt();
    void prepSheet_sendAsksBeforeReplacingText_data();
    void prepSheet_sendAsksBeforeReplacingText();
    void prepSheet_editsMarkSermonModified();

private:
    QTemporaryDir m_bibles;
};

void TestSermonBuilder::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_bibles.isValid());
    // The check below expects the first file to register under the key "ESV", and the builder
    // quotes from that fixture when no translation is chosen.
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishESVBible.xml")), kEsvFixture));
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishKJBible.xml")), kKjvFixture));
    // The scan fills the process-wide singleton once for the whole run, so every test shares these
    // two translations.
    BibleManager::instance()->scanTranslations(m_bibles.path());
    QVERIFY(BibleManager::instance()->getTranslation(QStringLiteral("ESV")));
}

void TestSermonBuilder::init()
{
    // Scripted mode is turned on before every test, so no modal dialog can block the run.
    Dialogs::setScripted(true);
    // Clearing the recent-sermons settings keeps a save in one test from carrying over into the
    // next.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("RecentSermons")).clear();
}

void TestSermonBuilder::bracketReference_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quotedReference"); // empty: nothing converted

    QTest::newRow("converts on closing bracket") << "[John 3:16]"
                                                 << "John 3:16";
    QTest::newRow("after other words") << "Read [John 3:16]"
                                       << "John 3:16";
    QTest::newRow("verse range") << "[John 3:16-17]"
                                 << "John 3:16-17";
    QTest::newRow("numbered book") << "[1 John 1:9]"
                                   << "1 John 1:9";
    // Runs of blanks inside the brackets become one blank in the reference the quotation names.
    QTest::newRow("blanks become one") << "[John    3:16]"
                                       << "John 3:16";
    // Without brackets nothing triggers a conversion, even though the text is a valid reference.
    QTest::newRow("no brackets") << "John 3:16 "
                                 << "";
    QTest::newRow("abbreviation") << "[Jhn 3:16]"
                                  << "John 3:16";
    QTest::newRow("unknown book stays") << "[Xyz 3:16]"
                                        << "";
    // The fixture's John 3 holds only verses 16 and 17.
    QTest::newRow("verse out of range stays") << "[John 3:99]"
                                              << "";
    // The fixture has no such book, so the reference is not quoted, even though the book name
    // itself is recognised.
    QTest::newRow("book the translation lacks stays") << "[Song of Solomon 2:1]"
                                                      << "";
}

void TestSermonBuilder::bracketReference()
{
    QFETCH(QString, typed);
    QFETCH(QString, quotedReference);

    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, typed);

    const QString text = editor->toPlainText();
    // An empty label means the row expects no conversion, so the editor must hold exactly what was
    // typed.
    if (quotedReference.isEmpty()) {
        QCOMPARE(text, typed);
    } else {
        QVERIFY2(!text.contains(QLatin1Char('[')), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(%1)").arg(quotedReference)), qPrintable(text));
        // Each converted row quotes either the fixture's John 3 text or its 1 John 1:9 text.
        QVERIFY(text.contains(QStringLiteral("For God"))
                || text.contains(QStringLiteral("confess")));
        // The quotation is expected in italics in the saved HTML.
        QVERIFY(editor->toHtml().contains(QStringLiteral("font-style:italic")));
    }
    // Every row leaves the builder modified, because typing alone counts as a change even when
    // nothing is converted.
    QVERIFY(builder.isModified());
}

void TestSermonBuilder::bracketReference_everyForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label"); // the reference the quotation names
    QTest::addColumn<QStringList>("verses");

    QTest::newRow("abbreviation") << "[Rom 8:28]"
                                  << "Romans 8:28" << QStringList {"Verse 45.8.28."};
    QTest::newRow("abbreviation with dot") << "[Rom. 8:28]"
                                           << "Romans 8:28" << QStringList {"Verse 45.8.28."};
    QTest::newRow("numbered abbreviation, range")
        << "[1 Cor 13:4-7]"
        << "1 Corinthians 13:4-7"
        << QStringList {"Verse 46.13.4.", "Verse 46.13.5.", "Verse 46.13.6.", "Verse 46.13.7."};
    QTest::newRow("roman numeral") << "[I John 1:9]"
                                   << "1 John 1:9" << QStringList {"If we confess"};
    // A whole chapter is named without a verse part. Checking its first and last verses shows that
    // all six were quoted.
    QTest::newRow("whole psalm") << "[Ps 23]"
                                 << "Psalms 23" << QStringList {"Verse 19.23.1.", "Verse 19.23.6."};
}

void TestSermonBuilder::bracketReference_everyForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, label);
    QFETCH(QStringList, verses);

    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, typed);
    const QString text = editor->toPlainText();
    QVERIFY2(!text.contains(QLatin1Char('[')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("(%1)").arg(label)), qPrintable(text));
    for (const QString &verse : verses)
        QVERIFY2(text.contains(verse), qPrintable(verse));
    // No question was asked, even for the whole six-verse psalm. Compare the 45-verse chapter in
    // the next test.
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

void TestSermonBuilder::bracketReference_longChapterAsksFirst()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);

    // The answer is queued before typing, because the question comes up the moment the closing
    // bracket is typed.
    Dialogs::queueAnswer(int(QMessageBox::No));
    QTest::keyClicks(editor, QStringLiteral("[Psalm 2]"));
    QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    // The question uses the full book name "Psalms", even though "Psalm" was typed.
    QCOMPARE(records.at(0).text,
             QStringLiteral("Psalms 2 has 45 verses. Quote the whole chapter?"));
    // Declined: as typed, and no failure to show.
    QCOMPARE(editor->toPlainText(), QStringLiteral("[Psalm 2]"));
    // Declining is not a failure, so no mark is added.
    QVERIFY(editor->extraSelections().isEmpty());

    Dialogs::queueAnswer(int(QMessageBox::Yes));
    // Backspace deletes the closing bracket, and typing it again asks once more. This time the
    // answer is Yes.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("]"));
    QCOMPARE(Dialogs::takeRecords().size(), 1);
    // Verse 45 is the chapter's last, so it shows that the whole chapter was quoted.
    QVERIFY(editor->toPlainText().contains(QStringLiteral("Verse 19.2.45.")));
}

void TestSermonBuilder::bracketReference_ownBookNamesOfTheTranslation()
{
    QTemporaryDir dir;
    // The book carries its own name, "Juan", while the number matches the fixture's John.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Reina.xml")), R"(<bible>
        <book number="43" name="Juan"><chapter number="1"><verse number="1">En el principio.</verse>
        </chapter><chapter number="2"/><chapter number="3">
        <verse number="16">Porque de tal manera.</verse></chapter></book></bible>)"));
    BibleManager::instance()->scanTranslations(dir.path());

    SermonBuilder builder;
    builder.show();
    // The translation is chosen by the file's base name.
    builder.setQuotationTranslation(QStringLiteral("Reina"));
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("[Juan 3:16] [John 3:16]"));
    // The translation's own book name and the English one both resolve. Both quotations are
    // labelled with the translation's own name, so the same string appears twice.
    QCOMPARE(
        editor->toPlainText().count(QStringLiteral("\"16 Porque de tal manera.\" (Juan 3:16)")), 2);
}

void TestSermonBuilder::bracketReference_failureBlocksNothingAndIsMarked()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    auto *status = builder.findChild<QLabel *>(QStringLiteral("sermonStatusLine"));
    // The first reference has no such chapter. The two after it are valid and must still be
    // converted.
    QTest::keyClicks(editor, QStringLiteral("[John 99:16] then [Rom 8:28] and [John 3:16]"));

    // Each later bracket is quoted; the failed one stays as typed, marked, and said.
    const QString text = editor->toPlainText();
    QVERIFY2(text.startsWith(QStringLiteral("[John 99:16] then")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("(Romans 8:28)")));
    QVERIFY(text.contains(QStringLiteral("(John 3:16)")));
    // The reason names the full translation title, not the key it was registered under.
    const QString reason =
        QStringLiteral("[John 99:16] stays as typed: it is not in the English Standard Version.");
    QCOMPARE(status->text(), reason);
    QVERIFY(status->isVisible());
    const QList<QTextEdit::ExtraSelection> marks = editor->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.at(0).cursor.selectedText(), QStringLiteral("[John 99:16]"));
    // The mark is a dotted underline, and its tooltip carries the same reason.
    QCOMPARE(marks.at(0).format.underlineStyle(), QTextCharFormat::DotLine);
    QCOMPARE(marks.at(0).format.toolTip(), reason);
    // The mark is shown, not written: nothing saved from the document underlines it.
    QVERIFY(!editor->toHtml().contains(QStringLiteral("underline")));
    // Its reason is the tooltip over it.
    QTextCursor over(editor->document());
    // Position 3 falls inside "[John 99:16]".
    over.setPosition(3);
    const QPoint point = editor->cursorRect(over).center();
    // The help event goes to the viewport, because that is the widget QTextEdit shows tooltips
    // for.
    QHelpEvent help(QEvent::ToolTip, point, editor->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(editor->viewport(), &help);
    // QTRY_VERIFY keeps polling, because the tooltip may appear after the event returns.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), reason);
    // The tooltip is hidden so it does not leak into later tests.
    QToolTip::hideText();

    // Edited, it is tried again once the cursor leaves it.
    const int undoSteps = editor->document()->availableUndoSteps();
    QTextCursor cursor = editor->textCursor();
    // The size of "[John 99" is 8, which puts the cursor right after "99". Two backspaces then
    // remove "99", and typing "3" makes "[John 3:16]".
    cursor.setPosition(QStringLiteral("[John 99").size());
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("3"));
    // The reference is now valid but not converted yet, because the cursor is still inside it.
    QVERIFY(editor->toPlainText().startsWith(QStringLiteral("[John 3:16] then")));
    // The mark goes away with the edited text, while conversion waits for the cursor to leave.
    QVERIFY(editor->extraSelections().isEmpty()); // the failure is gone with its text
    QVERIFY(status->isHidden());
    QVERIFY(editor->document()->availableUndoSteps() > undoSteps);
    // Moving to the end takes the cursor out of the bracket, which converts it. With the earlier
    // John 3:16, that gives two quotations.
    QTest::keyClick(editor, Qt::Key_End);
    QCOMPARE(editor->toPlainText().count(QStringLiteral("(John 3:16)")), 2);
    QVERIFY(!editor->toPlainText().contains(QLatin1Char('[')));
    QVERIFY(status->isHidden());
    // The status line is emptied, not only hidden.
    QVERIFY(status->text().isEmpty());
}

void TestSermonBuilder::bracketReference_notWhenCursorStandsBeforeBracket()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("[John 3:1"));
    QTest::keyClicks(editor, QStringLiteral("]"));
    // The fixture has no verse 3:1, so this first closing bracket fails and the text stays as
    // typed.
    QCOMPARE(editor->toPlainText(), QStringLiteral("[John 3:1]")); // no verse 3:1 here
    // Left moves the cursor before the closing bracket. Typing "6" there makes a valid reference,
    // but it is not converted while the cursor stands before the bracket.
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClicks(editor, QStringLiteral("6"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("[John 3:16]"));
}

void TestSermonBuilder::bracketReference_oneUndoRestoresTypedText()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("[John 3:16]"));
    // The verse holds "%2": it is quoted as written, never filled with the reference.
    QVERIFY(editor->toPlainText().contains(QStringLiteral("\"16 %1\" (John 3:16)").arg(kJohn316)));

    // A single undo brings back the typed reference, including its closing bracket, so the
    // conversion is an undo step of its own.
    editor->undo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("[John 3:16]"));
}

void TestSermonBuilder::bracketReference_loadingConvertsNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.html"));
    QVERIFY(writeFile(path, "<p>Text [John 3:16]</p>"));

    SermonBuilder builder;
    // The builder is never shown here. Loading a file that holds a bracket reference must leave it
    // as typed.
    builder.loadSermon(path);
    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("Text [John 3:16]"));
    // Loading alone leaves the builder unmodified.
    QVERIFY(!builder.isModified());
}

void TestSermonBuilder::bracketReference_convertsAfterTemplateTable()
{
    // The template's table adds frame positions; the match must still line up with the
    // cursor.
    SermonBuilder builder;
    builder.show();
    // No answer is queued. With an empty manuscript the template applies without asking, as the
    // template tests below show.
    builder.applyPrepTemplate();
    QTextEdit *editor = editorOf(builder);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("[John 3:17]"));
    const QString text = editor->toPlainText();
    QVERIFY(!text.contains(QStringLiteral("[John 3:17]")));
    QVERIFY(text.contains(QStringLiteral("(John 3:17)")));
    // The template's own bracketed placeholders stay as they are.
    QVERIFY(text.contains(QStringLiteral("[Main Point 1]")));
}

void TestSermonBuilder::quotation_usesChosenTranslationOrFallsBack_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("verse");

    const QString esv = QStringLiteral("English Standard Version");
    // An empty choice falls back to the translation registered as "ESV", reported by its full
    // title.
    QTest::newRow("none chosen: the preferred one") << QString() << esv << kJohn316;
    QTest::newRow("chosen") << QStringLiteral("King James Version")
                            << QStringLiteral("King James Version")
                            << QStringLiteral("Second fixture's line sixteen.");
    // A name that matches no installed translation falls back the same way as an empty one.
    QTest::newRow("chosen one removed: the preferred one")
        << QStringLiteral("A Removed Translation") << esv << kJohn316;
}

void TestSermonBuilder::quotation_usesChosenTranslationOrFallsBack()
{
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QFETCH(QString, verse);

    SermonBuilder builder;
    builder.show();
    builder.setQuotationTranslation(chosen);
    // quotationTranslation reports the full title of the translation that will actually be used.
    QCOMPARE(builder.quotationTranslation(), used);
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("[John 3:16]"));
    QVERIFY2(editor->toPlainText().contains(QStringLiteral("\"16 %1\" (John 3:16)").arg(verse)),
             qPrintable(editor->toPlainText()));
}

void TestSermonBuilder::quotationFailure_saidOnceOnStatusLine()
{
    SermonBuilder builder;
    builder.show();
    builder.setQuotationTranslation(QStringLiteral("King James Version"));
    QTextEdit *editor = editorOf(builder);
    auto *status = builder.findChild<QLabel *>(QStringLiteral("sermonStatusLine"));
    QVERIFY(status);
    QVERIFY(status->isHidden());
    QSignalSpy failed(&builder, &SermonBuilder::quotationFailed);

    // The second fixture has no 1 John, so this reference fails.
    QTest::keyClicks(editor, QStringLiteral("[1 John 1:9]"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("[1 John 1:9]"));
    const QString missing =
        QStringLiteral("[1 John 1:9] stays as typed: it is not in the King James Version.");
    QCOMPARE(status->text(), missing);
    QVERIFY(status->isVisible());
    // The spy counts quotationFailed emissions. The message is said once, both on the status line
    // and through the signal.
    QCOMPARE(failed.size(), 1);

    // Typing on, and closing the same bracket again, says nothing new.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("]"));
    QTest::keyClicks(editor, QStringLiteral(" and more"));
    QCOMPARE(failed.size(), 1);

    // Another failure is said once more.
    editor->clear();
    // After clearing the editor, a different failing reference is reported again.
    QTest::keyClicks(editor, QStringLiteral("[John 3:99]"));
    QCOMPARE(failed.size(), 2);
    // failed.at(1).at(0) is the first argument of the second emission, which is the message.
    QCOMPARE(failed.at(1).at(0).toString(),
             QStringLiteral("[John 3:99] stays as typed: it is not in the King James Version."));

    // A quotation clears the line.
    editor->clear();
    // A successful quotation hides and empties the status line without emitting quotationFailed.
    QTest::keyClicks(editor, QStringLiteral("[John 3:16]"));
    QVERIFY(!editor->toPlainText().contains(QLatin1Char('[')));
    QVERIFY(status->isHidden());
    QVERIFY(status->text().isEmpty());
    QCOMPARE(failed.size(), 2);
}

void TestSermonBuilder::quotationFailure_namesWhatIsMissing()
{
    // An empty translation name produces the "no Bible translation is installed" wording.
    QCOMPARE(SermonBuilder::quotationFailure(QStringLiteral("John 3:16"), QString()),
             QStringLiteral("[John 3:16] stays as typed: no Bible translation is installed."));
    // The reference is echoed as typed ("Jhn"), not in its normalised form.
    QCOMPARE(SermonBuilder::quotationFailure(QStringLiteral("Jhn 3:16"),
                                             QStringLiteral("World English Bible")),
             QStringLiteral("[Jhn 3:16] stays as typed: it is not in the World English Bible."));
}

void TestSermonBuilder::template_asksOnlyWhenModifiedAndNotBlank_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("loadFirst");
    QTest::addColumn<bool>("asks");

    QTest::newRow("new builder") << "" << false << false;
    QTest::newRow("typed text") << "Grace" << false << true;
    // Text that is only blanks does not count as content worth asking about.
    QTest::newRow("only blanks typed") << "   " << false << false;
    // Just-loaded text is unmodified, so the template replaces it without asking.
    QTest::newRow("just loaded") << "" << true << false;
}

void TestSermonBuilder::template_asksOnlyWhenModifiedAndNotBlank()
{
    QFETCH(QString, typed);
    QFETCH(bool, loadFirst);
    QFETCH(bool, asks);

    QTemporaryDir dir;
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    if (loadFirst) {
        const QString path = dir.filePath(QStringLiteral("old.txt"));
        QVERIFY(writeFile(path, "Loaded sermon"));
        builder.loadSermon(path);
    }
    QTest::keyClicks(editor, typed);
    const QString before = editor->toPlainText();
    const bool modifiedBefore = builder.isModified();
    // Records from loading and typing are thrown away, so only the template's question is counted.
    Dialogs::takeRecords();

    // No is queued in every row. In rows that ask, it makes the template step back.
    Dialogs::queueAnswer(int(QMessageBox::No));
    actionOf(builder, "applyTemplateAction")->trigger();

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    if (asks) {
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().kind, QStringLiteral("question"));
        QCOMPARE(records.first().title, QStringLiteral("Apply Template"));
        QCOMPARE(records.first().text,
                 QStringLiteral("This will replace your current content. Continue?"));
        // Answering No keeps both the text and the modified flag exactly as they were.
        QCOMPARE(editor->toPlainText(), before);
        QCOMPARE(builder.isModified(), modifiedBefore);
    } else {
        QVERIFY(records.isEmpty());
        // Without a question, the template replaces the content and marks the builder modified.
        QVERIFY(editor->toPlainText().startsWith(QStringLiteral("Sermon Preparation Sheet")));
        QVERIFY(builder.isModified());
    }
}

void TestSermonBuilder::template_yesReplacesManuscript()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("Old words"));

    // Yes is queued because "Old words" makes the builder modified and non-blank, so applying the
    // template asks first.
    Dialogs::queueAnswer(int(QMessageBox::Yes));
    builder.applyPrepTemplate();

    const QString text = editor->toPlainText();
    QVERIFY(!text.contains(QStringLiteral("Old words")));
    QVERIFY(text.contains(QStringLiteral("ETS (Essence of the Text in a Sentence):")));
    QVERIFY(text.contains(QStringLiteral("III. Invitation Segment:")));
    // The placeholders of the template are for typing over, never quoted.
    QVERIFY(text.contains(QStringLiteral("[Main Point 1]")));
    QVERIFY(builder.isModified());
}

void TestSermonBuilder::formatting_boldAppliesToTypedText()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("plain "));
    // Bold is switched on between the two typed words, so only text typed after the action is
    // bold.
    actionOf(builder, "boldAction")->trigger();
    QTest::keyClicks(editor, QStringLiteral("strong"));

    QTextCursor cursor(editor->document());
    // "plain " takes positions 0 to 5. Position 3 reads a character of "plain", and position 9
    // reads the "r" of "strong", since the format at a position is that of the character before
    // it.
    cursor.setPosition(3);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Normal));
    cursor.setPosition(9);
    // 700 is the weight value of QFont::Bold.
    QCOMPARE(cursor.charFormat().fontWeight(), 700);
}

void TestSermonBuilder::formatting_cursorShowsFormatWithoutChangingText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("format.html"));
    QVERIFY(
        writeFile(path, "<p>plain <b>strong</b> <span style='font-size:20pt'>large</span></p>"));
    SermonBuilder builder;
    builder.show();
    builder.loadSermon(path);
    QTextEdit *editor = editorOf(builder);
    auto *size = builder.findChild<QDoubleSpinBox *>(QStringLiteral("sermonSizeSpin"));
    QAction *bold = actionOf(builder, "boldAction");
    // The HTML is taken before any cursor move, so that merely showing formats can be checked not
    // to change it.
    const QString html = editor->toHtml();

    placeCursorIn(editor, QStringLiteral("strong"));
    QVERIFY(bold->isChecked());
    placeCursorIn(editor, QStringLiteral("large"));
    QVERIFY(!bold->isChecked());
    // The spin box shows the 20 pt size set by the span around "large".
    QCOMPARE(size->value(), 20.0);
    placeCursorIn(editor, QStringLiteral("plain"));
    QVERIFY(!bold->isChecked());
    // Text without a size of its own shows in the editor's 14 pt, and the box says so.
    QCOMPARE(size->value(), 14.0);

    // Showing a format never writes it back into the sermon.
    QCOMPARE(editor->toHtml(), html);
    QVERIFY(!builder.isModified());
}

void TestSermonBuilder::bullets_makeList()
{
    SermonBuilder builder;
    builder.show();
    QTextEdit *editor = editorOf(builder);
    QTest::keyClicks(editor, QStringLiteral("First point"));
    // The bullet action makes the cursor's current paragraph a list with disc bullets.
    actionOf(builder, "bulletsAction")->trigger();
    QTextList *list = editor->textCursor().currentList();
    QVERIFY(list);
    QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
}

void TestSermonBuilder::insertText_appendsParagraphAndMarksModified()
{
    SermonBuilder builder;
    // The builder is never shown here. insertText works on the document directly.
    QTextEdit *editor = editorOf(builder);
    QVERIFY(!builder.isModified());
    builder.insertText(QStringLiteral("First"));
    // The text is read as HTML, so the tags become bold formatting, and each call adds its own
    // paragraph.
    builder.insertText(QStringLiteral("<b>Second</b>"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("First\nSecond"));
    QTextCursor cursor(editor->document()->lastBlock());
    // Two characters into the last block is inside "Second", which must be bold.
    cursor.setPosition(cursor.block().position() + 2);
    QCOMPARE(cursor.charFormat().fontWeight(), 700);
    QVERIFY(builder.isModified());
}

void TestSermonBuilder::insertAtCursor_afterCursorParagraph()
{
    SermonBuilder builder;
    QTextEdit *editor = editorOf(builder);
    builder.insertText(QStringLiteral("First paragraph"));
    builder.insertText(QStringLiteral("Second paragraph"));
    // The cursor lands in the first paragraph, the first place "paragraph" occurs.
    placeCursorIn(editor, QStringLiteral("paragraph"));

    // The HTML goes after the paragraph that holds the cursor, not at the cursor's position in the
    // word.
    builder.insertAtCursor(QStringLiteral("<blockquote>Quoted</blockquote>\n<p align='right'>"
                                          "\u2014 John 3:16, King James Version</p><br>"));
    const QString text = editor->toPlainText();
    QVERIFY2(text.startsWith(QStringLiteral("First paragraph\nQuoted\n\u2014 John 3:16")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("\nSecond paragraph")));
    // The cursor ends after the inserted attribution, ready for typing on.
    QVERIFY(editor->textCursor().position() > text.indexOf(QStringLiteral("King James")));
    QVERIFY(builder.isModified());

    // At the start of a line it goes in front of that line.
    QTextCursor start(editor->document());
    editor->setTextCursor(start);
    builder.insertAtCursor(QStringLiteral("<b>Top</b>"));
    QVERIFY(editor->toPlainText().startsWith(QStringLiteral("Top\nFirst paragraph")));
}

void TestSermonBuilder::chapterQuotation_namesVersesAndTranslation_data()
{
    QTest::addColumn<QString>("from"); // the selection starts where this text starts
    QTest::addColumn<QString>("to"); // and ends where this one ends
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<QString>("place");

    // Starting on the verse number keeps that number in the quotation.
    QTest::newRow("a verse from its number") << "16 "
                                             << "loved the world."
                                             << "16 God so loved the world."
                                             << "3:16";
    // The selection runs across three verses, so the place becomes the range 3:16-18. The verse's
    // "<not>" is escaped in the HTML.
    QTest::newRow("into later verses, text escaped")
        << "loved"
        << "is condemned."
        << "loved the world. 17 God sent not his Son. 18 He that believeth &lt;not&gt; is "
           "condemned."
        << "3:16-18";
    QTest::newRow("a verse number up to the next one") << "17 "
                                                       << "his Son."
                                                       << "17 God sent not his Son."
                                                       << "3:17";
    // A selection inside one verse quotes just those words, without the verse number.
    QTest::newRow("inside one verse") << "sent"
                                      << "not"
                                      << "sent not"
                                      << "3:17";
    // A selection that starts in the heading keeps the line break after it as <br>.
    QTest::newRow("from the heading, a line break kept") << "John 3"
                                                         << "loved"
                                                         << "John 3<br>16 God so loved"
                                                         << "3:16";
}

void TestSermonBuilder::chapterQuotation_namesVersesAndTranslation()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, quoted);
    QFETCH(QString, place);

    const QList<Verse> verses {{16, "God so loved the world."},
                               {17, "God sent not his Son."},
                               {18, "He that believeth <not> is condemned."}};
    QTextDocument page;
    // The page is built from the three verses above. The lambda returns an empty string for any
    // number it is given.
    page.setHtml(ChapterPage::buildChapterHtml(QStringLiteral("John"), 3, verses, 21, 18, QString(),
                                               QString(), [](int) { return QString(); }));
    const QTextCursor start = page.find(from);
    // The search for the end text starts where the start text begins, so a word that occurs
    // earlier cannot match first.
    const QTextCursor end = page.find(to, start.selectionStart());
    QVERIFY(!start.isNull() && !end.isNull());
    QTextCursor selected(&page);
    selected.setPosition(start.selectionStart());
    // KeepAnchor stretches the selection from the start match to the end of the end match.
    selected.setPosition(end.selectionEnd(), QTextCursor::KeepAnchor);

    QCOMPARE(ChapterPage::quotation(selected.selectedText(), selected, QStringLiteral("John"), 3,
                                    QStringLiteral("King James Version")),
             QStringLiteral("<blockquote>%1</blockquote>\n<p align='right'>\u2014 John %2, King "
                            "James Version</p><br>")
                 .arg(quoted, place));
    // With the extra true argument, the attribution becomes the short form "(John place, KJV)".
    QVERIFY(ChapterPage::quotation(selected.selectedText(), selected, QStringLiteral("John"), 3,
                                   QStringLiteral("King James Version"), true)
                .endsWith(QStringLiteral("<p align='right'>(John %1, KJV)</p><br>").arg(place)));
}

void TestSermonBuilder::currentText_joinsManuscriptAndSheet()
{
    SermonBuilder builder;
    const QString sheet = builder.sermonPrep()->currentText();
    // With an empty manuscript, the result is "MANUSCRIPT:\n", then nothing, then "\n\nPREP
    // SHEET:\n" and the sheet's text.
    QCOMPARE(builder.currentText(), QStringLiteral("MANUSCRIPT:\n\n\nPREP SHEET:\n") + sheet);
    // The "%1" shows that the manuscript is joined in literally, never filled in as an argument.
    builder.insertText(QStringLiteral("Grace %1 and peace"));
    QCOMPARE(builder.currentText(),
             QStringLiteral("MANUSCRIPT:\nGrace %1 and peace\n\nPREP SHEET:\n") + sheet);
}

void TestSermonBuilder::signals_titleAndNewSermon()
{
    SermonBuilder builder;
    builder.show();
    QSignalSpy titles(&builder, &SermonBuilder::titleChanged);
    QSignalSpy newSermons(&builder, &SermonBuilder::newSermonRequested);
    auto *title = builder.findChild<QLineEdit *>(QStringLiteral("sermonTitleEdit"));
    QTest::keyClicks(title, QStringLiteral("Go"));
    // Each of the two keystrokes emits titleChanged, and the last emission carries the whole
    // title, "Go".
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles.last().first().toString(), QStringLiteral("Go"));
    // Editing the title leaves the builder unmodified.
    QVERIFY(!builder.isModified()); // only the manuscript counts

    actionOf(builder, "newSermonAction")->trigger();
    QCOMPARE(newSermons.size(), 1);
}

void TestSermonBuilder::prepSheet_sendReplacesManuscriptAndShowsIt()
{
    SermonBuilder builder;
    auto *tabs = builder.findChild<QTabWidget *>(QStringLiteral("sermonTabs"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Manuscript"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Prep Sheet"));
    QCOMPARE(tabs->widget(1), builder.sermonPrep());
    // The inserted text makes the manuscript non-blank, so sending asks first. Yes is queued for
    // that question.
    builder.insertText(QStringLiteral("Old manuscript"));
    builder.showPrepSheet();
    QCOMPARE(tabs->currentIndex(), 1);

    Dialogs::queueAnswer(int(QMessageBox::Yes));
    // The signal is emitted directly, without clicking. The HTML heading arrives as a level-1
    // heading.
    emit builder.sermonPrep()->sendToManuscriptRequested(QStringLiteral("<h1>From the sheet</h1>"));
    QCOMPARE(editorOf(builder)->toPlainText(), QStringLiteral("From the sheet"));
    QCOMPARE(editorOf(builder)->document()->firstBlock().blockFormat().headingLevel(), 1);
    // After the send, the builder switches back to the manuscript tab.
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(Dialogs::takeRecords().size(), 1);
}

void TestSermonBuilder::prepSheet_sendAsksBeforeReplacingText_data()
{
    QTest::addColumn<QString>("manuscript");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");

    // An empty or blank-only manuscript is replaced without asking. The queued No is never used.
    QTest::newRow("empty manuscript") << "" << int(QMessageBox::No) << false << true;
    QTest::newRow("only blanks") << "  \n " << int(QMessageBox::No) << false << true;
    QTest::newRow("text, Yes") << "My sermon\nsecond paragraph" << int(QMessageBox::Yes) << true
                               << true;
    QTest::newRow("text, No") << "My sermon\nsecond paragraph" << int(QMessageBox::No) << true
                              << false;
}

void TestSermonBuilder::prepSheet_sendAsksBeforeReplacingText()
{
    QFETCH(QString, manuscript);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);

    SermonBuilder builder;
    auto *tabs = builder.findChild<QTabWidget *>(QStringLiteral("sermonTabs"));
    QTextEdit *editor = editorOf(builder);
    // setPlainText fills the manuscript without simulated typing.
    editor->setPlainText(manuscript);
    // Field keys fill the sheet. The test expects the topic to lead the sent text in capitals and
    // point1 to become "1. God sees".
    builder.sermonPrep()->updateFields({{"topic", "Grace"}, {"point1", "God sees"}});
    builder.showPrepSheet();
    Dialogs::queueAnswer(answer);

    auto *send = builder.findChild<QPushButton *>(QStringLiteral("sendToManuscriptButton"));
    QVERIFY(send);
    send->click();

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(records.first().kind, QStringLiteral("question"));
        QCOMPARE(records.first().title, QStringLiteral("Send to Manuscript"));
        QCOMPARE(records.first().text,
                 QStringLiteral("This will replace your current manuscript. Continue?"));
    }
    if (!replaced) {
        QCOMPARE(editor->toPlainText(), manuscript);
        QCOMPARE(tabs->currentIndex(), 1);
        return;
    }
    QVERIFY(editor->toPlainText().startsWith(QStringLiteral("GRACE")));
    QVERIFY(editor->toPlainText().contains(QStringLiteral("1. God sees")));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(builder.isModified());

    // One undo step brings the typed manuscript back, whole.
    editor->undo();
    QCOMPARE(editor->toPlainText(), manuscript);
}

void TestSermonBuilder::prepSheet_editsMarkSermonModified()
{
    QTemporaryDir dir;
    SermonBuilder builder;
    QVERIFY(!builder.isModified());
    // Typing into a prep-sheet field marks the whole sermon modified, not just the manuscript.
    QTest::keyClicks(builder.findChild<QLineEdit *>(QStringLiteral("topicEdit")),
                     QStringLiteral("Grace"));
    QVERIFY(builder.isModified());

    // The queued file path answers the save dialog.
    Dialogs::queueAnswer(dir.filePath(QStringLiteral("Grace.odt")));
    // A successful save clears the modified flag.
    QVERIFY(builder.saveAsOdt());
    QVERIFY(!builder.isModified());
    // Sheet fields set through updateFields mark the sermon modified, just as typed edits do.
    builder.sermonPrep()->updateFields({{"ets", "from a reply"}});
    QVERIFY(builder.isModified());

    SermonBuilder reopened;
    reopened.loadSermon(dir.filePath(QStringLiteral("Grace.odt")));
    // Loading the saved file restores the sheet, and restoring it does not count as a change.
    QVERIFY(!reopened.isModified()); // restoring the sheet is no change
    QTest::keyClicks(reopened.findChild<QTextEdit *>(QStringLiteral("point2SubAEdit")),
                     QStringLiteral("x"));
    QVERIFY(reopened.isModified());
}

// QTEST_MAIN gives these widget tests a full application, unlike the guiless secret store test.
QTEST_MAIN(TestSermonBuilder)
#include "tst_sermonbuilder.moc"
