/*
 * Checks the References helpers one behaviour at a time, mostly through data-driven rows that pair
 * an input with the exact number or text expected. Book lookup and parsing decide what counts as a
 * reference, the three patterns decide what text is picked up, and the linking, preview, tooltip
 * and link-reading tests check the strings built from them. The find and link-found tests share
 * citedTranslation, a hand-built translation holding only the chapters and verses their rows cite,
 * so a row can show a reference being dropped because the translation lacks it.
 */
#include "data/biblemanager.h"
#include "data/references.h"

#include <QtTest>

namespace {

// Adds the verses to a chapter, creating the book and the chapters before it as needed.
void addVerses(BibleTranslation &translation, int bookNumber, int chapter, QList<int> verses)
{
    Book *book = nullptr;
    for (Book &candidate : translation.books) {
        if (candidate.number == bookNumber)
            book = &candidate;
    }
    // A missing book is appended and the pointer taken from the list's last element after the
    // append, so it points at the stored copy.
    if (!book) {
        translation.books.append(Book {bookNumber, BibleManager::getBookName(bookNumber), {}});
        book = &translation.books.last();
    }
    // Chapters are padded with empty ones numbered in order up to the one asked for: Numbers 17 on
    // a new book gets chapters 1 to 16 with no verses, and a second call for book 13, chapter 9,
    // finds chapter 8 already there and appends only chapter 9.
    while (book->chapters.size() < chapter)
        book->chapters.append(Chapter {int(book->chapters.size()) + 1, {}});
    // Verses go into chapter index chapter - 1 with the same text, since only their numbers matter
    // to these tests.
    for (int verse : verses)
        book->chapters[chapter - 1].verses.append(Verse {verse, QStringLiteral("text")});
}

// A few chapters of books that dictionary entries cite, in the shapes they cite them.
BibleTranslation citedTranslation()
{
    BibleTranslation translation;
    addVerses(translation, 4, 17, {1}); // Numbers 17
    addVerses(translation, 10, 22, {31}); // 2 Samuel 22:31
    addVerses(translation, 12, 14, {25, 26, 27}); // 2 Kings 14
    addVerses(translation, 13, 8, {35}); // 1 Chronicles 8:35
    addVerses(translation, 13, 9, {41, 42}); // 1 Chronicles 9:41-42
    // Job gets an empty chapter 1 from padding and one verse in chapter 2; the whole-chapter row
    // below still finds Job 1, so a chapter counts even with no verses.
    addVerses(translation, 18, 2, {1}); // Job 1-2
    addVerses(translation, 19, 34, {1, 2, 3, 4, 5, 6, 7, 8}); // Psalms 34
    addVerses(translation, 22, 2, {1}); // Song of Solomon 2:1
    addVerses(translation, 32, 2, {1}); // Jonah 1-2
    // John 3 lacks verse 99 and John 4 holds only verses 1 and 5, which the list rows rely on.
    addVerses(translation, 43, 3, {16, 17, 18}); // John 3
    addVerses(translation, 43, 4, {1, 5}); // John 4
    addVerses(translation, 46, 13, {4}); // 1 Corinthians 13:4
    return translation;
}

} // namespace

// The reference patterns, linking, preview results and hover cards shared by every view.
class TestReferences : public QObject
{
    Q_OBJECT

private slots:
    void bookNumber_data();
    void bookNumber();
    void parse_data();
    void parse();
    void referenceText();
    void patterns_data();
    void patterns();
    void linkReferences_data();
    void linkReferences();
    void preview_classifiesFailures_data();
    void preview_classifiesFailures();
    void tooltip_namesTranslationWhenGiven();
    void referenceFromLink();
    void bookNumberInText_data();
    void bookNumberInText();
    void findReferences_data();
    void findReferences();
    void linkFoundReferences_keepsTagsAndNeedsTranslation();
};

void TestReferences::bookNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("book");

    // Every book by its full name, in any case, and by its usual short forms.
    const QList<QStringList> forms {
        {"Genesis", "Gen", "Gen.", "Ge", "Gn"},
        {"Exodus", "Exod", "Ex", "Exo"},
        {"Leviticus", "Lev", "Lv"},
        {"Numbers", "Num", "Nm", "Nu"},
        {"Deuteronomy", "Deut", "Dt", "Deu"},
        {"Joshua", "Josh", "Jos"},
        {"Judges", "Judg", "Jdg"},
        {"Ruth", "Rth", "Ru"},
        {"1 Samuel", "1 Sam", "1Sam", "I Samuel", "1 Sm"},
        {"2 Samuel", "2 Sam", "2Sa", "II Sam."},
        {"1 Kings", "1 Kgs", "1Ki", "I Kings"},
        {"2 Kings", "2 Kgs", "2Ki", "II Kings"},
        {"1 Chronicles", "1 Chr", "1Ch", "I Chron."},
        {"2 Chronicles", "2 Chr", "2Ch", "II Chronicles"},
        {"Ezra", "Ezr"},
        {"Nehemiah", "Neh", "Ne"},
        {"Esther", "Esth", "Est"},
        {"Job", "Jb"},
        {"Psalms", "Psalm", "Ps", "Ps.", "Psa", "Pss"},
        {"Proverbs", "Prov", "Pr", "Prv"},
        {"Ecclesiastes", "Eccl", "Ecc", "Qoh"},
        {"Song of Solomon", "Song of Songs", "Song", "SOS", "Sg"},
        {"Isaiah", "Isa", "Is"},
        {"Jeremiah", "Jer", "Jr"},
        {"Lamentations", "Lam"},
        {"Ezekiel", "Ezek", "Eze", "Ezk"},
        {"Daniel", "Dan", "Dn"},
        {"Hosea", "Hos"},
        {"Joel", "Jl"},
        {"Amos", "Am"},
        {"Obadiah", "Obad", "Ob"},
        {"Jonah", "Jon", "Jnh"},
        {"Micah", "Mic", "Mi"},
        {"Nahum", "Nah", "Na"},
        {"Habakkuk", "Hab", "Hb"},
        {"Zephaniah", "Zeph", "Zep"},
        {"Haggai", "Hag", "Hg"},
        {"Zechariah", "Zech", "Zec"},
        {"Malachi", "Mal"},
        {"Matthew", "Matt", "Mt", "Mt."},
        {"Mark", "Mk", "Mrk"},
        {"Luke", "Lk", "Luk"},
        {"John", "Jn", "Jhn", "Joh"},
        {"Acts", "Act", "Ac"},
        {"Romans", "Rom", "Rom.", "Ro", "Rm"},
        {"1 Corinthians", "1 Cor", "1Co", "1 Co", "I Cor", "1cor"},
        {"2 Corinthians", "2 Cor", "2Co", "II Cor"},
        {"Galatians", "Gal"},
        {"Ephesians", "Eph"},
        {"Philippians", "Phil", "Php"},
        {"Colossians", "Col"},
        {"1 Thessalonians", "1 Thess", "1Th", "I Thes"},
        {"2 Thessalonians", "2 Thess", "2Th"},
        {"1 Timothy", "1 Tim", "1Ti", "I Timothy"},
        {"2 Timothy", "2 Tim", "2Ti"},
        {"Titus", "Tit"},
        {"Philemon", "Philem", "Phlm", "Phm"},
        {"Hebrews", "Heb"},
        {"James", "Jas", "Jm"},
        {"1 Peter", "1 Pet", "1Pe", "I Pt"},
        {"2 Peter", "2 Pet", "2Pe"},
        {"1 John", "1 Jn", "1Jn", "I John", "1 Jo", "1john"},
        {"2 John", "2 Jn", "II John"},
        {"3 John", "3 Jn", "III John", "3Jn"},
        {"Jude", "Jud"},
        {"Revelation", "Rev", "Rv", "Re"},
    };
    // The count guards the table, since the loop below takes book n's forms from row n - 1.
    QCOMPARE(forms.size(), 66);
    for (int book = 1; book <= 66; ++book) {
        for (const QString &form : forms.at(book - 1))
            QTest::addRow("%s", qPrintable(form)) << form << book;
        // Each book also gets a row for its full name in capitals, checking that lookup ignores
        // case.
        const QString upper = forms.at(book - 1).first().toUpper();
        QTest::addRow("%s", qPrintable(upper)) << upper << book;
    }
    QTest::newRow("start of a name") << "Deuter" << 5;
    QTest::newRow("blanks inside") << "1   Cor" << 46;
    QTest::newRow("pronoun") << "I" << -1;
    QTest::newRow("one letter") << "J" << -1;
    QTest::newRow("number alone") << "1" << -1;
    QTest::newRow("number no book has") << "4 John" << -1;
    QTest::newRow("a person") << "David" << -1;
    QTest::newRow("longer than the name") << "Johnny" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestReferences::bookNumber()
{
    QFETCH(QString, name);
    QTEST(References::bookNumber(name), "book");
}

void TestReferences::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected"); // book, chapter, verse, last; empty: invalid

    // A single verse sets lastVerse to the same number, a whole chapter gives verse and lastVerse
    // 0, and a backwards range is kept as typed rather than swapped.
    QTest::newRow("verse") << "John 3:16" << QList<int> {43, 3, 16, 16};
    QTest::newRow("abbreviation") << "Rom 8:28" << QList<int> {45, 8, 28, 28};
    QTest::newRow("abbreviation with dot") << "Rom. 8:28" << QList<int> {45, 8, 28, 28};
    QTest::newRow("numbered, range") << "1 Cor 13:4-7" << QList<int> {46, 13, 4, 7};
    QTest::newRow("glued number") << "1Co 13:4" << QList<int> {46, 13, 4, 4};
    QTest::newRow("roman numeral") << "I John 4:8" << QList<int> {62, 4, 8, 8};
    QTest::newRow("roman II") << "II Kings 2:11" << QList<int> {12, 2, 11, 11};
    QTest::newRow("roman III") << "III John 1:4" << QList<int> {64, 1, 4, 4};
    QTest::newRow("whole chapter") << "Ps 23" << QList<int> {19, 23, 0, 0};
    QTest::newRow("whole chapter, dot") << "Ps. 23" << QList<int> {19, 23, 0, 0};
    QTest::newRow("several words") << "Song of Solomon 2:1" << QList<int> {22, 2, 1, 1};
    QTest::newRow("Song") << "Song 2:1" << QList<int> {22, 2, 1, 1};
    QTest::newRow("en dash") << "John 3:16\u201318" << QList<int> {43, 3, 16, 18};
    QTest::newRow("dot between chapter and verse") << "Jn 3.16" << QList<int> {43, 3, 16, 16};
    QTest::newRow("blanks and case") << "  jOHN   3 : 16 - 18 " << QList<int> {43, 3, 16, 18};
    QTest::newRow("backwards range kept") << "John 3:17-16" << QList<int> {43, 3, 17, 16};
    // Verse 0, a comma list, a four-digit chapter and text with markup all parse as invalid.
    QTest::newRow("verse zero") << "John 3:0" << QList<int> {};
    QTest::newRow("book alone") << "Acts" << QList<int> {};
    QTest::newRow("pronoun and number") << "I 3" << QList<int> {};
    QTest::newRow("no book") << "3:16" << QList<int> {};
    QTest::newRow("unknown book") << "Xyz 1:1" << QList<int> {};
    QTest::newRow("number no book has") << "4 John 1" << QList<int> {};
    QTest::newRow("verse list") << "John 3:16,18" << QList<int> {};
    QTest::newRow("chapter of four digits") << "Ps 1234" << QList<int> {};
    QTest::newRow("markup") << "<b>John</b> 3:16" << QList<int> {};
    QTest::newRow("empty") << "" << QList<int> {};
}

void TestReferences::parse()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    const References::Reference reference = References::parse(text);
    QList<int> found;
    // An invalid result stays an empty list, matching the empty expected rows.
    if (reference.isValid())
        found = {reference.book, reference.chapter, reference.verse, reference.lastVerse};
    QCOMPARE(found, expected);
}

void TestReferences::referenceText()
{
    // Own names of a translation are read and written; English names keep working.
    BibleTranslation spanish;
    // The fourth Book field holds the translation's own name; Romans is left without one.
    spanish.books.append(Book {43, "John", {}, QString::fromUtf8("Juan")});
    spanish.books.append(Book {62, "1 John", {}, QString::fromUtf8("1 Juan")});
    spanish.books.append(Book {1, "Genesis", {}, QString::fromUtf8("Génesis")});
    spanish.books.append(Book {45, "Romans", {}, QString()});
    spanish.books.append(Book {2, "Exodus", {}, QString::fromUtf8("Éxodo")});

    // Worked example: 'John 3:16' typed in English is written back with the own name as 'Juan
    // 3:16', 'Rom 8:28' falls back to the English 'Romans 8:28', and 'Exodo' without the accent
    // still finds the accented name.
    const QList<QPair<QString, QString>> cases {
        {"Juan 3:16", "Juan 3:16"},
        {"juan 3:16-18", "Juan 3:16-18"},
        {"1 Juan 4:8", "1 Juan 4:8"},
        {QString::fromUtf8("GÉNESIS 1"), QString::fromUtf8("Génesis 1")},
        {"John 3:16", "Juan 3:16"},
        {"Rom 8:28", "Romans 8:28"},
        {"Exodo 20:3", QString::fromUtf8("Éxodo 20:3")}, // typed without the accent
    };
    for (const auto &[typed, written] : cases) {
        const References::Reference reference = References::parse(typed, &spanish);
        QVERIFY2(reference.isValid(), qPrintable(typed));
        QCOMPARE(References::referenceText(reference, &spanish), written);
    }
    // Without the translation the own name is unknown, so 'Juan 3:16' is invalid.
    QVERIFY(!References::parse("Juan 3:16").isValid());
    QCOMPARE(References::referenceText(References::parse("1 cor 13:4-7")),
             QString("1 Corinthians 13:4-7"));
    // A whole chapter is written with no verse part, and short forms come back as full English
    // names.
    QCOMPARE(References::referenceText(References::parse("ps 23")), QString("Psalms 23"));
}

void TestReferences::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // every match (captured 0), in order

    // Brackets find every bracketed text on a line; parse decides which is a reference.
    QTest::newRow("bracket") << "bracket"
                             << "see [1 John 4:8-10] and [John 3]"
                             << QStringList {"[1 John 4:8-10]", "[John 3]"};
    QTest::newRow("bracket not over a line")
        << "bracket"
        << "[John\n3:16] [] [[Ps 23]" << QStringList {"[Ps 23]"};
    QTest::newRow("reply two") << "reply"
                               << "Read Romans 5:8 and 1 John 4:8."
                               << QStringList {"Romans 5:8", "1 John 4:8"};
    QTest::newRow("reply roman numeral, dot, several words")
        << "reply"
        << "I John 4:8, Rom. 8:28 and Song of Solomon 2:1"
        << QStringList {"I John 4:8", "Rom. 8:28", "Song of Solomon 2:1"};
    // The reply pattern will not join a book name and its numbers across a line feed.
    QTest::newRow("reply not across a line feed") << "reply"
                                                  << "John\n3:16" << QStringList {};
    QTest::newRow("dictionary") << "dictionary"
                                << "See Gen. 1:1; Ex 3:14" << QStringList {"Gen. 1:1", "Ex 3:14"};
    QTest::newRow("dictionary roman numeral") << "dictionary"
                                              << "II Kings 2:11" << QStringList {"II Kings 2:11"};
    // The dictionary pattern takes each comma-separated reference whole, with its range or as a
    // bare chapter.
    QTest::newRow("dictionary whole reference")
        << "dictionary"
        << "2 Samuel 22:31, Ps 34:1-8, Numbers 17"
        << QStringList {"2 Samuel 22:31", "Ps 34:1-8", "Numbers 17"};
}

void TestReferences::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    // Column names map to the shared pattern objects; value yields null for an unknown name, which
    // the check below catches.
    const QMap<QString, const QRegularExpression *> byName {
        {"bracket", &References::bracketPattern()},
        {"reply", &References::replyPattern()},
        {"dictionary", &References::dictionaryPattern()},
    };
    const QRegularExpression *expression = byName.value(pattern);
    QVERIFY(expression);
    QStringList matches;
    // globalMatch walks the non-overlapping matches from left to right, giving the expected order.
    QRegularExpressionMatchIterator it = expression->globalMatch(text);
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

    // %1 in the template becomes the prefix plus the matched text and %2 the text as written, so
    // 'Rom 8:28' links to 'Rom 8:28' without expanding the book name.
    QTest::newRow("none") << "no reference here"
                          << "" << false << "no reference here";
    QTest::newRow("with scheme") << "Read John 3:16 now"
                                 << "bible://" << false
                                 << "Read <a href='bible://John 3:16'>John 3:16</a> now";
    QTest::newRow("two, no scheme") << "John 3:16, Romans 8:28"
                                    << "" << false
                                    << "<a href='John 3:16'>John 3:16</a>, "
                                       "<a href='Romans 8:28'>Romans 8:28</a>";
    // A '%1' already in the input text comes out unchanged.
    QTest::newRow("placeholder-like text is kept")
        << "John 3:16 says %1"
        << "" << false << "<a href='John 3:16'>John 3:16</a> says %1";
    // With SkipTags, text inside a tag such as the title attribute is left alone and only text
    // between tags is linked, while a '<' with no closing '>' counts as ordinary text.
    QTest::newRow("tags kept, text between linked")
        << "<span title='John 3:16'>see John 3:16</span>"
        << "" << true << "<span title='John 3:16'>see <a href='John 3:16'>John 3:16</a></span>";
    QTest::newRow("unclosed tag is text")
        << "a < b, John 3:16"
        << "bible://" << true << "a < b, <a href='bible://John 3:16'>John 3:16</a>";
    // Only a match that starts with a book name is linked: 'Chapter 3:16' stays plain and 'Book of
    // Job 1:1' links just 'Job 1:1'.
    QTest::newRow("only what names a book")
        << "Chapter 3:16 and Book of Job 1:1"
        << "" << false << "Chapter 3:16 and Book of <a href='Job 1:1'>Job 1:1</a>";
    QTest::newRow("abbreviation and roman numeral as written")
        << "Rom 8:28; II Kings 2:11"
        << "" << false
        << "<a href='Rom 8:28'>Rom 8:28</a>; <a href='II Kings 2:11'>II Kings 2:11</a>";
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
    // Text that merely contains failure wording inside a verse still counts as Found; each row
    // also keeps the html unchanged.
    QTest::newRow("verses") << "<span style='color: #9d9d9d;'>16</span> For God" << int(S::Found);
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
    // The card markup is compared verbatim; a translation is added in parentheses after the
    // reference only when one is given, and a '%1' in the body stays literal.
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

void TestReferences::bookNumberInText_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("book");

    // The number and the words arrive separately; a leading part of a name matches, and where
    // several books share it the first in book order wins, so 'Phil' gives 50.
    QTest::newRow("full name, any case") << ""
                                         << "psalms" << 19;
    QTest::newRow("numbered") << "2"
                              << "Samuel" << 10;
    QTest::newRow("several words") << ""
                                   << "Song of Solomon" << 22;
    QTest::newRow("start of a name") << ""
                                     << "Ps" << 19;
    QTest::newRow("abbreviation with stop") << ""
                                            << "Gen." << 1;
    QTest::newRow("numbered start") << "1"
                                    << "Co" << 46;
    QTest::newRow("numbered chronicles") << "1"
                                         << "Ch" << 13;
    QTest::newRow("first in book order") << ""
                                         << "Phil" << 50;
    QTest::newRow("short form") << ""
                                << "Jn" << 43;
    // The number picks the numbered book: 'Jn' alone is 43, with 1 it is 62, and the roman 'I'
    // with 'John' gives 62 too.
    QTest::newRow("numbered short form") << "1"
                                         << "Jn" << 62;
    QTest::newRow("one letter") << ""
                                << "J" << -1;
    // A number that no book of that name has, as 3 Kings, gives -1.
    QTest::newRow("number no book has") << "3"
                                        << "Kings" << -1;
    QTest::newRow("a person") << ""
                              << "David" << -1;
    QTest::newRow("longer than the name") << ""
                                          << "Johnny" << -1;
    QTest::newRow("roman numeral") << "I"
                                   << "John" << 62;
    QTest::newRow("pronoun, no book") << "I"
                                      << "" << -1;
}

void TestReferences::bookNumberInText()
{
    QFETCH(QString, number);
    QFETCH(QString, words);
    QTEST(References::bookNumberInText(number, words), "book");
}

void TestReferences::findReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // "as written|target"

    // Each expected entry is the matched text, cut out of the input by start and length, then a
    // bar and the target, which uses the full English name and a plain hyphen even for an en dash.
    QTest::newRow("book number kept")
        << "Flawless 2 Samuel 22:31." << QStringList {"2 Samuel 22:31|2 Samuel 22:31"};
    QTest::newRow("range kept") << "Psalms 34:1-8" << QStringList {"Psalms 34:1-8|Psalms 34:1-8"};
    QTest::newRow("en dash range")
        << "Ps 34:1\u20138" << QStringList {"Ps 34:1\u20138|Psalms 34:1-8"};
    QTest::newRow("abbreviation, full name target")
        << "Ps. 34:8" << QStringList {"Ps. 34:8|Psalms 34:8"};
    QTest::newRow("number glued to the book")
        << "1Co 13:4" << QStringList {"1Co 13:4|1 Corinthians 13:4"};
    QTest::newRow("several words")
        << "Song of Solomon 2:1" << QStringList {"Song of Solomon 2:1|Song of Solomon 2:1"};
    // Worked example: in 'John 3:16; 4:1, 5' the bare '4:1' continues with John and the lone '5'
    // continues chapter 4, giving John 4:5, which the cited translation holds.
    QTest::newRow("list goes on with the book")
        << "John 3:16; 4:1, 5" << QStringList {"John 3:16|John 3:16", "4:1|John 4:1", "5|John 4:5"};
    QTest::newRow("verses without blank")
        << "1 Ch 8:35; 9:41,42"
        << QStringList {"1 Ch 8:35|1 Chronicles 8:35", "9:41|1 Chronicles 9:41",
                        "42|1 Chronicles 9:42"};
    QTest::newRow("list ends at the next book")
        << "John 3:16, 1 Chronicles 8:35"
        << QStringList {"John 3:16|John 3:16", "1 Chronicles 8:35|1 Chronicles 8:35"};
    // Whole chapters continue the same way: '2' after 'Job 1' becomes Job 2.
    QTest::newRow("whole chapters")
        << "Numbers 17; Job 1; 2"
        << QStringList {"Numbers 17|Numbers 17", "Job 1|Job 1", "2|Job 2"};
    // 'Jonah 2' would be a whole chapter the translation has, yet the 2 is taken as the number of
    // '2 Ki' and only 2 Kings 14:25 is found.
    QTest::newRow("chapter number that starts the next reference")
        << "Father of Jonah 2 Ki 14:25" << QStringList {"2 Ki 14:25|2 Kings 14:25"};
    // 1 Kings is not in the cited translation, so '1Ki 20' yields nothing.
    QTest::newRow("glued number of an unknown book") << "Ben-hadad I 1Ki 20" << QStringList {};
    QTest::newRow("words before the book") << "Book of Job 1:1" << QStringList {};
    QTest::newRow("a person, then the reference")
        << "David 1 Chronicles 8:35" << QStringList {"1 Chronicles 8:35|1 Chronicles 8:35"};
    // A reference is found only when the translation has its book, chapter and verse.
    QTest::newRow("verse the translation lacks") << "John 3:99" << QStringList {};
    QTest::newRow("chapter the translation lacks") << "Numbers 18" << QStringList {};
    QTest::newRow("book the translation lacks") << "Romans 5:8" << QStringList {};
    // Verse 99 is missing from John 3, and the list stops there, so the later 17 is dropped
    // although John 3:17 exists.
    QTest::newRow("listed verse it lacks ends the list")
        << "John 3:16, 99, 17" << QStringList {"John 3:16|John 3:16"};
    // A lower-case book name, a missing blank before the chapter, or numbers with no book before
    // them find nothing here.
    QTest::newRow("lower case") << "john 3:16" << QStringList {};
    QTest::newRow("no blank before the chapter") << "John3:16" << QStringList {};
    QTest::newRow("time of day") << "At 3:16 pm" << QStringList {};
    // The roman 'I' before 'Co' reads as 1 Corinthians, while the 'I' in 'I said' starts no
    // reference.
    QTest::newRow("roman numeral")
        << "See I Co 13:4 and I said" << QStringList {"I Co 13:4|1 Corinthians 13:4"};
    QTest::newRow("book names without numbers") << "Song and Acts and Job" << QStringList {};
}

void TestReferences::findReferences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    const BibleTranslation translation = citedTranslation();
    QStringList actual;
    for (const References::FoundReference &reference :
         References::findReferences(text, translation)) {
        actual << text.mid(reference.start, reference.length) + QLatin1Char('|') + reference.target;
    }
    QCOMPARE(actual, found);
}

void TestReferences::linkFoundReferences_keepsTagsAndNeedsTranslation()
{
    const BibleTranslation translation = citedTranslation();
    const QString text = "<span title='John 3:16'>see John 3:16-17</span>";
    // With a translation the range is linked whole and the blank inside the link text becomes a
    // no-break space, while the title attribute stays untouched under SkipTags.
    QCOMPARE(
        References::linkFoundReferences(text, &translation, u"<a href='%1'>%2</a>",
                                        References::Markup::SkipTags),
        QString("<span title='John 3:16'>see <a href='John 3:16-17'>John\u00a03:16-17</a></span>"));
    // Given no translation, the text comes back unchanged.
    QCOMPARE(References::linkFoundReferences(text, nullptr, u"<a href='%1'>%2</a>",
                                             References::Markup::SkipTags),
             text);
}

QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
