/*
 * Guards the palette from three sides: the contrast calculation is checked against known ratios,
 * every foreground/background pair the palette lists must reach its minimum contrast, and a scan
 * of the whole source tree fails if any file other than the palette and theme files spells a
 * colour itself. The scan relies on coloursSpelledIn, whose regular expressions are first pinned
 * down by a table of sample lines, so a change to the patterns shows up there before it can let
 * strays through in the tree. A last test loads a link into the dictionary panel and checks that
 * it takes the palette's link colour.
 */
#include "style/palette.h"
#include "ui/theme.h"
#include "views/dictionarypanel.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

namespace {

// A colour in a string literal (not an HTML entity such as &#8212;), a QColor built from
// numbers, or a CSS rgb()/rgba().
const QRegularExpression kStringLiteral(QStringLiteral("(?:u8|u|U|L)?\"(?:[^\"\\\\]|\\\\.)*\""));
// The lookbehind rejects a # after &, a word character or another #, which keeps HTML entities
// such as &#8212; out. Eight, six and three digits are tried longest first, and the closing \b
// makes #1234 fail instead of matching #123.
const QRegularExpression
    kHexColour(QStringLiteral("(?<![&\\w#])#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"));
// Catches white or black written by name after color or any property starting with background,
// e.g. background-color.
const QRegularExpression
    kNamedColour(QStringLiteral("\\b(?:color|background)[\\w-]*\\s*:\\s*(?:white|black)\\b"));
// Needs a digit right after QColor(, so QColor("#...") is left to the hex pattern. Only the
// opening is matched, e.g. "QColor(5".
const QRegularExpression kNumericColour(QStringLiteral("QColor\\s*\\(\\s*\\d|\\brgba?\\s*\\("));

// The colours one line of source spells itself.
QStringList coloursSpelledIn(const QString &line)
{
    QStringList found;
    // An include's quoted path is itself a string literal and would otherwise be scanned.
    if (line.trimmed().startsWith(QLatin1String("#include")))
        return found;
    // kStringLiteral lets a backslash consume the next character, so an escaped quote does not end
    // a literal. Hex and named colours count only inside literals, which is why "#123" in a
    // comment is ignored. Hits come literal by literal, with hex hits before named hits.
    auto literals = kStringLiteral.globalMatch(line);
    while (literals.hasNext()) {
        const QString literal = literals.next().captured();
        for (const auto *pattern : {&kHexColour, &kNamedColour}) {
            auto hits = pattern->globalMatch(literal);
            while (hits.hasNext())
                found << hits.next().captured();
        }
    }
    // Numeric forms are searched over the whole line, after all literal hits, so QColor(50, ...)
    // written as plain code is caught too.
    auto numeric = kNumericColour.globalMatch(line);
    while (numeric.hasNext())
        found << numeric.next().captured();
    return found;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void contrastRatio_data();
    void contrastRatio();

    void textPairs_readable_data();
    void textPairs_readable();

    void coloursIn_data();
    void coloursIn();
    void sourceTree_spellsNoColourOutsideTheme();

    void strongsLinks_readableOnDefinitionPanel();
};

void TestTheme::initTestCase()
{
    // Qt's test mode points writable standard locations at test folders, so the panel built later
    // does not touch the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

// The expected values follow the WCAG formula (lighter luminance + 0.05) / (darker + 0.05). For
// example, white at 1.0 against black at 0.0 gives 1.05 / 0.05 = 21, whichever argument comes
// first.
void TestTheme::contrastRatio_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("ratio");

    QTest::newRow("black on white") << "#000000"
                                    << "#ffffff" << 21.0;
    QTest::newRow("white on black, either order") << "#ffffff"
                                                  << "#000000" << 21.0;
    QTest::newRow("same colour") << "#569cd6"
                                 << "#569cd6" << 1.0;
    // The two greys either side of the 4.5 line on white.
    QTest::newRow("#777 on white") << "#777777"
                                   << "#ffffff" << 4.48;
    QTest::newRow("#767676 on white") << "#767676"
                                      << "#ffffff" << 4.54;
    QTest::newRow("pure red on black") << "#ff0000"
                                       << "#000000" << 5.25;
}

void TestTheme::contrastRatio()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(double, ratio);
    // A tolerance of 0.01 suits the two-decimal rows and still tells 4.48 from 4.54, which lie on
    // either side of 4.5. On failure the actual ratio is printed.
    QVERIFY2(qAbs(Palette::contrastRatio(QColor(first), QColor(second)) - ratio) < 0.01,
             qPrintable(QString::number(Palette::contrastRatio(QColor(first), QColor(second)))));
}

void TestTheme::textPairs_readable_data()
{
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");

    const auto pairs = Palette::textPairs();
    // An empty pair list would give an empty table that passes vacuously, so it fails here
    // instead.
    QVERIFY(!pairs.isEmpty());
    for (const auto &pair : pairs) {
        // Each pair becomes its own row, named after its colours and where it is used, so a
        // failure points straight at that pair.
        QTest::addRow("%s on %s: %s", pair.foreground, pair.background, pair.where)
            << QString::fromLatin1(pair.foreground) << QString::fromLatin1(pair.background);
    }
}

void TestTheme::textPairs_readable()
{
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    const QColor text(foreground);
    const QColor ground(background);
    // A spelling that QColor cannot parse gives an invalid colour, and it is reported as such here
    // instead of as a contrast figure.
    QVERIFY2(text.isValid() && ground.isValid(), "not a colour");
    const double ratio = Palette::contrastRatio(text, ground);
    QVERIFY2(ratio >= Palette::kMinimumContrast,
             qPrintable(QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2)));
}

// The expected lists are in the order coloursSpelledIn returns hits: by literal first, then the
// numeric forms.
void TestTheme::coloursIn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("colours");

    QTest::newRow("hex in a style sheet")
        << "const char k[] = \"color: #888; border: 1px solid #3e3e42;\";"
        << QStringList {"#888", "#3e3e42"};
    QTest::newRow("hex in a wide literal")
        << "u\"<b style='background-color: #ffd700;'>\"" << QStringList {"#ffd700"};
    QTest::newRow("a whole literal") << "{\"Gold\", \"#FFD700\"}," << QStringList {"#FFD700"};
    // A quote, not a digit, follows QColor(, so only the hex pattern reports this.
    QTest::newRow("#aarrggbb") << "QColor(\"#c8323232\")" << QStringList {"#c8323232"};
    QTest::newRow("named colour") << "\"QLabel { color: white; background: black; }\""
                                  << QStringList {"color: white", "background: black"};
    QTest::newRow("numbers") << "painter->setBrush(QColor(50, 50, 50, 200));"
                             << QStringList {"QColor(5"};
    QTest::newRow("css rgb") << "\"color: rgb(1, 2, 3)\"" << QStringList {"rgb("};
    // The palette macro sits between literals, so neither literal contains a colour.
    QTest::newRow("palette role") << "\"color: \" THEME_MUTED \"; font-size: 11px;\""
                                  << QStringList();
    QTest::newRow("html entity") << "\"&#8212; &#x201D;\"" << QStringList();
    QTest::newRow("include") << "#include \"style/palette.h\"" << QStringList();
    QTest::newRow("hash outside a literal") << "// see #123 for why" << QStringList();
    QTest::newRow("escaped quote")
        << "\"<a style=\\\"color: #007acc;\\\">\"" << QStringList {"#007acc"};
    QTest::newRow("a percentage") << "\"<table width='100%'>\"" << QStringList();
}

void TestTheme::coloursIn()
{
    QFETCH(QString, line);
    QFETCH(QStringList, colours);
    QCOMPARE(coloursSpelledIn(line), colours);
}

void TestTheme::sourceTree_spellsNoColourOutsideTheme()
{
    // VERANTIS_SOURCE_DIR must be defined when the test is compiled. Relative paths are taken by
    // cutting off the root plus one separator.
    const QString root = QStringLiteral(VERANTIS_SOURCE_DIR);
    QStringList strays;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        // The palette and theme files are the only places allowed to spell colours.
        if (relative.startsWith(QLatin1String("style/palette."))
            || relative.startsWith(QLatin1String("ui/theme.")))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        int number = 0;
        // Lines are counted from 1, so each stray reads as file:line: colours.
        for (const QByteArray &line : file.readAll().split('\n')) {
            ++number;
            const QStringList found = coloursSpelledIn(QString::fromUtf8(line));
            if (!found.isEmpty())
                strays << QStringLiteral("%1:%2: %3")
                              .arg(relative)
                              .arg(number)
                              .arg(found.join(QLatin1String(", ")));
        }
    }
    // This guards against a wrong root, because an empty walk leaves strays empty and would pass.
    QVERIFY2(files > 50, qPrintable(QStringLiteral("only %1 files under %2").arg(files).arg(root)));
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QLatin1Char('\n'))));
}

void TestTheme::strongsLinks_readableOnDefinitionPanel()
{
    // A lexicon's cross-links come without a colour; the default link blue was unreadable.
    DictionaryPanel panel;
    // The panel's view is reached only through its object name.
    auto *view = panel.findChild<QTextBrowser *>(QStringLiteral("definitionView"));
    QVERIFY(view);
    view->setHtml(QStringLiteral("<div>love, see <a href=\"strongs:G25\">G25</a></div>"));

    QTextCharFormat linkFormat;
    // Walks every fragment of every block and keeps the last anchor format. The HTML holds a
    // single link, so that format belongs to G25.
    for (auto block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                linkFormat = it.fragment().charFormat();
        }
    }
    QVERIFY(linkFormat.isAnchor());
    QCOMPARE(linkFormat.anchorHref(), QStringLiteral("strongs:G25"));
    const QColor shown = linkFormat.foreground().color();
    // The panel must colour the link itself with the palette's link role, and that colour must
    // reach the minimum contrast on the panel background.
    QCOMPARE(shown, Palette::colour(THEME_LINK));
    QVERIFY(Palette::contrastRatio(shown, Palette::colour(THEME_PANEL))
            >= Palette::kMinimumContrast);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
