/*
 * Builds the whole main window over a scratch folder holding two generated Bible translations and
 * one dictionary entry, and checks how references and quotations travel between its tabs and
 * panels. Most steps emit the signals of widgets found by type or object name, such as the
 * sidebar's requests, the reader's verse selections and the settings tab's save. A saved quotation
 * translation has to reach builders and the dictionary panel, and copied text has to land in the
 * sermon edited last, at its cursor. Dialogs run scripted, so a context menu can be answered from
 * a queue.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/librarysidebar.h"
#include "views/sermonbuilder.h"
#include "views/settingstab.h"

#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

namespace {

// Genesis and John, three chapters of three verses each, every verse naming its tag and place.
QByteArray bible(const QByteArray &tag)
{
    // Each verse reads as the tag plus its book, chapter and verse, so bible("KJV") gives John 3:1
    // the text "KJV text of 43:3:1." and a test can tell both which translation and which verse
    // reached an editor.
    QByteArray xml = "<bible>";
    for (int book : {1, 43}) {
        xml += "<book number=\"" + QByteArray::number(book) + "\">";
        for (int chapter = 1; chapter <= 3; ++chapter) {
            xml += "<chapter number=\"" + QByteArray::number(chapter) + "\">";
            for (int verse = 1; verse <= 3; ++verse) {
                xml += "<verse number=\"" + QByteArray::number(verse) + "\">" + tag + " text of "
                    + QByteArray::number(book) + ":" + QByteArray::number(chapter) + ":"
                    + QByteArray::number(verse) + ".</verse>";
            }
            xml += "</chapter>";
        }
        xml += "</book>";
    }
    return xml + "</bible>";
}

QTabWidget *tabsOf(MainWindow &window)
{
    return window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
}

SermonBuilder *openSermon(MainWindow &window)
{
    // The window answers the sidebar's request by opening a sermon builder as the current tab; the
    // cast yields null if the current tab is some other widget.
    emit window.findChild<LibrarySidebar *>()->sermonBuilderRequested();
    return qobject_cast<SermonBuilder *>(tabsOf(window)->currentWidget());
}

QTextEdit *editorOf(SermonBuilder *builder)
{
    return builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
}

} // namespace

// How quotations and references travel between the main window's tabs and panels.
class TestQuotations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void savedTranslation_reachesBuildersAndDictionary();
    void dictionaryReference_opensChapterInBibleTab();
    void copyToSermon_goesInAtManuscriptCursor();
    void nameTranslationSetting_bracketsAndCopiesAlike_data();
    void nameTranslationSetting_bracketsAndCopiesAlike();
    void copyToSermon_goesToSermonEditedLastAndSaysWhich();

private:
    QTemporaryDir m_dir;
};

void TestQuotations::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishESVBible.xml"), bible("ESV")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"), bible("KJV")));
    // BibleManager is a shared instance, so the two translations scanned here, once, serve every
    // window the tests build.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    // The one entry cites John 2:3, the place the dictionary test requests.
    QVERIFY(TestUtil::writeFile(m_dir.filePath("dict/Words.xml"),
                                "<d><item><title>Grace</title><description>See John 2:3."
                                "</description></item></d>"));
    DictionaryManager::instance()->scanDictionaries(m_dir.filePath("dict"));
}

void TestQuotations::init()
{
    // Clearing this store before each test keeps anything one test's window stored from reaching
    // the next window.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    // Scripted dialogs take answers queued with Dialogs::queueAnswer instead of waiting for a
    // person.
    Dialogs::setScripted(true);
}

void TestQuotations::savedTranslation_reachesBuildersAndDictionary()
{
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    SermonBuilder *before = openSermon(window);
    QVERIFY(before);
    auto *panel = window.findChild<DictionaryPanel *>();
    QCOMPARE(panel->previewTranslation(), QStringLiteral("English Standard Version"));

    emit window.findChild<LibrarySidebar *>()->settingsRequested();
    auto *settings = qobject_cast<SettingsTab *>(tabsOf(window)->currentWidget());
    QVERIFY(settings);
    Preferences saved;
    saved.quotationTranslation = QStringLiteral("King James Version");
    // Emitting settingsSaved hands the window these Preferences as a save from the settings tab
    // would.
    emit settings->settingsSaved(saved);

    QCOMPARE(panel->previewTranslation(), QStringLiteral("King James Version"));
    // The builder opened before the save follows the new translation as well as the panel.
    QCOMPARE(before->quotationTranslation(), QStringLiteral("King James Version"));
    // A builder opened afterwards starts with it too.
    emit before->newSermonRequested();
    auto *after = qobject_cast<SermonBuilder *>(tabsOf(window)->currentWidget());
    QVERIFY(after && after != before);
    after->show();
    // Typing a bracketed reference makes the builder quote it; finding the KJV text of John 3:1
    // shows the new builder took King James Version rather than the earlier one.
    QTest::keyClicks(editorOf(after), QStringLiteral("[John 3:1]"));
    QVERIFY2(editorOf(after)->toPlainText().contains(QStringLiteral("KJV text of 43:3:1.")),
             qPrintable(editorOf(after)->toPlainText()));
}

void TestQuotations::dictionaryReference_opensChapterInBibleTab()
{
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    QTabWidget *tabs = tabsOf(window);
    openSermon(window); // the current tab is no Bible tab

    // Book 43, chapter 2, verse 3 in King James Version, asked for while a sermon tab is current,
    // must open a reader at that chapter as the current tab, titled with the translation.
    emit window.findChild<DictionaryPanel *>()->chapterRequested(
        QStringLiteral("King James Version"), 43, 2, 3);
    auto *reader = qobject_cast<BibleReader *>(tabs->currentWidget());
    QVERIFY(reader);
    QCOMPARE(reader->translation(), QStringLiteral("King James Version"));
    QCOMPARE(reader->book(), 43);
    QCOMPARE(reader->chapter(), 2);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("King James Version"));
}

void TestQuotations::copyToSermon_goesInAtManuscriptCursor()
{
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    QTabWidget *tabs = tabsOf(window);
    auto *reader = qobject_cast<BibleReader *>(tabs->widget(0));
    QVERIFY(reader);
    SermonBuilder *builder = openSermon(window);
    QTextEdit *editor = editorOf(builder);
    builder->insertText(QStringLiteral("First words"));
    builder->insertText(QStringLiteral("Last words"));
    QTextCursor cursor = editor->textCursor();
    // Offset 2 lies inside 'First words'; the quotation is expected as its own paragraph after
    // that one, giving First words, Quoted verse, Last words.
    cursor.setPosition(2);
    editor->setTextCursor(cursor);
    // Leaving the reader current shows that a copy switches the tabs back to the builder.
    tabs->setCurrentIndex(0);

    emit reader->verseSelected(QStringLiteral("<blockquote>Quoted verse</blockquote>"));
    QCOMPARE(tabs->currentWidget(), builder);
    QCOMPARE(editor->toPlainText(), QStringLiteral("First words\nQuoted verse\nLast words"));
}

void TestQuotations::nameTranslationSetting_bracketsAndCopiesAlike_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("bracketCitation");
    QTest::addColumn<QString>("copyCitation");

    // Off, the bracket cites just the reference and a copied verse ends with an em dash and the
    // full translation name; on, both cite the short name KJV in parentheses.
    QTest::newRow("off") << false << "KJV text of 43:3:1.\" (John 3:1)"
                         << "\u2014 Genesis 1:2, King James Version";
    QTest::newRow("on") << true << "KJV text of 43:3:1.\" (John 3:1, KJV)"
                        << "(Genesis 1:2, KJV)";
}

void TestQuotations::nameTranslationSetting_bracketsAndCopiesAlike()
{
    QFETCH(bool, named);
    QFETCH(QString, bracketCitation);
    QFETCH(QString, copyCitation);
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    window.show();
    QTabWidget *tabs = tabsOf(window);
    emit window.findChild<LibrarySidebar *>()->settingsRequested();
    auto *settings = qobject_cast<SettingsTab *>(tabs->currentWidget());
    QVERIFY(settings);
    Preferences saved;
    saved.quotationTranslation = QStringLiteral("King James Version");
    saved.nameTranslationInQuotations = named;
    emit settings->settingsSaved(saved);

    // A bracket typed in the manuscript.
    SermonBuilder *builder = openSermon(window);
    QTest::keyClicks(editorOf(builder), QStringLiteral("[John 3:1]"));
    QVERIFY2(editorOf(builder)->toPlainText().contains(bracketCitation),
             qPrintable(editorOf(builder)->toPlainText()));

    // A verse copied from the reader opened before the setting was saved.
    auto *reader = qobject_cast<BibleReader *>(tabs->widget(0));
    QVERIFY(reader);
    tabs->setCurrentWidget(reader);
    // Genesis 1 of King James Version is loaded so the copied verse, Genesis 1:2, carries the
    // citation from the data table.
    reader->displayChapter(QStringLiteral("King James Version"), 1, 1, QString());
    auto *page = reader->findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
    const QTextCursor verse = page->document()->find(QStringLiteral("KJV text of 1:1:2."));
    QVERIFY(!verse.isNull());
    QTextCursor inVerse(page->document());
    // Two characters into the found text puts the point clearly inside verse 2 rather than on its
    // edge.
    inVerse.setPosition(verse.selectionStart() + 2);
    // The answer is queued first so the menu raised just after picks Copy to Sermon Builder.
    Dialogs::queueAnswer(QStringLiteral("Copy to Sermon Builder"));
    emit page->customContextMenuRequested(page->cursorRect(inVerse).center());
    QCOMPARE(tabs->currentWidget(), builder);
    const QString text = editorOf(builder)->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("KJV text of 1:1:2.\n") + copyCitation),
             qPrintable(text));
    // The full translation name shows up in the manuscript only when naming is off.
    QCOMPARE(text.contains(QStringLiteral("King James Version")), !named);
}

void TestQuotations::copyToSermon_goesToSermonEditedLastAndSaysWhich()
{
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    QTabWidget *tabs = tabsOf(window);
    auto *reader = qobject_cast<BibleReader *>(tabs->widget(0));
    SermonBuilder *first = openSermon(window);
    first->findChild<QLineEdit *>(QStringLiteral("sermonTitleEdit"))
        ->setText(QStringLiteral("God So Loved"));
    tabs->setCurrentWidget(reader);
    emit reader->verseSelected(QStringLiteral("<p>Alone</p>"));
    QCOMPARE(tabs->currentWidget(), first);
    QCOMPARE(window.statusBar()->currentMessage(), QString()); // one sermon: nothing to say

    emit first->newSermonRequested();
    auto *second = qobject_cast<SermonBuilder *>(tabs->currentWidget());
    QVERIFY(second && second != first);
    second->findChild<QLineEdit *>(QStringLiteral("sermonTitleEdit"))
        ->setText(QStringLiteral("Grace Abounds"));
    // Typing into the second sermon makes it the one edited last.
    QTest::keyClicks(editorOf(second), QStringLiteral("Typed here last"));

    tabs->setCurrentWidget(reader);
    emit reader->verseSelected(QStringLiteral("<p>To the second</p>"));
    QCOMPARE(tabs->currentWidget(), second);
    QVERIFY(editorOf(second)->toPlainText().contains(QStringLiteral("To the second")));
    QVERIFY(!editorOf(first)->toPlainText().contains(QStringLiteral("To the second")));
    // With two sermons open, the status bar names the one that received the text by its title.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Added to 'Grace Abounds'."));

    // Typing into the first sermon makes it the last edited again, so the AI text below goes there
    // rather than to the newer tab.
    QTest::keyClicks(editorOf(first), QStringLiteral("Back to the first"));
    tabs->setCurrentWidget(reader);
    // Text sent from the sidebar's AI answer follows the same rule as verses from the reader.
    emit window.findChild<LibrarySidebar *>()->aiTextToSermon(QStringLiteral("An answer"));
    QCOMPARE(tabs->currentWidget(), first);
    QVERIFY(editorOf(first)->toPlainText().contains(QStringLiteral("An answer")));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Added to 'God So Loved'."));
}

QTEST_MAIN(TestQuotations)
#include "tst_quotations.moc"
