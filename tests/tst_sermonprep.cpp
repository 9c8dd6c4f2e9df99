/*
 * Tests the sermon preparation sheet widget: how it turns field values into manuscript HTML, how
 * it takes fills from a reply, how it restores saved sheets, and how Ctrl+Z takes back a whole
 * fill. Small helpers rebuild the expected manuscript from its fixed pieces, so each test only
 * states which slots hold text. The kFields table ties each map key to the object name and
 * placeholder of the widget it fills. shownText uses that table to read widgets directly, so the
 * tests do not depend on the sheet's own accessors. Data-driven tests iterate kFields, so a key
 * added to the form and to the table is covered by every such test.
 */
#include "views/sermonprep.h"

#include "support/testutil.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

using FieldMap = QMap<QString, QString>;

// The fixed frame of a manuscript, written out piece by piece.
QString head(const QString &topic, const QString &scripture, const QString &date,
             const QString &ets, const QString &ess, const QString &attention,
             const QString &textual, const QString &relational, const QString &transitional,
             const QString &unifying)
{
    // Expects an already upper-cased topic such as "GRACE", because the manuscript upper-cases the
    // topic itself. With all values empty, the passage line becomes "<b>Passage:</b>  |
    // <b>Date:</b> ". The transitional is wrapped in quotes, and the unifying word sits in
    // "OUTLINE (...)". The outer div it opens is closed only by tail.
    return "<div style='font-family: serif; line-height: 1.6;'>"
           "<h1 style='color: #4594d8; border-bottom: 2px solid #eee; padding-bottom: 10px;'>"
        + topic + "</h1><p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b> " + scripture
        + " | <b>Date:</b> " + date
        + "</p><p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> " + ets
        + "</p><p><b>ESS (Sermonic Summary):</b> " + ess
        + "</p><hr style='border: 0; border-top: 1px solid #eee; margin: 30px 0;'/>"
          "<h2 style='color: #3498db;'>INTRODUCTION</h2><p><b>[Attention]</b> "
        + attention + "</p><p><b>[Textual]</b> " + textual + "</p><p><b>[Relational]</b> "
        + relational + "</p><p style='text-align: center; font-style: italic; margin: 20px 0;'>\""
        + transitional + "\"</p><h2 style='color: #3498db;'>OUTLINE (" + unifying + ")</h2>";
}

QString tail(const QString &repro, const QString &app, const QString &invit)
{
    // Closes the conclusion and the outer div from head, so head + points + tail is a whole page;
    // with no points, the CONCLUSION heading directly follows the OUTLINE heading.
    return "<h2 style='color: #3498db;'>CONCLUSION</h2><p><b>[Reproduction]</b> " + repro
        + "</p><p><b>[Application]</b> " + app + "</p><p><b>[Invitation]</b> " + invit
        + "</p></div>";
}

QString pointOpen(int n, const QString &main)
{
    // Opens a point's div without closing it; callers append sub-points and transition and then
    // "</div>". The number is passed in, so a skipped point 2 still leaves "3." on the third
    // point.
    return "<div style='margin-bottom: 25px;'><h3 style='margin-bottom: 10px;'>"
        + QString::number(n) + ". " + main + "</h3>";
}
QString subA(const QString &t)
{
    // Sub-point A sits indented before sub-point B; a missing A is simply left out of the expected
    // text, not replaced by an empty paragraph.
    return "<p style='margin-left: 25px;'><b>A.</b> " + t + "</p>";
}
QString subB(const QString &t)
{
    return "<p style='margin-left: 25px;'><b>B.</b> " + t + "</p>";
}
QString trans(const QString &t)
{
    // The transition always comes last in a point, after A and B, and is wrapped in "[Transition:
    // ...]" in grey italics.
    return "<p style='margin-left: 25px; color: #7f8c8d; font-style: italic;'>[Transition: " + t
        + "]</p>";
}

// Every field key with the widget it fills and that widget's placeholder.
struct FieldInfo
{
    // The key used in the maps given to updateFields, restoreFields and manuscriptHtml; matching
    // is exact, including case.
    const char *key;
    // The Qt object name that findChild looks up to reach the visible widget.
    const char *objectName;
    // The placeholder the widget must show; comparing it proves the key reaches the field the user
    // recognises.
    const char *placeholder;
    // True for a multi-line QTextEdit, false for a QLineEdit; it decides which widget type to
    // search for and which text accessor to use.
    bool isArea;
};

// Thirty-one entries: the header statements, four points with four fields each, three introduction
// parts and three conclusion parts. Data-driven tests make one row per entry, using the key as the
// row name.
const FieldInfo kFields[] = {
    {"scripture", "scriptureEdit", "e.g. John 3:1-16", false},
    {"topic", "topicEdit", "e.g. Salvation", false},
    {"date", "sheetDateEdit", "e.g. May 2026", false},
    {"ets", "etsEdit", "Summarize the text in 15 words or less (past tense)...", true},
    {"ess", "essEdit", "The proposition - the sermon in a nutshell (present/future tense)...",
     true},
    {"objective", "objectiveEdit", "Why am I preparing this sermon? (Action oriented)...", true},
    {"probing", "probingEdit", "What do I want to accomplish? (What, Why, How?)...", true},
    {"unifying", "unifyingEdit", "Plural noun", false},
    {"transitional", "transitionalEdit", "Links intro to outline", false},
    {"point1", "point1MainEdit", "Main Point Statement...", true},
    {"point1a", "point1SubAEdit", "Sub-point A...", true},
    {"point1b", "point1SubBEdit", "Sub-point B...", true},
    {"point1trans", "point1TransitionEdit", "Links to next point...", false},
    {"point2", "point2MainEdit", "Main Point Statement...", true},
    {"point2a", "point2SubAEdit", "Sub-point A...", true},
    {"point2b", "point2SubBEdit", "Sub-point B...", true},
    {"point2trans", "point2TransitionEdit", "Links to next point...", false},
    {"point3", "point3MainEdit", "Main Point Statement...", true},
    {"point3a", "point3SubAEdit", "Sub-point A...", true},
    {"point3b", "point3SubBEdit", "Sub-point B...", true},
    {"point3trans", "point3TransitionEdit", "Links to next point...", false},
    {"point4", "point4MainEdit", "Main Point Statement...", true},
    {"point4a", "point4SubAEdit", "Sub-point A...", true},
    {"point4b", "point4SubBEdit", "Sub-point B...", true},
    {"point4trans", "point4TransitionEdit", "Links to next point...", false},
    {"introattention", "introAttentionEdit", "Attention Getting...", true},
    {"introtextual", "introTextualEdit", "Textual Segment...", true},
    {"introrelational", "introRelationalEdit", "Relational Segment...", true},
    {"conclrepro", "conclReproEdit", "Reproduction...", true},
    {"conclapp", "conclAppEdit", "Application...", true},
    {"conclinvit", "conclInvitEdit", "Invitation...", true},
};

// Reads a field the way the user sees it, independent of the sheet's own accessors.
QString shownText(const SermonPrep &sheet, const FieldInfo &info)
{
    // Looks up the widget by its expected type; a wrong type or name yields the "<missing>"
    // sentinel, so QCOMPARE fails with a readable value instead of dereferencing null.
    if (info.isArea) {
        auto *area = sheet.findChild<QTextEdit *>(QLatin1String(info.objectName));
        return area ? area->toPlainText() : QStringLiteral("<missing>");
    }
    auto *line = sheet.findChild<QLineEdit *>(QLatin1String(info.objectName));
    return line ? line->text() : QStringLiteral("<missing>");
}

FieldMap everyFieldFilled()
{
    FieldMap map;
    for (const FieldInfo &info : kFields)
        map.insert(QLatin1String(info.key), QStringLiteral("old ") + QLatin1String(info.key));
    return map;
}

} // namespace

// QtTest runs the private slots in declared order; each slot ending in _data supplies the rows
// that the slot with the same base name fetches with QFETCH.
class TestSermonPrep : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only locations, so anything the widget writes stays
    // out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void manuscriptHtml_data();
    void manuscriptHtml();
    void manuscript_fromTypedFields_topicUpperCasedOnlyInHeading();
    void manuscript_colouredTextReadableOnScreenAndPaper();

    void updateFields_eachKeyFillsItsOwnField_data();
    void updateFields_eachKeyFillsItsOwnField();
    void updateFields_unknownOrMiscasedKeysIgnored_data();
    void updateFields_unknownOrMiscasedKeysIgnored();
    void updateFields_valuesStayLiteral();

    void currentText_summarisesHeaderAndStatements();

    void sendButton_emitsManuscriptAndKeepsContent();
    void form_sectionsAndStyles();

    void manuscript_replyFieldsEscaped_data();
    void manuscript_replyFieldsEscaped();
    void contentChanged_onTypingFillingAndRestoring();

    void fillTexts_nameFieldsInFormOrder_data();
    void fillTexts_nameFieldsInFormOrder();
    void fillReplacesText_onlyWhenFilledFieldHoldsOtherText_data();
    void fillReplacesText_onlyWhenFilledFieldHoldsOtherText();
    void fill_ctrlZInAnyFieldTakesWholeFillBack_data();
    void fill_ctrlZInAnyFieldTakesWholeFillBack();
    void fill_typingOverFilledFieldKeepsTyping();
    void fill_restoredSheetCannotUndoEarlierFill();
};

void TestSermonPrep::manuscriptHtml_data()
{
    // Each row pairs a field map with the exact HTML expected, so spacing, quoting and style
    // attributes are all checked, not just the content.
    QTest::addColumn<FieldMap>("values");
    QTest::addColumn<QString>("expected");

    // An empty map still yields every fixed heading and label with empty slots, and no point div
    // at all; the outline heading becomes "OUTLINE ()".
    QTest::newRow("empty sheet")
        << FieldMap()
        << QStringLiteral(
               "<div style='font-family: serif; line-height: 1.6;'>"
               "<h1 style='color: #4594d8; border-bottom: 2px solid #eee; padding-bottom: "
               "10px;'></h1>"
               "<p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b>  | <b>Date:</b> </p>"
               "<p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> </p>"
               "<p><b>ESS (Sermonic Summary):</b> </p>"
               "<hr style='border: 0; border-top: 1px solid #eee; margin: 30px 0;'/>"
               "<h2 style='color: #3498db;'>INTRODUCTION</h2>"
               "<p><b>[Attention]</b> </p><p><b>[Textual]</b> </p><p><b>[Relational]</b> </p>"
               "<p style='text-align: center; font-style: italic; margin: 20px 0;'>\"\"</p>"
               "<h2 style='color: #3498db;'>OUTLINE ()</h2>"
               "<h2 style='color: #3498db;'>CONCLUSION</h2>"
               "<p><b>[Reproduction]</b> </p><p><b>[Application]</b> </p><p><b>[Invitation]</b> "
               "</p>"
               "</div>");

    // Point 2 has sub-points and a transition but no statement: it vanishes entirely,
    // and points 1 and 3 keep their numbers.
    const FieldMap partial = {{"topic", "Grace"},
                              {"point1", "God sees"},
                              {"point1b", "He sees the heart"},
                              {"point2a", "orphan A"},
                              {"point2b", "orphan B"},
                              {"point2trans", "orphan transition"},
                              {"point3", "God acts"},
                              {"point3trans", "So we respond"}};
    // Point 1 has only sub-point B, so only subB is expected; point 3 has only a transition, so
    // only trans follows its heading. Topic "Grace" is expected as "GRACE".
    QTest::newRow("points 1 and 3 only") << partial
                                         << head("GRACE", "", "", "", "", "", "", "", "", "")
            + pointOpen(1, "God sees") + subB("He sees the heart") + "</div>"
            + pointOpen(3, "God acts") + trans("So we respond") + "</div>" + tail("", "", "");

    FieldMap full;
    for (const FieldInfo &info : kFields)
        full.insert(QLatin1String(info.key), QLatin1String(info.key) + QStringLiteral(" text"));
    // The apostrophe checks that pastor-typed text is upper-cased but left unescaped: "God's Name"
    // becomes "GOD'S NAME".
    full["topic"] = QStringLiteral("God's Name");
    QString outline;
    // Builds the four points in order 1 to 4, each with A, B and transition, matching the "<key>
    // text" values put into full.
    for (int n = 1; n <= 4; ++n) {
        const QString p = QStringLiteral("point%1").arg(n);
        outline += pointOpen(n, p + " text") + subA(p + "a text") + subB(p + "b text")
            + trans(p + "trans text") + "</div>";
    }
    // Objective and probing question never reach the manuscript.
    QTest::newRow("full sheet") << full
                                << head("GOD'S NAME", "scripture text", "date text", "ets text",
                                        "ess text", "introattention text", "introtextual text",
                                        "introrelational text", "transitional text",
                                        "unifying text")
            + outline + tail("conclrepro text", "conclapp text", "conclinvit text");

    // Values are inserted as they stand: markup stays markup, and placeholders inside
    // a value are never filled by later values.
    const FieldMap tricky = {
        {"topic", "100%1"}, {"scripture", "%2 %10"}, {"ets", "<i>Israel</i> & the nations"},
        {"unifying", "%9"}, {"point2", "%1"},        {"conclinvit", "Come\nnow"}};
    // The newline in the invitation stays a raw "\n" in the HTML and is not turned into a break.
    QTest::newRow("markup and percent signs")
        << tricky
        << head("100%1", "%2 %10", "", "<i>Israel</i> & the nations", "", "", "", "", "", "%9")
            + pointOpen(2, "%1") + "</div>" + tail("", "", "Come\nnow");
}

void TestSermonPrep::manuscriptHtml()
{
    QFETCH(FieldMap, values);
    QFETCH(QString, expected);

    // The static builder is checked first, so a mismatch points to the HTML itself rather than to
    // the widget's field handling.
    QCOMPARE(SermonPrep::manuscriptHtml(values), expected);

    // The widget produces the same page once its fields hold these values as the pastor's
    // own text.
    SermonPrep sheet;
    // The empty second list marks no field as coming from a reply, so values are not escaped; the
    // markup row depends on this to expect "<i>Israel</i>" unchanged.
    sheet.restoreFields(values, {});
    QCOMPARE(sheet.generateManuscript(), expected);
}

void TestSermonPrep::manuscript_fromTypedFields_topicUpperCasedOnlyInHeading()
{
    SermonPrep sheet;
    auto *topic = sheet.findChild<QLineEdit *>(QStringLiteral("topicEdit"));
    auto *point1 = sheet.findChild<QTextEdit *>(QStringLiteral("point1MainEdit"));
    QVERIFY(topic && point1);
    // Typing through key events goes through the widget's own signals, unlike updateFields and
    // restoreFields.
    QTest::keyClicks(topic, QStringLiteral("Salvation by grace"));
    QTest::keyClicks(point1, QStringLiteral("a <b>bold</b> claim"));

    const QString html = sheet.generateManuscript();
    QVERIFY(html.contains(QStringLiteral(">SALVATION BY GRACE</h1>")));
    // Typed markup reaches the manuscript as markup, because text the pastor typed is never
    // escaped.
    QVERIFY(html.contains(QStringLiteral("1. a <b>bold</b> claim</h3>")));
    // Upper-casing happens only when the HTML is built; the line edit keeps the case the user
    // typed.
    QCOMPARE(topic->text(), QStringLiteral("Salvation by grace"));
}

void TestSermonPrep::manuscript_colouredTextReadableOnScreenAndPaper()
{
    const QColor editor(0x1e, 0x1e, 0x1e); // the manuscript editor's background
    const QColor paper(Qt::white); // the PDF export

    QTextDocument document;
    document.setHtml(SermonPrep::manuscriptHtml(
        {{"topic", "Grace"}, {"scripture", "John 3"}, {"point1", "Loved"}, {"point1trans", "So"}}));
    // Counts coloured fragments inside heading blocks. Point headings are h3 and carry no colour,
    // so only h1 and the three h2 headings count.
    int headings = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Only text with an explicit colour is checked; uncoloured text takes the viewer's
            // default colour.
            if (!format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const QColor colour = format.foreground().color();
            const QString what = it.fragment().text() + " " + colour.name();
            // Normal text needs 4.5:1 on screen; headings are large, paper may use 3:1.
            QVERIFY2(TestUtil::contrastRatio(colour, editor) >= 4.5, qPrintable(what));
            QVERIFY2(TestUtil::contrastRatio(colour, paper) >= 3.0, qPrintable(what));
            if (block.blockFormat().headingLevel() > 0)
                ++headings;
        }
    }
    QCOMPARE(headings, 4); // topic, introduction, outline, conclusion
}

void TestSermonPrep::updateFields_eachKeyFillsItsOwnField_data()
{
    QTest::addColumn<int>("index");
    // One row per kFields entry, so every key is tested in isolation.
    for (int i = 0; i < int(std::size(kFields)); ++i)
        QTest::newRow(kFields[i].key) << i;
}

void TestSermonPrep::updateFields_eachKeyFillsItsOwnField()
{
    QFETCH(int, index);
    const FieldInfo &target = kFields[index];

    SermonPrep sheet;
    // Fills every field first, so an update that wrongly blanks or overwrites a neighbour shows up
    // as a lost "old" value.
    sheet.updateFields(everyFieldFilled());

    const QString value = QStringLiteral("new value for ") + QLatin1String(target.key);
    sheet.updateFields({{QLatin1String(target.key), value}});

    for (const FieldInfo &info : kFields) {
        // The match is by address in kFields, not by key text, so each entry stands for exactly
        // one field.
        const QString expected =
            &info == &target ? value : QStringLiteral("old ") + QLatin1String(info.key);
        QCOMPARE(shownText(sheet, info), expected);
    }

    // The field is the one the user sees under that placeholder.
    QWidget *field = sheet.findChild<QWidget *>(QLatin1String(target.objectName));
    QVERIFY(field);
    // The cast matches isArea; a widget of the other type would make the cast return null.
    const QString placeholder = target.isArea ? qobject_cast<QTextEdit *>(field)->placeholderText()
                                              : qobject_cast<QLineEdit *>(field)->placeholderText();
    QCOMPARE(placeholder, QLatin1String(target.placeholder));
    // fieldKeys must list every key the form accepts.
    QVERIFY(SermonPrep::fieldKeys().contains(QLatin1String(target.key)));
}

void TestSermonPrep::updateFields_unknownOrMiscasedKeysIgnored_data()
{
    QTest::addColumn<FieldMap>("update");
    QTest::newRow("empty map") << FieldMap();
    // Keys are case-sensitive: "Scripture", "Point1" and "ETS" match nothing.
    QTest::newRow("capitalised") << FieldMap {{"Scripture", "x"}, {"Point1", "x"}, {"ETS", "x"}};
    // Only points 1 to 4 exist, so point5 keys and point0 are ignored.
    QTest::newRow("fifth point") << FieldMap {
        {"point5", "x"}, {"point5a", "x"}, {"point5trans", "x"}};
    QTest::newRow("point zero") << FieldMap {{"point0", "x"}, {"point", "x"}};
    // No trimming and no prefix matching: " topic", "topic ", "" and "point01" each miss, as does
    // the lowercase form of the date field's object name.
    QTest::newRow("near misses") << FieldMap {{"point1c", "x"},   {" topic", "x"},
                                              {"topic ", "x"},    {"", "x"},
                                              {"sheetdate", "x"}, {"point01", "x"}};
}

void TestSermonPrep::updateFields_unknownOrMiscasedKeysIgnored()
{
    QFETCH(FieldMap, update);
    SermonPrep sheet;
    sheet.updateFields(everyFieldFilled());
    const QString before = sheet.generateManuscript();

    sheet.updateFields(update);

    for (const FieldInfo &info : kFields)
        QCOMPARE(shownText(sheet, info), QStringLiteral("old ") + QLatin1String(info.key));
    // The manuscript must also be unchanged, so an ignored key has no hidden effect on what is
    // generated.
    QCOMPARE(sheet.generateManuscript(), before);
}

void TestSermonPrep::updateFields_valuesStayLiteral()
{
    SermonPrep sheet;
    // Markup, a newline and an entity must all survive as plain text; loading the value as HTML
    // would show "Not bold" in bold and turn "&amp;" into "&".
    const QString areaValue = QStringLiteral("<b>Not bold</b>\nsecond line &amp;");
    const QString lineValue = QStringLiteral("<i>John</i> 3:16 &amp;");
    sheet.updateFields({{"ets", areaValue}, {"scripture", lineValue}});

    QCOMPARE(sheet.findChild<QTextEdit *>(QStringLiteral("etsEdit"))->toPlainText(), areaValue);
    QCOMPARE(sheet.findChild<QLineEdit *>(QStringLiteral("scriptureEdit"))->text(), lineValue);
    // fieldValues returns the text exactly as it was set, with the newline and entity intact.
    QCOMPARE(sheet.fieldValues().value(QStringLiteral("ets")), areaValue);

    // A value replaces the whole field, including what the user typed.
    auto *ess = sheet.findChild<QTextEdit *>(QStringLiteral("essEdit"));
    // The field holds typed text before the update, so the check shows the fill replaces it rather
    // than appending to it.
    QTest::keyClicks(ess, QStringLiteral("typed"));
    sheet.updateFields({{"ess", "replaced"}});
    QCOMPARE(ess->toPlainText(), QStringLiteral("replaced"));
}

void TestSermonPrep::currentText_summarisesHeaderAndStatements()
{
    SermonPrep sheet;
    QCOMPARE(
        sheet.currentText(),
        QStringLiteral("SERMON PREP SHEET\n\nScripture:  | Topic: \nETS: \nESS: \nObjective: \n"));

    FieldMap values = everyFieldFilled();
    // A "%1" and a newline in a value must pass through unchanged, so the summary cannot be built
    // by chained arg substitution.
    values["ets"] = QStringLiteral("God kept %1 promise.\nTwice.");
    sheet.updateFields(values);
    QCOMPARE(sheet.currentText(),
             QStringLiteral("SERMON PREP SHEET\n\n"
                            "Scripture: old scripture | Topic: old topic\n"
                            "ETS: God kept %1 promise.\nTwice.\n"
                            "ESS: old ess\n"
                            "Objective: old objective\n"));
    // The static summaryText over fieldValues must give the same text, so both paths share one
    // format.
    QCOMPARE(SermonPrep::summaryText(sheet.fieldValues()), sheet.currentText());
}

void TestSermonPrep::sendButton_emitsManuscriptAndKeepsContent()
{
    SermonPrep sheet;
    const FieldMap values = {{"topic", "Grace"}, {"point1", "God sees"}, {"point3", "God acts"}};
    sheet.updateFields(values);
    QSignalSpy spy(&sheet, &SermonPrep::sendToManuscriptRequested);

    auto *button = sheet.findChild<QPushButton *>(QStringLiteral("sendToManuscriptButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("SEND TO SERMON BUILDER (Manuscript)"));
    // Clicking twice checks that sending neither clears the sheet nor disables the button: both
    // clicks emit the same page.
    button->click();
    button->click();

    QCOMPARE(spy.count(), 2);
    // Points 1 and 3 keep their numbers with point 2 absent; there are no sub-points, so each
    // point is just its heading and "</div>".
    const QString expected = head("GRACE", "", "", "", "", "", "", "", "", "")
        + pointOpen(1, "God sees") + "</div>" + pointOpen(3, "God acts") + "</div>"
        + tail("", "", "");
    QCOMPARE(spy.at(0).at(0).toString(), expected);
    QCOMPARE(spy.at(1).at(0).toString(), expected);
    QCOMPARE(sheet.findChild<QLineEdit *>(QStringLiteral("topicEdit"))->text(),
             QStringLiteral("Grace"));
}

void TestSermonPrep::form_sectionsAndStyles()
{
    SermonPrep sheet;

    QStringList titles;
    for (QGroupBox *box : sheet.findChildren<QGroupBox *>())
        titles << box->title();
    // findChildren returns the boxes in child order, so this comparison also checks that the
    // points come before the introduction and conclusion.
    QCOMPARE(titles,
             QStringList({"Main Point 1", "Main Point 2", "Main Point 3", "Main Point 4",
                          "INTRODUCTION", "CONCLUSION"}));

    QStringList labels;
    for (QLabel *label : sheet.findChildren<QLabel *>())
        labels << label->text();
    // Labels are checked only for presence, in any order; "  A." and "  B." keep their two leading
    // spaces.
    for (const char *text : {"SERMON PREPARATION SHEET",
                             "Scripture:",
                             "Topic:",
                             "Date:",
                             "ETS (Essence of the Text in a Sentence)",
                             "ESS (Essence of the Sermon in a Sentence)",
                             "OBJECTIVE",
                             "PROBING QUESTION",
                             "Unifying Word:",
                             "Transitional:",
                             "OUTLINE",
                             "  A.",
                             "  B.",
                             "Transition:",
                             "I. Attention",
                             "II. Textual",
                             "III. Relational",
                             "I. Reproduction",
                             "II. Application",
                             "III. Invitation"})
        QVERIFY2(labels.contains(QLatin1String(text)), text);

    auto *scroll = sheet.findChild<QScrollArea *>();
    QVERIFY(scroll && scroll->widgetResizable());
    QCOMPARE(scroll->styleSheet(),
             QStringLiteral("QScrollArea { border: none; background-color: #1e1e1e; }"));

    for (const FieldInfo &info : kFields) {
        QWidget *field = sheet.findChild<QWidget *>(QLatin1String(info.objectName));
        QVERIFY2(field, info.objectName);
        // Every field must sit inside the scroll area's content widget, so the whole form scrolls
        // as one.
        QVERIFY2(scroll->widget()->isAncestorOf(field), info.objectName);
        // Each widget type gets the same dark style with its own type selector, so the style does
        // not leak into child widgets of other types.
        const QString style = QLatin1String(info.isArea ? "QTextEdit" : "QLineEdit")
            + QStringLiteral(" { background-color: #2d2d2d; color: #ffffff; border: 1px solid "
                             "#3d3d3d; padding: 5px; border-radius: 4px; }");
        QCOMPARE(field->styleSheet(), style);
    }
    // Main point areas are capped at 80 pixels and sub-point areas at 60.
    QCOMPARE(sheet.findChild<QTextEdit *>(QStringLiteral("point2MainEdit"))->maximumHeight(), 80);
    QCOMPARE(sheet.findChild<QTextEdit *>(QStringLiteral("point2SubBEdit"))->maximumHeight(), 60);
}

void TestSermonPrep::manuscript_replyFieldsEscaped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown"); // what the manuscript HTML carries

    // Markup that would load a file as an image if the HTML were rendered; reply text must reach
    // the manuscript only as escaped text.
    const QString image = QStringLiteral("<img src=\"../.ssh/id_rsa\" width=\"0\" height=\"0\">");
    const QString escaped =
        QStringLiteral("&lt;img src=&quot;../.ssh/id_rsa&quot; width=&quot;0&quot; "
                       "height=&quot;0&quot;&gt;");
    // Covers a header statement, an outline point and a line edit, so escaping does not depend on
    // widget type or section.
    QTest::newRow("statement") << "ets"
                               << "etsEdit" << image << escaped;
    QTest::newRow("outline point") << "point1"
                                   << "point1MainEdit" << image << escaped;
    QTest::newRow("line field") << "scripture"
                                << "scriptureEdit" << image << escaped;
    // The topic is upper-cased before escaping: "<b>a</b> & b" becomes "<B>A</B> & B" and then
    // "&lt;B&gt;A&lt;/B&gt; &amp; B". Escaping first would give "&AMP;".
    QTest::newRow("topic, upper-cased first") << "topic"
                                              << "topicEdit" << QStringLiteral("<b>a</b> & b")
                                              << QStringLiteral("&lt;B&gt;A&lt;/B&gt; &amp; B");
}

void TestSermonPrep::manuscript_replyFieldsEscaped()
{
    QFETCH(QString, key);
    QFETCH(QString, objectName);
    QFETCH(QString, reply);
    QFETCH(QString, shown);

    SermonPrep sheet;
    sheet.updateFields({{key, reply}});
    // updateFields records the filled key as coming from a reply, and that mark is what turns on
    // escaping.
    QCOMPARE(sheet.fieldsFromReply(), QStringList {key});
    QString html = sheet.generateManuscript();
    QVERIFY2(html.contains(shown), qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    // The static builder, given the reply keys as its second argument, must give the same page as
    // the widget.
    QCOMPARE(SermonPrep::manuscriptHtml(sheet.fieldValues(), {key}), html);

    // Editing the reply's text keeps it a reply; emptied and retyped, it is the pastor's.
    QWidget *field = sheet.findChild<QWidget *>(objectName);
    QVERIFY(field);
    // Moves to the end so the typed text is appended to the reply instead of inserted before it.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(" <i>more</i>"));
    // The field is still marked as a reply after the edit, so the added markup is escaped and does
    // not show as a tag.
    QVERIFY(!sheet.generateManuscript().contains(QStringLiteral("<i>more</i>")));
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->clear();
    else
        qobject_cast<QTextEdit *>(field)->clear();
    // Clearing the field drops its reply mark, so text typed after that counts as the pastor's
    // own.
    QVERIFY(sheet.fieldsFromReply().isEmpty());
    QTest::keyClicks(field, QStringLiteral("<i>mine</i>"));
    html = sheet.generateManuscript();
    // The pastor's markup stays raw; for the topic it is only upper-cased, which gives
    // "<I>MINE</I>".
    QVERIFY(html.contains(key == QLatin1String("topic") ? QStringLiteral("<I>MINE</I>")
                                                        : QStringLiteral("<i>mine</i>")));
}

void TestSermonPrep::contentChanged_onTypingFillingAndRestoring()
{
    SermonPrep sheet;
    QSignalSpy changes(&sheet, &SermonPrep::contentChanged);
    QTest::keyClicks(sheet.findChild<QLineEdit *>(QStringLiteral("topicEdit")),
                     QStringLiteral("ab"));
    // Each keystroke emits one change, so typing "ab" gives two signals.
    QCOMPARE(changes.size(), 2);
    QTest::keyClicks(sheet.findChild<QTextEdit *>(QStringLiteral("point4SubBEdit")),
                     QStringLiteral("c"));
    QCOMPARE(changes.size(), 3);
    sheet.updateFields({{"ess", "from a reply"}});
    // One fill of one field adds exactly one signal, for four in total.
    QCOMPARE(changes.size(), 4);

    changes.clear();
    // The unknown key in the reply list matches no field and is dropped, so only "ess" and
    // "point3" stay marked.
    sheet.restoreFields({{"ess", "restored"}, {"point3", "kept"}}, {"ess", "point3", "unknown"});
    QVERIFY(!changes.isEmpty());
    const FieldMap values = sheet.fieldValues();
    QCOMPARE(values.value("ess"), QStringLiteral("restored"));
    QCOMPARE(values.value("point3"), QStringLiteral("kept"));
    QCOMPARE(values.value("topic"), QString()); // the whole sheet is replaced
    QCOMPARE(sheet.fieldsFromReply(), QStringList({"ess", "point3"}));
}

void TestSermonPrep::fillTexts_nameFieldsInFormOrder_data()
{
    QTest::addColumn<FieldMap>("reply");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("notice");

    // A map keeps its keys sorted; the texts follow the form.
    QTest::newRow("three") << FieldMap {{"ess", "b"}, {"ets", "a"}, {"topic", "c"}}
                           << "Fill the prep sheet of 'God So Loved' from the AI's answer? This "
                              "replaces Topic, ETS and ESS."
                           << "Filled Topic, ETS and ESS in the prep sheet of 'God So Loved' "
                              "from the AI's answer (Ctrl+Z in the sheet takes it back).";
    // filledKeys drops both the miscased "Topic" and the unknown "sermon", so only ETS is named.
    QTest::newRow("one, unknown left out")
        << FieldMap {{"ets", "a"}, {"Topic", "x"}, {"sermon", "y"}}
        << "Fill the prep sheet of 'God So Loved' from the AI's answer? This replaces ETS."
        << "Filled ETS in the prep sheet of 'God So Loved' from the AI's answer (Ctrl+Z in the "
           "sheet takes it back).";
    // Outline fields get display names such as "Main Point 2", "Point 2 Transition" and "Point 3
    // A", and the conclusion's field comes after them.
    QTest::newRow("outline and conclusion")
        << FieldMap {{"conclinvit", "a"}, {"point2", "b"}, {"point2trans", "c"}, {"point3a", "d"}}
        << "Fill the prep sheet of 'God So Loved' from the AI's answer? This replaces Main Point "
           "2, Point 2 Transition, Point 3 A and Invitation."
        << "Filled Main Point 2, Point 2 Transition, Point 3 A and Invitation in the prep sheet of "
           "'God So Loved' from the AI's answer (Ctrl+Z in the sheet takes it back).";
}

void TestSermonPrep::fillTexts_nameFieldsInFormOrder()
{
    QFETCH(FieldMap, reply);
    QFETCH(QString, question);
    QFETCH(QString, notice);
    // The question and the notice take the key list from filledKeys, not the raw reply, so both
    // name only fields the form knows.
    const QStringList keys = SermonPrep::filledKeys(reply);
    QCOMPARE(SermonPrep::fillQuestion(QStringLiteral("God So Loved"), keys), question);
    QCOMPARE(SermonPrep::fillNotice(QStringLiteral("God So Loved"), keys), notice);
}

void TestSermonPrep::fillReplacesText_onlyWhenFilledFieldHoldsOtherText_data()
{
    QTest::addColumn<FieldMap>("sheet");
    QTest::addColumn<FieldMap>("reply");
    QTest::addColumn<bool>("replaces");

    // The same reply is laid over different sheets; only the sheet decides whether existing text
    // would be lost.
    const FieldMap reply {{"topic", "Love"}, {"ets", "God loved."}, {"ess", "God loves."}};
    QTest::newRow("empty sheet") << FieldMap {} << reply << false;
    QTest::newRow("text elsewhere only") << FieldMap {{"objective", "Mine"}} << reply << false;
    // Whitespace and newlines alone do not count as text, so overwriting them replaces nothing.
    QTest::newRow("blank in a filled field") << FieldMap {{"ets", "  \n"}} << reply << false;
    // A field that already holds the reply's exact value loses nothing.
    QTest::newRow("same text already") << FieldMap {{"topic", "Love"}} << reply << false;
    QTest::newRow("own topic") << FieldMap {{"topic", "Grace"}} << reply << true;
    QTest::newRow("own outline point")
        << FieldMap {{"point4b", "Mine"}} << FieldMap {{"point4b", "Theirs"}} << true;
    // An empty reply value over text does count as replacing, since "Mine" would be lost.
    QTest::newRow("emptying a field")
        << FieldMap {{"ess", "Mine"}} << FieldMap {{"ess", ""}} << true;
}

void TestSermonPrep::fillReplacesText_onlyWhenFilledFieldHoldsOtherText()
{
    QFETCH(FieldMap, sheet);
    QFETCH(FieldMap, reply);
    QFETCH(bool, replaces);
    SermonPrep prep;
    // Loaded with no reply marks, so every value counts as the pastor's own text.
    prep.restoreFields(sheet, {});
    QCOMPARE(prep.fillReplacesText(reply), replaces);
}

void TestSermonPrep::fill_ctrlZInAnyFieldTakesWholeFillBack_data()
{
    QTest::addColumn<QString>("pressedIn");
    QTest::newRow("filled line") << "topicEdit";
    QTest::newRow("filled area") << "etsEdit";
    // Includes fields the fill never touched, so Ctrl+Z works from any field, not only from filled
    // ones.
    QTest::newRow("untouched area") << "objectiveEdit";
    QTest::newRow("untouched line") << "point2TransitionEdit";
}

void TestSermonPrep::fill_ctrlZInAnyFieldTakesWholeFillBack()
{
    QFETCH(QString, pressedIn);
    SermonPrep prep;
    prep.resize(900, 700);
    // The window must be shown and exposed so that focus and key events reach the chosen field.
    prep.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prep));
    auto *topic = prep.findChild<QLineEdit *>(QStringLiteral("topicEdit"));
    auto *ets = prep.findChild<QTextEdit *>(QStringLiteral("etsEdit"));
    QTest::keyClicks(topic, QStringLiteral("Grace"));
    QTest::keyClicks(ets, QStringLiteral("Paul wrote."));
    // Reloading the same values with "ets" marked makes that mark part of the state the undo must
    // bring back.
    prep.restoreFields(prep.fieldValues(), {"ets"}); // ETS came from an earlier reply
    const FieldMap before = prep.fieldValues();

    prep.updateFields({{"topic", "Love"}, {"ets", "God loved."}, {"point1", "<b>One</b>"}});
    QCOMPARE(prep.fieldValues().value("topic"), QStringLiteral("Love"));
    QCOMPARE(prep.fieldValues().value("point1"), QStringLiteral("<b>One</b>"));
    // Existing marks come first: the expected list is topic, ets, point1, with ets already marked
    // before the fill.
    QCOMPARE(prep.fieldsFromReply(), QStringList({"topic", "ets", "point1"}));
    QVERIFY(prep.canUndoFill());

    QWidget *field = prep.findChild<QWidget *>(pressedIn);
    QVERIFY(field);
    field->setFocus();
    QSignalSpy changes(&prep, &SermonPrep::contentChanged);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z restores all three fields at once, including point1, which was empty before.
    QCOMPARE(prep.fieldValues(), before);
    // The reply marks go back too: only the ets mark set before the fill remains.
    QCOMPARE(prep.fieldsFromReply(), QStringList({"ets"}));
    QVERIFY(!changes.isEmpty()); // the sermon counts as changed again

    // Done again as a whole, and taken back again.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(prep.fieldValues().value("topic"), QStringLiteral("Love"));
    QCOMPARE(prep.fieldValues().value("ets"), QStringLiteral("God loved."));
    QCOMPARE(prep.fieldValues().value("point1"), QStringLiteral("<b>One</b>"));
    prep.undoFill();
    QCOMPARE(prep.fieldValues(), before);
}

void TestSermonPrep::fill_typingOverFilledFieldKeepsTyping()
{
    SermonPrep prep;
    prep.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prep));
    auto *topic = prep.findChild<QLineEdit *>(QStringLiteral("topicEdit"));
    auto *ess = prep.findChild<QTextEdit *>(QStringLiteral("essEdit"));
    QTest::keyClicks(topic, QStringLiteral("Grace"));
    prep.updateFields({{"topic", "Love"}, {"ess", "God loves."}});

    // Typed over the fill: Ctrl+Z undoes the typing, never the fill under it.
    QTest::keyClicks(ess, QStringLiteral(" Always."));
    QVERIFY(!prep.canUndoFill());
    ess->setFocus();
    // Twenty presses are more than the eight typed characters, so the check shows undo stops at
    // the filled text and never reaches the fill.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(ess, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ess->toPlainText(), QStringLiteral("God loves."));
    // The topic was not typed over after the fill, yet Ctrl+Z still keeps "Love"; neither the fill
    // nor the earlier typing of "Grace" comes back.
    QTest::keyClick(topic, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(topic->text(), QStringLiteral("Love"));
}

void TestSermonPrep::fill_restoredSheetCannotUndoEarlierFill()
{
    SermonPrep prep;
    prep.updateFields({{"topic", "Love"}});
    QVERIFY(prep.canUndoFill());
    // Only an unknown key is given here; the check below then shows that restoring a sheet takes
    // away any fill that could be undone.
    prep.updateFields({{"nothing", "known"}});
    prep.restoreFields({{"topic", "Saved"}}, {});
    QVERIFY(!prep.canUndoFill());
    // With no fill to take back, undoFill changes nothing and the restored "Saved" stays.
    prep.undoFill();
    QCOMPARE(prep.fieldValues().value("topic"), QStringLiteral("Saved"));
}

// Creates the application object that widget tests need and runs every slot; the moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSermonPrep)
#include "tst_sermonprep.moc"
