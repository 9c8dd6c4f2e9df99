#include "data/biblemanager.h"
#include "data/references.h"

#include <QtTest>

// The reference patterns, linking, preview results and hover cards shared by every view.
class TestReferences : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data();
    void patterns();
    void linkReferences_data();
    void linkReferences();
    void preview_classifiesFailures_data();
    void preview_classifiesFailures();
    void tooltip_namesTranslationWhenGiven();
    void referenceFromLink();
};

void TestReferences::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // every match (captured 0), in order

    QTest::newRow("navigation plain") << "navigation"
                                      << "John 3:16" << QStringList {"John 3:16"};
    QTest::newRow("navigation range") << "navigation"
                                      << "1 cor 13:4-7" << QStringList {"1 cor 13:4-7"};
    QTest::newRow("navigation glued number") << "navigation"
                                             << "1John 3:16" << QStringList {};
    QTest::newRow("navigation several words") << "navigation"
                                              << "Song of Solomon 2:1" << QStringList {};
    QTest::newRow("preview several words")
        << "preview"
        << "Song of Solomon 2:1" << QStringList {"Song of Solomon 2:1"};
    QTest::newRow("preview no verse") << "preview"
                                      << "John 3" << QStringList {};
    QTest::newRow("bracket") << "bracket"
                             << "see [1 John 4:8-10] and [John 3]"
                             << QStringList {"[1 John 4:8-10]"};
    QTest::newRow("reply two") << "reply"
                               << "Read Romans 5:8 and 1 John 4:8."
                               << QStringList {"Romans 5:8", "1 John 4:8"};
    QTest::newRow("reply not across a line feed") << "reply"
                                                  << "John\n3:16" << QStringList {};
    QTest::newRow("dictionary") << "dictionary"
                                << "See Gen. 1:1; Ex 3:14" << QStringList {"Gen. 1:1", "Ex 3:14"};
}

void TestReferences::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    const QMap<QString, const QRegularExpression *> byName {
        {"navigation", &References::navigationPattern()},
        {"preview", &References::previewPattern()},
        {"bracket", &References::bracketPattern()},
        {"reply", &References::replyPattern()},
        {"dictionary", &References::dictionaryPattern()},
    };
    const QRegularExpression *expression = byName.value(pattern);
    QVERIFY(expression);
    QStringList matches;
    const QString subject = pattern == "navigation" || pattern == "preview" ? text.trimmed() : text;
    QRegularExpressionMatchIterator it = expression->globalMatch(subject);
    while (it.hasNext())
        matches << it.next().captured(0);
    QCOMPARE(matches, found);
}

void TestReferences::linkReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("skipTags");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << "no reference here"
                          << "" << false << "no reference here";
    QTest::newRow("with scheme") << "Read John 3:16 now"
                                 << "bible://" << false
                                 << "Read <a href='bible://John 3:16'>John 3:16</a> now";
    QTest::newRow("two, no scheme") << "John 3:16, Romans 8:28"
                                    << "" << false
                                    << "<a href='John 3:16'>John 3:16</a>, "
                                       "<a href='Romans 8:28'>Romans 8:28</a>";
    QTest::newRow("placeholder-like text is kept")
        << "John 3:16 says %1"
        << "" << false << "<a href='John 3:16'>John 3:16</a> says %1";
    QTest::newRow("tags kept, text between linked")
        << "<span title='John 3:16'>see John 3:16</span>"
        << "" << true << "<span title='John 3:16'>see <a href='John 3:16'>John 3:16</a></span>";
    QTest::newRow("unclosed tag is text")
        << "a < b, John 3:16"
        << "bible://" << true << "a < b, <a href='bible://John 3:16'>John 3:16</a>";
    QTest::newRow("no tags") << "Romans 8:28"
                             << "" << true << "<a href='Romans 8:28'>Romans 8:28</a>";
}

void TestReferences::linkReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(bool, skipTags);
    QFETCH(QString, expected);
    const References::Markup markup =
        skipTags ? References::Markup::SkipTags : References::Markup::None;
    QCOMPARE(References::linkReferences(text, References::replyPattern(), u"<a href='%1'>%2</a>",
                                        prefix, markup),
             expected);
}

void TestReferences::preview_classifiesFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");

    using S = References::Preview::Status;
    QTest::newRow("verses") << "<span style='color: #888;'>16</span> For God" << int(S::Found);
    QTest::newRow("reference") << QString::fromLatin1(kReferenceNotFound)
                               << int(S::ReferenceNotFound);
    QTest::newRow("translation") << QString::fromLatin1(kTranslationNotFound)
                                 << int(S::TranslationNotFound);
    QTest::newRow("failure text inside a verse")
        << "He said: Reference not found." << int(S::Found);
}

void TestReferences::preview_classifiesFailures()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    const References::Preview preview = References::Preview::fromText(text);
    QCOMPARE(int(preview.status), status);
    QCOMPARE(preview.failed(), status != int(References::Preview::Status::Found));
    QCOMPARE(preview.html, text);
}

void TestReferences::tooltip_namesTranslationWhenGiven()
{
    const QString head = "<div style='background: #252526; color: #d4d4d4; border: 1px solid "
                         "#3e3e42; padding: 10px; max-width: 400px;'><b style='color: #569cd6;'>";
    QCOMPARE(References::tooltipHtml("John 3:16", "", "v"),
             head + "John 3:16</b><br/><br/>v</div>");
    QCOMPARE(References::tooltipHtml("John 3:16", "KJV", "%1 v"),
             head + "John 3:16 (KJV)</b><br/><br/>%1 v</div>");
}

void TestReferences::referenceFromLink()
{
    QCOMPARE(References::referenceFromLink("bible://John 3:16"), QString("John 3:16"));
    QCOMPARE(References::referenceFromLink("John 3:16"), QString("John 3:16"));
}

QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
