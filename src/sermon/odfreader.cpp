/*
 * Rebuilds an OpenDocument text package's styles.xml and content.xml as a QTextDocument, with
 * paragraphs, headings, lists, tables, pictures and notes, using one streaming XML reader per
 * part. Styles collects font faces, named and default styles and list styles, and resolves a
 * paragraph style through its parents into block and character formats, caching the result.
 * BodyReader then walks content.xml once, writing through a single cursor. It keeps a stack of
 * open elements, each entry carrying what text inside it looks like, beside stacks of lists,
 * tables and frames, and it gathers notes to write after the text. Fixed limits bound memory and
 * time: passing a hard one stops reading, and the Summary then reports the text as incomplete.
 * gatherPackage chooses which package members to fetch, and read() clears the document and runs
 * both parts with undo switched off.
 */
#include "sermon/odfreader.h"

#include "data/xmlbytes.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace OdfReader {

namespace {

// ---- limits: a file from outside may be built to exhaust memory or time ----

constexpr int kMaxDepth = 256; // element nesting; real documents stay far below
// Counted over all text written, note text and picture names included; passing it stops reading.
constexpr qsizetype kMaxChars = 4'000'000; // some two thousand pages
constexpr int kMaxBlocks = 100'000;
constexpr int kMaxStyles = 20'000;
constexpr int kMaxStyleChain = 32; // parents followed per style
// A list nested deeper than this stays at this level, and list styles define no more levels than
// this.
constexpr int kMaxListLevel = 10; // as many as the format defines
// Counts only tables that become real tables; a table inside a note or a paragraph is written flat
// whatever its depth.
constexpr int kMaxTableDepth = 8; // deeper tables become plain paragraphs
constexpr int kMaxColumns = 64;
constexpr int kMaxRows = 10'000;
// Shared by all tables of the document, so one very large table can leave later tables flat.
constexpr int kMaxTableCells = 100'000; // over all tables
constexpr int kMaxSpaces = 1000; // one text:s
constexpr int kMaxNotes = 1000;
constexpr int kMaxCitation = 16;
// Checked against the size the picture declares before decoding, and again against the decoded
// image.
constexpr qint64 kMaxPixels = 16 * 1024 * 1024; // decoded picture
// The longer side of a shown picture is scaled down to this; a smaller picture keeps its size.
constexpr double kMaxImageSide = 4000; // shown, in pixels
constexpr int kMaxAffixLength = 8; // list number prefix and suffix

// A document pixel is 1/96 inch, a point 1/72.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// ---- names ----

enum class Ns { Other, Office, Style, Text, Table, Draw, Fo, Xlink, Svg };

// Maps a namespace URI to the few namespaces the reader handles; any other URI, including an empty
// one, is Ns::Other, so elements are matched by URI and not by prefix.
Ns nsOf(QStringView uri)
{
    // The array's size must match the count of entries in the initialiser.
    static const std::array<std::pair<QLatin1String, Ns>, 8> known = {{
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:office:1.0"), Ns::Office},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:style:1.0"), Ns::Style},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0"), Ns::Text},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:table:1.0"), Ns::Table},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"), Ns::Draw},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"), Ns::Fo},
        {QLatin1String("http://www.w3.org/1999/xlink"), Ns::Xlink},
        {QLatin1String("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"), Ns::Svg},
    }};
    for (const auto &entry : known) {
        if (uri == entry.first)
            return entry.second;
    }
    return Ns::Other;
}

// The same URIs as strings, for looking up attributes by namespace and local name.
const QLatin1String kStyleNs("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QLatin1String kTextNs("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QLatin1String kTableNs("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1String kFoNs("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QLatin1String kXlinkNs("http://www.w3.org/1999/xlink");
const QLatin1String kSvgNs("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
const QLatin1String kXmlNs("http://www.w3.org/XML/1998/namespace");

// ---- attribute values, each checked before use ----

// "12pt", "0.5in", "1.2cm", "3mm", "10px", "1pc" in points.
std::optional<double> lengthInPoints(QStringView value)
{
    // Up to seven whole digits and nine decimals, an optional sign and a unit with no space before
    // it, with white space allowed around the whole. For example "1.2cm" gives 1.2 × 72 / 2.54 ≈
    // 34.02 pt, "10px" gives 10 × 0.75 = 7.5 pt, and "12" without a unit is no length.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([-+]?(?:\\d{1,7}(?:\\.\\d{0,9})?|\\.\\d{1,9}))(pt|pc|in|cm|mm|px)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.capturedView(1).toDouble();
    const QStringView unit = match.capturedView(2);
    double factor = 1;
    if (unit == u"pc")
        factor = 12;
    else if (unit == u"in")
        factor = 72;
    else if (unit == u"cm")
        factor = 72 / 2.54;
    else if (unit == u"mm")
        factor = 72 / 25.4;
    else if (unit == u"px")
        factor = 1 / kPixelsPerPoint;
    // The pattern keeps the number small, so this check only guards the multiplication.
    const double points = number * factor;
    if (!std::isfinite(points))
        return std::nullopt;
    return points;
}

// "130%" as 1.3.
std::optional<double> percentage(QStringView value)
{
    // No sign is allowed, so a negative percentage is no value; "130%" gives 1.3 and "5%" gives
    // 0.05.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,5}(?:\\.\\d{0,9})?)%\\s*$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedView(1).toDouble() / 100;
}

// Only "#rrggbb": anything else ("transparent", names, broken values) is no colour.
std::optional<QColor> colour(QStringView value)
{
    // Three-digit forms such as "#fff" and colour names fail the pattern and give no colour.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!pattern.match(value).hasMatch())
        return std::nullopt;
    return QColor::fromString(value);
}

// Clamps a value that is present and passes an absent one through, so callers can chain it after a
// parser.
std::optional<double> bounded(std::optional<double> value, double low, double high)
{
    if (!value)
        return std::nullopt;
    return qBound(low, *value, high);
}

// A margin or indent in document pixels.
std::optional<double> pixels(QStringView value, double low, double high)
{
    const std::optional<double> points = lengthInPoints(value);
    if (!points)
        return std::nullopt;
    return bounded(*points * kPixelsPerPoint, low, high);
}

// A font name shown in the font box; plain characters only.
std::optional<QString> fontFamily(QStringView value)
{
    // One pair of matching quotes is taken off, so "'My Font'" gives My Font; a name with a comma,
    // such as a list of fallbacks, fails the character check and gives no family.
    QString name = value.trimmed().toString();
    if (name.size() >= 2
        && (name.startsWith(QLatin1Char('\'')) || name.startsWith(QLatin1Char('"')))
        && name.endsWith(name.at(0)))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty() || name.size() > 64)
        return std::nullopt;
    for (const QChar ch : std::as_const(name)) {
        if (!ch.isLetterOrNumber() && !QStringView(u" -_.&+").contains(ch))
            return std::nullopt;
    }
    return name;
}

// A list number's prefix or suffix, such as "(" and ")".
QString affix(QStringView value)
{
    // A prefix longer than eight characters is cut to eight, and control and format characters
    // become spaces, so the number label keeps its width and holds nothing invisible.
    QString text = value.left(kMaxAffixLength).toString();
    for (QChar &ch : text) {
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            ch = QLatin1Char(' ');
    }
    return text;
}

// Gives 1 for an absent, non-numeric, zero or negative value, and caps the rest at the given
// limit: "0" gives 1, and "5000" with a limit of 1000 gives 1000.
int boundedCount(QStringView value, int high)
{
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!ok || count < 1)
        return 1;
    return qMin(count, high);
}

// ---- styles ----

struct TextProps
{
    std::optional<int> weight;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<double> sizePoints;
    // A fraction of the size inherited at the point of use, not of the base size; it is used only
    // when no size in points is given.
    std::optional<double> sizeFactor;
    std::optional<QColor> colour; // invalid: the automatic colour
    std::optional<QColor> background;
    std::optional<QString> family;
    std::optional<QTextCharFormat::VerticalAlignment> position;
    std::optional<QFont::Capitalization> capitals;
};

// Paragraph properties of one style as written; each property left unset keeps the inherited value
// when styles are applied in chain order.
struct ParaProps
{
    std::optional<Qt::Alignment> alignment;
    std::optional<double> left, right, top, bottom, indent; // pixels
    std::optional<QColor> background;
};

// One style element as read, before its parents are applied; unused fields stay unset for the
// families that lack them.
struct Style
{
    QString parent;
    std::optional<QString> listStyle;
    // From style:default-outline-level, capped at 10; zero when the style gives none.
    int outlineLevel = 0;
    TextProps text;
    ParaProps para;
    // Only the table-cell family sets this; endTable applies it.
    std::optional<QColor> cellBackground;
    std::optional<double> columnWidth; // points
    // The number before "*" in style:rel-column-width; only positive finite values are kept.
    std::optional<double> relativeColumnWidth;
    // Set when the table's table:align is "margins", the one case where column proportions are
    // kept.
    bool tableFullWidth = false;
};

// One level of a list style; a level that is not defined falls back to bullets by depth in
// listLevel.
struct ListLevel
{
    bool defined = false;
    // A numbered level with an empty number format: its items take no label and are indented as
    // plain paragraphs.
    bool noLabel = false;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    bool numbered = false;
    QString prefix;
    QString suffix;
};

using ListStyle = std::array<ListLevel, kMaxListLevel>;

// What a run of text looks like at one point: the format, and the size percentages are
// taken of.
struct CharState
{
    QTextCharFormat format;
    // Starts at 12 and is replaced by the base size from the styles before any text is read.
    double size = 12;
};

// Applies only the properties a style sets, so a chain of styles applied farthest parent first
// lets the nearest one win. A percentage scales the size reached so far: with a base of 12, a
// parent at "150%" gives 18, and a child at "50%" then gives 9. The result is kept within 1 to 400
// points.
void applyText(CharState *state, const TextProps &props)
{
    QTextCharFormat &format = state->format;
    if (props.weight)
        format.setFontWeight(*props.weight);
    if (props.italic)
        format.setFontItalic(*props.italic);
    if (props.underline)
        format.setFontUnderline(*props.underline);
    if (props.strike)
        format.setFontStrikeOut(*props.strike);
    if (props.sizePoints || props.sizeFactor) {
        state->size = props.sizePoints ? *props.sizePoints : state->size * *props.sizeFactor;
        state->size = qBound(1.0, state->size, 400.0);
        format.setFontPointSize(state->size);
        // An explicit size replaces the relative size a heading gets from startParagraph.
        format.clearProperty(QTextFormat::FontSizeAdjustment);
    }
    // An invalid colour stands for the automatic colour and removes any foreground set by a
    // parent.
    if (props.colour && props.colour->isValid())
        format.setForeground(*props.colour);
    else if (props.colour)
        format.clearForeground();
    if (props.background)
        format.setBackground(*props.background);
    if (props.family)
        format.setFontFamilies(QStringList {*props.family});
    if (props.position)
        format.setVerticalAlignment(*props.position);
    if (props.capitals)
        format.setFontCapitalization(*props.capitals);
}

// Margins here are already in document pixels and clamped by readParaProps.
void applyPara(QTextBlockFormat *format, const ParaProps &props)
{
    if (props.alignment)
        format->setAlignment(*props.alignment);
    if (props.left)
        format->setLeftMargin(*props.left);
    if (props.right)
        format->setRightMargin(*props.right);
    if (props.top)
        format->setTopMargin(*props.top);
    if (props.bottom)
        format->setBottomMargin(*props.bottom);
    if (props.indent)
        format->setTextIndent(*props.indent);
    if (props.background)
        format->setBackground(*props.background);
}

// Reads the attributes of one style:text-properties element; fontFaces resolves style:font-name to
// a family.
TextProps readTextProps(const QXmlStreamAttributes &attributes,
                        const QHash<QString, QString> &fontFaces)
{
    TextProps props;
    const QStringView weight = attributes.value(kFoNs, QLatin1String("font-weight"));
    if (weight == u"bold") {
        props.weight = QFont::Bold;
    } else if (weight == u"normal") {
        props.weight = QFont::Normal;
    } else if (!weight.isEmpty()) {
        // Numeric weights from 100 to 900 are taken as they are; anything else leaves the weight
        // unset.
        bool ok = false;
        const int value = weight.toInt(&ok);
        if (ok && value >= 100 && value <= 900)
            props.weight = value;
    }

    const QStringView style = attributes.value(kFoNs, QLatin1String("font-style"));
    if (style == u"italic" || style == u"oblique")
        props.italic = true;
    else if (style == u"normal")
        props.italic = false;

    // A line style or type of "none" takes a line away; any other draws one.
    const auto line = [&](const char *styleName, const char *typeName) -> std::optional<bool> {
        const QStringView lineStyle = attributes.value(kStyleNs, QLatin1String(styleName));
        const QStringView lineType = attributes.value(kStyleNs, QLatin1String(typeName));
        // "none" on either attribute wins, so a style can take away a line its parent drew.
        if (lineStyle == u"none" || lineType == u"none")
            return false;
        if (!lineStyle.isEmpty() || !lineType.isEmpty())
            return true;
        return std::nullopt;
    };
    props.underline = line("text-underline-style", "text-underline-type");
    props.strike = line("text-line-through-style", "text-line-through-type");

    const QStringView size = attributes.value(kFoNs, QLatin1String("font-size"));
    // A length of zero or less sets no size and does not fall through to the percentage, which is
    // tried only when the value is no length at all; a percentage is kept between 1% and 1000%.
    if (const std::optional<double> points = lengthInPoints(size)) {
        if (*points > 0)
            props.sizePoints = bounded(points, 1, 400);
    } else if (const std::optional<double> factor = percentage(size))
        props.sizeFactor = bounded(factor, 0.01, 10);

    props.colour = colour(attributes.value(kFoNs, QLatin1String("color")));
    // Black is what documents from light pages write for ordinary text; here it is the
    // editor's own text colour (white on its dark page), like the word processor's
    // "automatic" colour.
    if ((props.colour && *props.colour == QColor(Qt::black))
        || attributes.value(kStyleNs, QLatin1String("use-window-font-color")) == u"true")
        props.colour = QColor();
    // colour() rejects "transparent", so it is checked by itself to clear a background a parent
    // set.
    props.background = colour(attributes.value(kFoNs, QLatin1String("background-color")));
    if (attributes.value(kFoNs, QLatin1String("background-color")) == u"transparent")
        props.background = QColor(Qt::transparent);

    // fo:font-family wins; style:font-name is looked up among the font faces, and a name with no
    // face declared is taken as the family itself.
    const QStringView family = attributes.value(kFoNs, QLatin1String("font-family"));
    if (!family.isEmpty()) {
        props.family = fontFamily(family);
    } else {
        // Copied to a QString because the lookup in fontFaces needs one.
        const QString face = attributes.value(kStyleNs, QLatin1String("font-name")).toString();
        if (!face.isEmpty())
            props.family = fontFamily(fontFaces.value(face, face));
    }

    // "super 58%", "sub", or a raise in percent.
    const QStringView position = attributes.value(kStyleNs, QLatin1String("text-position"));
    if (!position.isEmpty()) {
        // Only the first word counts, so the raise in "super 58%" or "-33% 58%" decides the
        // position and the size after it is ignored: "-33%" gives subscript and "0% 100%" normal.
        const QStringView first = position.trimmed().split(u' ').constFirst();
        if (first == u"super")
            props.position = QTextCharFormat::AlignSuperScript;
        else if (first == u"sub")
            props.position = QTextCharFormat::AlignSubScript;
        else if (first.endsWith(u'%')) {
            const double raise = first.chopped(1).toDouble();
            props.position = raise > 0 ? QTextCharFormat::AlignSuperScript
                : raise < 0            ? QTextCharFormat::AlignSubScript
                                       : QTextCharFormat::AlignNormal;
        }
    }

    // The text transform is checked first, so "uppercase" wins over "small-caps"; "none" or
    // "normal" resets to mixed case.
    const QStringView transform = attributes.value(kFoNs, QLatin1String("text-transform"));
    const QStringView variant = attributes.value(kFoNs, QLatin1String("font-variant"));
    if (transform == u"uppercase")
        props.capitals = QFont::AllUppercase;
    else if (transform == u"lowercase")
        props.capitals = QFont::AllLowercase;
    else if (transform == u"capitalize")
        props.capitals = QFont::Capitalize;
    else if (variant == u"small-caps")
        props.capitals = QFont::SmallCaps;
    else if (transform == u"none" || variant == u"normal")
        props.capitals = QFont::MixedCase;
    return props;
}

// Reads one style:paragraph-properties element.
ParaProps readParaProps(const QXmlStreamAttributes &attributes)
{
    ParaProps props;
    const QStringView align = attributes.value(kFoNs, QLatin1String("text-align"));
    // "start" and "end" follow the text direction, while "left" and "right" carry
    // Qt::AlignAbsolute and stay on their side whatever the direction.
    if (align == u"start")
        props.alignment = Qt::AlignLeft;
    else if (align == u"left")
        props.alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    else if (align == u"end")
        props.alignment = Qt::AlignRight;
    else if (align == u"right")
        props.alignment = Qt::AlignRight | Qt::AlignAbsolute;
    else if (align == u"center")
        props.alignment = Qt::AlignHCenter;
    else if (align == u"justify")
        props.alignment = Qt::AlignJustify;

    // Each margin is in pixels, capped at 1000 and at least zero, except the first-line indent,
    // which may go down to -1000 for a hanging indent.
    const auto margin = [&](const char *name, double low) {
        return pixels(attributes.value(kFoNs, QLatin1String(name)), low, 1000);
    };
    props.left = margin("margin-left", 0);
    props.right = margin("margin-right", 0);
    props.top = margin("margin-top", 0);
    props.bottom = margin("margin-bottom", 0);
    props.indent = margin("text-indent", -1000);
    props.background = colour(attributes.value(kFoNs, QLatin1String("background-color")));
    return props;
}

// Holds the styles of both XML parts, read in order, so content.xml's automatic styles join those
// of styles.xml. Paragraph styles resolve on demand through paragraph(); text styles through
// applyTextStyle().
class Styles
{
public:
    // At the start of office:font-face-decls; reads to its end.
    void readFontFaces(QXmlStreamReader &xml)
    {
        // Every child is skipped after its attributes are copied, so the reader ends on the
        // closing tag of office:font-face-decls.
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == u"font-face" && m_fontFaces.size() < kMaxStyles) {
                const QString name = attributes.value(kStyleNs, QLatin1String("name")).toString();
                const QString family =
                    attributes.value(kSvgNs, QLatin1String("font-family")).toString();
                if (!name.isEmpty() && !family.isEmpty())
                    m_fontFaces.insert(name, family);
            }
            xml.skipCurrentElement();
        }
    }

    // At the start of office:styles or office:automatic-styles; reads to its end.
    void readStyles(QXmlStreamReader &xml)
    {
        // Styles read now may change how a name already resolved looks, so the paragraph cache
        // starts again.
        m_paraCache.clear();
        while (xml.readNextStartElement()) {
            // Past the limit the remaining styles are still stepped over, so the reader stays in
            // step with the document.
            if (m_count >= kMaxStyles) {
                xml.skipCurrentElement();
                continue;
            }
            const Ns ns = nsOf(xml.namespaceUri());
            const QStringView name = xml.name();
            if (ns == Ns::Style && (name == u"style" || name == u"default-style"))
                readStyle(xml, name == u"default-style");
            else if (ns == Ns::Text && name == u"list-style")
                readListStyle(xml);
            else
                xml.skipCurrentElement();
        }
    }

    // The pointer points into the style table and is good only until more styles are read.
    const Style *find(const QString &family, const QString &name) const
    {
        const auto it = m_styles.constFind(key(family, name));
        return it == m_styles.cend() ? nullptr : &it.value();
    }

    const ListStyle *listStyle(const QString &name) const
    {
        const auto it = m_lists.constFind(name);
        return it == m_lists.cend() ? nullptr : &it.value();
    }

    // The style and its parents, the farthest parent first.
    QList<const Style *> chain(const QString &family, const QString &name) const
    {
        // Stops at a missing style, at a name seen before (a loop of parents), or after 32 styles.
        // With A whose parent is B and B whose parent is A, asking for A gives [B, A].
        QList<const Style *> styles;
        QSet<QString> seen;
        QString current = name;
        while (!current.isEmpty() && styles.size() < kMaxStyleChain && !seen.contains(current)) {
            seen.insert(current);
            const Style *style = find(family, current);
            if (!style)
                break;
            styles.prepend(style);
            current = style->parent;
        }
        return styles;
    }

    // The size every percentage goes back to: the default paragraph style's, else 12 pt.
    double baseSize() const
    {
        // Only a size in points counts; a default paragraph style with a percentage size leaves
        // the base at 12.
        const auto it = m_defaults.constFind(QStringLiteral("paragraph"));
        if (it != m_defaults.cend() && it->text.sizePoints)
            return *it->text.sizePoints;
        return 12;
    }

    // Whether any style of the chain is one of the word processor's heading styles
    // ("Heading 1" is written "Heading_20_1"), and which level.
    static int headingStyleLevel(const QString &name)
    {
        // "Heading_20_2" gives 2 and "Heading_20_10" gives 10; "Heading_20_11" or "Heading 1" give
        // 0.
        static const QRegularExpression pattern(QStringLiteral("^Heading_20_([1-9]|10)$"));
        const QRegularExpressionMatch match = pattern.match(name);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // A resolved paragraph style: its block format, the text state its runs start from, its
    // heading level and the list style it names.
    struct Paragraph
    {
        QTextBlockFormat block;
        CharState text;
        int outlineLevel = 0;
        QString listStyle;
    };

    // A paragraph style with everything it inherits.
    const Paragraph &paragraph(const QString &name)
    {
        // The returned reference points into the cache and stays valid only until the next call to
        // paragraph() or readStyles(), which may add to or clear the cache.
        const auto cached = m_paraCache.constFind(name);
        if (cached != m_paraCache.cend())
            return cached.value();
        Paragraph paragraph;
        // Percentages in the chain are taken of the base size, not of 12.
        paragraph.text.size = baseSize();
        const QString family = QStringLiteral("paragraph");
        for (const Style *style : chain(family, name)) {
            applyPara(&paragraph.block, style->para);
            applyText(&paragraph.text, style->text);
            if (style->outlineLevel > 0)
                paragraph.outlineLevel = style->outlineLevel;
            if (style->listStyle)
                paragraph.listStyle = *style->listStyle;
        }
        // Only when no style gave a level does the name count. ancestorNames keeps a name even
        // when no such style is defined, so a paragraph naming an undeclared "Heading_20_1" style
        // still becomes a level 1 heading.
        if (paragraph.outlineLevel == 0) {
            for (const QString &ancestor : ancestorNames(family, name)) {
                if (const int level = headingStyleLevel(ancestor)) {
                    paragraph.outlineLevel = level;
                    break;
                }
            }
        }
        // Clearing when full bounds the cache; the paragraph just resolved is inserted after the
        // clear, so the reference returned stays good.
        if (m_paraCache.size() > kMaxStyles)
            m_paraCache.clear();
        return m_paraCache.insert(name, paragraph).value();
    }

    void applyTextStyle(CharState *state, const QString &name) const
    {
        for (const Style *style : chain(QStringLiteral("text"), name))
            applyText(state, style->text);
    }

private:
    // The NUL between family and name keeps pairs apart that would otherwise join alike, such as
    // "ab" with "c" and "a" with "bc".
    static QString key(const QString &family, const QString &name)
    {
        return family + QChar(0) + name;
    }

    // Nearest name first, unlike chain(), and a name is listed before it is looked up, so a name
    // with no style behind it still appears.
    QStringList ancestorNames(const QString &family, const QString &name) const
    {
        QStringList names;
        QString current = name;
        while (!current.isEmpty() && names.size() < kMaxStyleChain && !names.contains(current)) {
            names << current;
            const Style *style = find(family, current);
            if (!style)
                break;
            current = style->parent;
        }
        return names;
    }

    // Reads one style or default style and its property children; properties of a kind not handled
    // are skipped.
    void readStyle(QXmlStreamReader &xml, bool isDefault)
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString family = attributes.value(kStyleNs, QLatin1String("family")).toString();
        const QString name = attributes.value(kStyleNs, QLatin1String("name")).toString();
        Style style;
        style.parent = attributes.value(kStyleNs, QLatin1String("parent-style-name")).toString();
        if (attributes.hasAttribute(kStyleNs, QLatin1String("list-style-name")))
            style.listStyle =
                attributes.value(kStyleNs, QLatin1String("list-style-name")).toString();
        // A value that is not a number reads as 0 and sets no level.
        const int level =
            attributes.value(kStyleNs, QLatin1String("default-outline-level")).toInt();
        if (level > 0)
            style.outlineLevel = qMin(level, 10);

        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes props = xml.attributes();
            const QStringView kind = xml.name();
            if (kind == u"text-properties") {
                style.text = readTextProps(props, m_fontFaces);
            } else if (kind == u"paragraph-properties") {
                style.para = readParaProps(props);
            } else if (kind == u"table-cell-properties") {
                style.cellBackground =
                    colour(props.value(kFoNs, QLatin1String("background-color")));
            } else if (kind == u"table-column-properties") {
                // Lengths of column widths are in points and capped at 10000; a missing or broken
                // width stays unset.
                style.columnWidth = bounded(
                    lengthInPoints(props.value(kStyleNs, QLatin1String("column-width"))), 0, 10000);
                // "3*" gives 3; a value without the trailing star is ignored.
                QStringView relative = props.value(kStyleNs, QLatin1String("rel-column-width"));
                if (relative.endsWith(u'*')) {
                    bool ok = false;
                    const double value = relative.chopped(1).toDouble(&ok);
                    if (ok && value > 0 && std::isfinite(value))
                        style.relativeColumnWidth = value;
                }
            } else if (kind == u"table-properties") {
                style.tableFullWidth = props.value(kTableNs, QLatin1String("align")) == u"margins";
            }
            xml.skipCurrentElement();
        }

        // Counted even when the style has no name and is not stored, so the limit also bounds
        // unnamed elements.
        ++m_count;
        if (isDefault)
            m_defaults.insert(family, style);
        else if (!name.isEmpty())
            m_styles.insert(key(family, name), style);
    }

    // Each level element fills its slot by text:level; levels outside 1 to 10 and elements of
    // other kinds leave the slot undefined.
    void readListStyle(QXmlStreamReader &xml)
    {
        const QString name = xml.attributes().value(kStyleNs, QLatin1String("name")).toString();
        ListStyle list;
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // A missing or non-numeric level reads as 0 and is dropped below.
            const int level = attributes.value(kTextNs, QLatin1String("level")).toInt();
            const QStringView kind = xml.name();
            // Skipped before the level is checked, so the reader moves past every child whether it
            // is used or not.
            xml.skipCurrentElement();
            if (level < 1 || level > kMaxListLevel)
                continue;
            ListLevel &entry = list[size_t(level - 1)];
            if (kind == u"list-level-style-number") {
                entry.defined = true;
                entry.numbered = true;
                entry.prefix = affix(attributes.value(kStyleNs, QLatin1String("num-prefix")));
                entry.suffix = affix(attributes.value(kStyleNs, QLatin1String("num-suffix")));
                const QStringView format = attributes.value(kStyleNs, QLatin1String("num-format"));
                // An empty number format gives a numbered level with no label. "1" and any format
                // not listed give decimal numbers.
                if (format.isEmpty())
                    entry.noLabel = true;
                else if (format == u"a")
                    entry.style = QTextListFormat::ListLowerAlpha;
                else if (format == u"A")
                    entry.style = QTextListFormat::ListUpperAlpha;
                else if (format == u"i")
                    entry.style = QTextListFormat::ListLowerRoman;
                else if (format == u"I")
                    entry.style = QTextListFormat::ListUpperRoman;
                else
                    entry.style = QTextListFormat::ListDecimal;
            } else if (kind == u"list-level-style-bullet" || kind == u"list-level-style-image") {
                entry.defined = true;
                const QStringView bullet = attributes.value(kTextNs, QLatin1String("bullet-char"));
                // Hollow circles and the letter "o" give circles, the listed square signs give
                // squares, and any other character, as well as picture bullets, gives a disc.
                if (bullet == u"\u25E6" || bullet == u"\u25CB" || bullet == u"o")
                    entry.style = QTextListFormat::ListCircle;
                else if (bullet == u"\u25AA" || bullet == u"\u25A0" || bullet == u"\u25A1"
                         || bullet == u"\u25AB")
                    entry.style = QTextListFormat::ListSquare;
                else
                    entry.style = QTextListFormat::ListDisc;
            }
        }
        // List styles count toward the same limit as styles.
        ++m_count;
        if (!name.isEmpty())
            m_lists.insert(name, list);
    }

    // Keyed by key(family, name).
    QHash<QString, Style> m_styles; // by family and name
    // Only the paragraph default is used, for the base size.
    QHash<QString, Style> m_defaults; // by family
    QHash<QString, ListStyle> m_lists;
    QHash<QString, QString> m_fontFaces; // face name -> family
    // Resolved paragraph styles by name; see paragraph().
    QHash<QString, Paragraph> m_paraCache;
    // Styles and list styles read so far, stored or not.
    int m_count = 0;
};

// ---- pictures ----

// The picture as an image the document carries in its name, so it is shown, saved and
// restored without the package; empty when the bytes are no picture or too large.
QString embeddedImage(const QByteArray &bytes, QSize *size)
{
    // size is set only when a name is returned.
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return QString();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    // The header's declared size is checked before decoding so a small file that claims an
    // enormous image is refused without being decoded.
    const QSize declared = reader.size();
    if (format.isEmpty()
        || (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxPixels))
        return QString();
    // The decoded size is checked again, since a file need not declare a size or declare it truly.
    const QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxPixels)
        return QString();
    *size = image.size();

    QByteArray mime;
    QByteArray payload = bytes;
    // PNG, GIF, BMP and JPEG keep their own bytes; any other readable format is written again as
    // PNG, and the result must still fit the byte limit.
    if (format == "png" || format == "gif" || format == "bmp") {
        mime = "image/" + format;
    } else if (format == "jpeg" || format == "jpg") {
        mime = "image/jpeg";
    } else {
        // Formats a viewer may not know travel as PNG.
        payload.clear();
        QBuffer png(&payload);
        png.open(QIODevice::WriteOnly);
        if (!image.save(&png, "PNG") || payload.size() > kMaxPictureBytes)
            return QString();
        mime = "image/png";
    }
    // A data URL, so the image's name carries its own bytes.
    return QStringLiteral("data:%1;base64,%2")
        .arg(QLatin1String(mime), QLatin1String(payload.toBase64()));
}

// ---- the body ----

enum class Kind {
    // An element with no effect of its own at its end: spans, inline pieces and elements not
    // handled. Its entry only carries the text look for its children.
    Transparent,
    Paragraph,
    NestedParagraph,
    List,
    ListItem,
    Table,
    TableRow,
    TableCell,
    FlatCell,
    HeaderRows,
    Frame,
    Image,
    Note,
    NoteBody,
};

// One entry per open element, popped at its end tag; the text state is what characters inside it
// use.
struct Open
{
    Kind kind = Kind::Transparent;
    CharState text; // what text inside this element looks like
};

// One open text:list. level counts from 1 within the current container; list is filled once the
// first labelled item is written, or taken over from an earlier list that is continued.
struct ListContext
{
    QString styleName;
    int level = 1;
    QPointer<QTextList> list;
    // Set by a text:list-item and cleared by the first paragraph in it, which alone gets a label;
    // later paragraphs of the item are indented as plain paragraphs.
    bool labelPending = false;
    // The list's xml:id, under which its list is stored so that a later list with
    // text:continue-list can go on with its numbering.
    QString id;
};

// One open table. The QTextTable is made at the first row, after the column declarations, so its
// column count is known.
struct TableContext
{
    // Flat tables write their cell paragraphs one after another in the running text.
    bool flat = false; // shown as plain paragraphs
    bool fullWidth = false;
    QPointer<QTextTable> table;
    QTextTableFormat format;
    QList<double> absoluteWidths; // points, per declared column
    QList<double> relativeWidths;
    // -1 until the first row; afterwards the row cells go into.
    int row = -1;
    int column = 0;
    int headerRows = 0;
    bool inHeader = false;
    // Merges, applied when the table ends, when all cells exist.
    struct Span
    {
        int row, column, rows, columns;
    };
    QList<Span> spans;
    struct Background
    {
        int row, column;
        QColor colour;
    };
    QList<Background> backgrounds;
};

// A run of text with its format, kept for later: pending white space and the text of notes.
struct NoteRun
{
    QString text;
    QTextCharFormat format;
};

// A note paragraph's block format, the format its block starts with, and its runs.
struct NoteParagraph
{
    QTextBlockFormat block;
    QTextCharFormat charFormat;
    QList<NoteRun> runs;
};

// A note gathered while reading, written after the text by appendNotes.
struct Note
{
    QString citation;
    QTextCharFormat citationFormat;
    // Only the first citation of a note is written; a note body met before any citation numbers it
    // itself.
    bool cited = false;
    QList<NoteParagraph> paragraphs;
};

// What an inline run is waiting for, saved while a note's body is read inside a paragraph.
struct InlineState
{
    // Copies of the reader's inline fields, taken when a note body starts and put back when it
    // ends, so the paragraph the note sits in goes on as before.
    int paragraphDepth = 0;
    bool inlineOpen = false;
    bool lastWasSpace = true;
    QList<NoteRun> pending;
    // The note body gets a list base of its own, so a list around the note does not reach into the
    // note text.
    size_t listBase = 0;
};

// Reads content.xml into the document through a cursor. Except when reading stops, every start
// element either pushes one Open entry or consumes its own end tag, so endElement pops in step
// with the XML.
class BodyReader
{
public:
    BodyReader(Styles *styles, const QHash<QString, QByteArray> &pictures, QTextDocument *document)
        : m_styles(styles), m_pictures(pictures), m_cursor(document)
    { }

    // Reads to the end, to an XML error, or until a limit stops it; the Summary says whether all
    // was read and how many pictures and notes were written.
    Summary read(const QByteArray &content)
    {
        // One reader over the whole part, shared with the element handlers through m_xml while
        // read() runs.
        QXmlStreamReader xml(repairedUtf8Xml(content));
        m_xml = &xml;
        m_base.size = m_styles->baseSize();
        // Text outside office:body, such as that of styles or settings, is never written.
        while (!m_stop && !xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (xml.hasError())
                break;
            if (token == QXmlStreamReader::StartElement)
                startElement();
            else if (token == QXmlStreamReader::EndElement)
                endElement();
            else if (token == QXmlStreamReader::Characters && m_inBody)
                characters(xml.text());
        }
        // m_stop is cleared so that appendNotes can still write the notes gathered, even after a
        // limit was passed; emitText writes nothing while it is set.
        m_summary.complete = !m_stop && !xml.hasError();
        m_stop = false;
        appendNotes();
        m_xml = nullptr;
        return m_summary;
    }

private:
    // ---- elements ----

    void startElement()
    {
        QXmlStreamReader &xml = *m_xml;
        // Too deep a nesting stops the whole read rather than skipping, since the document may
        // already be partly written.
        if (m_open.size() >= size_t(kMaxDepth)) {
            stop();
            return;
        }
        const Ns ns = nsOf(xml.namespaceUri());
        const QStringView name = xml.name();

        // Before office:body only declarations and styles are read; each reader called here
        // consumes its element to its end tag.
        if (!m_inBody) {
            if (ns == Ns::Office && name == u"font-face-decls") {
                m_styles->readFontFaces(xml);
            } else if (ns == Ns::Office && (name == u"styles" || name == u"automatic-styles")) {
                m_styles->readStyles(xml);
                // Automatic styles can bring a default paragraph style, and with it a new base
                // size.
                m_base.size = m_styles->baseSize();
            } else if (ns == Ns::Office && name == u"body") {
                m_inBody = true;
                push(Kind::Transparent);
            } else if (ns == Ns::Office && (name == u"document-content" || name == u"document")) {
                push(Kind::Transparent);
            } else {
                // Scripts, settings, page layouts, metadata: nothing of the text.
                xml.skipCurrentElement();
            }
            return;
        }

        // A picture's bytes written into the file; anywhere else they are skipped.
        if (ns == Ns::Office && name == u"binary-data" && !m_open.empty()
            && m_open.back().kind == Kind::Image) {
            // binaryImage consumes the element, so nothing is pushed for it.
            binaryImage();
            return;
        }
        if (isSkipped(ns, name)) {
            xml.skipCurrentElement();
            return;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        switch (ns) {
        case Ns::Text:
            if (name == u"p" || name == u"h")
                startParagraph(attributes, name == u"h");
            else if (name == u"span" || name == u"a")
                startSpan(attributes);
            else if (name == u"s")
                spaces(attributes);
            else if (name == u"tab")
                tab();
            else if (name == u"line-break")
                lineBreak();
            else if (name == u"list")
                startList(attributes);
            else if (name == u"list-item" || name == u"list-header")
                startListItem(name == u"list-item");
            else if (name == u"note")
                startNote();
            else if (name == u"note-citation")
                citation();
            else if (name == u"note-body")
                startNoteBody();
            else
                push(Kind::Transparent);
            return;
        case Ns::Table:
            if (name == u"table")
                startTable(attributes);
            else if (name == u"table-column")
                tableColumn(attributes);
            else if (name == u"table-header-rows")
                startHeaderRows();
            else if (name == u"table-row")
                startRow();
            else if (name == u"table-cell")
                startCell(attributes);
            else if (name == u"covered-table-cell")
                coveredCell(attributes);
            else
                push(Kind::Transparent);
            return;
        case Ns::Draw:
            if (name == u"frame")
                startFrame(attributes);
            else if (name == u"image")
                startImage(attributes);
            else
                push(Kind::Transparent);
            return;
        default:
            push(Kind::Transparent);
            return;
        }
    }

    // Elements whose text is not part of what the document shows: comments, deleted text
    // kept for change tracking, declarations, index templates, captions of pictures.
    static bool isSkipped(Ns ns, QStringView name)
    {
        // office:binary-data is listed too, so it is skipped anywhere but directly inside an
        // image, which is checked first.
        switch (ns) {
        case Ns::Office:
            return name == u"annotation" || name == u"forms" || name == u"binary-data"
                || name == u"event-listeners";
        case Ns::Text:
            return name == u"tracked-changes" || name.endsWith(u"-decls")
                || name.endsWith(u"-source");
        case Ns::Svg:
            return name == u"title" || name == u"desc";
        case Ns::Draw:
            return name == u"object" || name == u"object-ole" || name == u"contour-polygon"
                || name == u"contour-path" || name == u"image-map";
        // Style elements in the body are skipped as a whole.
        case Ns::Style:
            return true;
        default:
            return false;
        }
    }

    void endElement()
    {
        // An end tag with nothing open to match it is ignored.
        if (m_open.empty())
            return;
        // Copied, since popping destroys the entry the reference would point to.
        const Open open = m_open.back();
        m_open.pop_back();
        switch (open.kind) {
        case Kind::Paragraph:
            endParagraph();
            break;
        case Kind::List:
            if (!m_lists.empty())
                m_lists.pop_back();
            // Text after a list, until the next paragraph, starts a new block rather than joining
            // the list's last block.
            m_inlineOpen = false;
            break;
        case Kind::ListItem:
            m_inlineOpen = false;
            break;
        case Kind::Table:
            endTable();
            break;
        case Kind::TableCell:
            endCell();
            break;
        case Kind::FlatCell:
            m_inlineOpen = false;
            break;
        case Kind::HeaderRows:
            if (!m_tables.empty())
                m_tables.back().inHeader = false;
            break;
        case Kind::Frame:
            if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case Kind::Note:
            endNote();
            break;
        case Kind::NoteBody:
            endNoteBody();
            break;
        default:
            break;
        }
    }

    // A new entry inherits the look of the element it sits in.
    void push(Kind kind) { m_open.push_back({kind, currentText()}); }

    void push(Kind kind, const CharState &text) { m_open.push_back({kind, text}); }

    // Text with no element open uses the base look.
    const CharState &currentText() const { return m_open.empty() ? m_base : m_open.back().text; }

    void stop() { m_stop = true; }

    // ---- paragraphs ----

    void startParagraph(const QXmlStreamAttributes &attributes, bool heading)
    {
        // An empty or unknown style name resolves to a paragraph with only the base size and no
        // formats.
        const QString styleName = attributes.value(kTextNs, QLatin1String("style-name")).toString();
        const Styles::Paragraph &style = m_styles->paragraph(styleName);
        CharState text = style.text;

        // Nested paragraphs, such as those of a text box or caption, go into the block already
        // open: each starts a new line, unless the block holds nothing yet.
        if (m_paragraphDepth > 0) {
            // A paragraph inside a paragraph (a text box, a caption): one more line of it.
            ++m_paragraphDepth;
            // White space waiting from the outer text is dropped, since it would end the line.
            if (m_blockHasContent) {
                m_pending.clear();
                emitText(QString(QChar::LineSeparator), text.format);
                m_lastWasSpace = true;
            }
            push(Kind::NestedParagraph, text);
            return;
        }

        int level = style.outlineLevel;
        if (heading) {
            bool ok = false;
            const int outline =
                attributes.value(kTextNs, QLatin1String("outline-level")).toInt(&ok);
            // A text:h uses its own outline level when it gives a positive one, else the style's,
            // else 1. Any level is then capped at 6, so a heading at level 8 becomes a level 6
            // heading.
            level = ok && outline > 0 ? outline : qMax(level, 1);
        }
        level = qMin(level, 6);
        QTextBlockFormat block = style.block;
        if (level > 0) {
            block.setHeadingLevel(level);
            // Without a style of its own a heading looks as headings do in rich text.
            if (!text.format.hasProperty(QTextFormat::FontWeight))
                text.format.setFontWeight(QFont::Bold);
            // The size adjustment is 4 minus the level: 3 for level 1, 0 for level 4, -2 for level
            // 6. It applies only when no style sets a size in points.
            if (!text.format.hasProperty(QTextFormat::FontPointSize))
                text.format.setProperty(QTextFormat::FontSizeAdjustment, 4 - level);
        }

        ListContext *list = currentList();
        bool listItem = false;
        ListLevel levelStyle;
        if (list) {
            // Only the item's first paragraph decides the list style and gets a label. A list with
            // no style of its own takes the style named by that paragraph's paragraph style.
            if (list->labelPending) {
                list->labelPending = false;
                if (list->styleName.isEmpty())
                    list->styleName = style.listStyle;
                levelStyle = listLevel(list->styleName, list->level);
                // Paragraphs of a list inside a note are indented but not labelled, since note
                // text is kept as runs and not as blocks in lists.
                listItem = !levelStyle.noLabel && !m_noteDepth;
            }
            // The list places its paragraphs; a margin of their own would indent them twice.
            block.setLeftMargin(0);
            // A paragraph in a list without a label keeps the list's depth through the block
            // indent.
            if (!listItem)
                block.setIndent(list->level);
        }

        startBlock(block, text.format);
        // A block past the limit stops reading; nothing is pushed, and the loop in read() ends.
        if (m_stop)
            return;
        if (listItem)
            addToList(list, levelStyle);
        ++m_paragraphDepth;
        push(Kind::Paragraph, text);
    }

    void endParagraph()
    {
        // Never goes below zero, even if end tags do not match.
        if (m_paragraphDepth > 0)
            --m_paragraphDepth;
        // White space left at the end of a paragraph is dropped, never written.
        m_pending.clear();
        m_inlineOpen = false;
    }

    void startSpan(const QXmlStreamAttributes &attributes)
    {
        CharState text = currentText();
        const QString styleName = attributes.value(kTextNs, QLatin1String("style-name")).toString();
        if (!styleName.isEmpty())
            m_styles->applyTextStyle(&text, styleName);
        push(Kind::Transparent, text);
    }

    // A new block for a paragraph: the empty one a container starts with, else a new one.
    void startBlock(const QTextBlockFormat &block, const QTextCharFormat &charFormat)
    {
        // Every new block starts without pending space and with leading white space suppressed.
        m_pending.clear();
        m_lastWasSpace = true;
        m_blockHasContent = false;
        // Blocks of notes count toward the limit too.
        if (++m_blocks > kMaxBlocks) {
            stop();
            return;
        }
        // In a note body the block becomes a new note paragraph instead of a block of the
        // document.
        if (m_noteDepth > 0) {
            if (Note *note = currentNote())
                note->paragraphs.append(NoteParagraph {block, charFormat, {}});
            return;
        }
        // A container's first block already exists, the document's first, a table cell's or the
        // one after a table, so it is formatted rather than a new one inserted.
        if (m_freshBlock) {
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(charFormat);
            m_freshBlock = false;
        } else {
            m_cursor.insertBlock(block, charFormat);
        }
    }

    // Text outside any paragraph (a frame anchored to the page, a broken file) gets one.
    bool ensureInline()
    {
        // Returns false once reading has stopped, so callers write nothing more.
        if (m_paragraphDepth > 0 || m_inlineOpen)
            return !m_stop;
        QTextBlockFormat block;
        // Loose text inside a list keeps the list's depth as an indent but takes no label.
        if (ListContext *list = currentList())
            block.setIndent(list->level);
        startBlock(block, m_base.format);
        m_inlineOpen = true;
        return !m_stop;
    }

    // ---- inline content ----

    void characters(QStringView text)
    {
        const auto isSpace = [](QChar ch) {
            return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
        };
        // White space between block elements, such as indentation in the file, makes no block of
        // its own.
        if (m_paragraphDepth == 0 && !m_inlineOpen) {
            if (std::all_of(text.begin(), text.end(), isSpace))
                return;
        }
        if (!ensureInline())
            return;
        const QTextCharFormat &format = currentText().format;
        qsizetype at = 0;
        while (at < text.size() && !m_stop) {
            if (isSpace(text.at(at))) {
                // A run of white space in the file is one space, and none at the start.
                while (at < text.size() && isSpace(text.at(at)))
                    ++at;
                // A space is only held, and written when a word follows, so "  a \n b  " in a new
                // paragraph gives "a b" with nothing before or after.
                if (!m_lastWasSpace) {
                    m_pending.append(NoteRun {QStringLiteral(" "), format});
                    m_lastWasSpace = true;
                }
                continue;
            }
            const qsizetype start = at;
            while (at < text.size() && !isSpace(text.at(at)))
                ++at;
            // Spaces, tabs and line ends waiting before a word are written now, each in the format
            // it had.
            flushPending();
            emitText(text.mid(start, at - start).toString(), format);
            m_lastWasSpace = false;
        }
    }

    void spaces(const QXmlStreamAttributes &attributes)
    {
        push(Kind::Transparent);
        if (!ensureInline())
            return;
        const int count = boundedCount(attributes.value(kTextNs, QLatin1String("c")), kMaxSpaces);
        // text:s c="3" holds three spaces in a row, and sets m_lastWasSpace so white space right
        // after it in the file adds none.
        m_pending.append(NoteRun {QString(count, QLatin1Char(' ')), currentText().format});
        m_lastWasSpace = true;
    }

    void tab()
    {
        push(Kind::Transparent);
        if (!ensureInline())
            return;
        m_pending.append(NoteRun {QStringLiteral("\t"), currentText().format});
        m_lastWasSpace = true;
    }

    void lineBreak()
    {
        push(Kind::Transparent);
        if (!ensureInline())
            return;
        // Spaces and tabs before a break show nothing; Qt's own writer puts a tab before
        // every break, which would pile up each time a file goes back and forth.
        m_pending.clear();
        emitText(QString(QChar::LineSeparator), currentText().format);
        m_lastWasSpace = true;
    }

    void flushPending()
    {
        // The pending list is emptied before the runs are written, so nothing written during the
        // flush sees the old runs still waiting.
        const QList<NoteRun> pending = std::exchange(m_pending, {});
        for (const NoteRun &run : pending)
            emitText(run.text, run.format);
    }

    void emitText(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty() || m_stop)
            return;
        // The count goes up before the check, so the run that passes the limit is itself not
        // written.
        m_chars += text.size();
        if (m_chars > kMaxChars) {
            stop();
            return;
        }
        m_blockHasContent = true;
        // In a note body the run goes to the note's last paragraph; one is made if the note body
        // had text before any paragraph.
        if (m_noteDepth > 0) {
            if (Note *note = currentNote()) {
                if (note->paragraphs.isEmpty())
                    note->paragraphs.append(NoteParagraph());
                note->paragraphs.last().runs.append(NoteRun {text, format});
            }
            return;
        }
        m_cursor.insertText(text, format);
    }

    // ---- lists ----

    ListContext *currentList() { return m_lists.size() > m_listBase ? &m_lists.back() : nullptr; }

    void startList(const QXmlStreamAttributes &attributes)
    {
        ListContext context;
        const ListContext *outer = currentList();
        // A nested list is one level deeper than the list around it in the same container; the
        // first list of a container is at level 1.
        context.level = outer ? qMin(outer->level + 1, kMaxListLevel) : 1;
        context.styleName = attributes.value(kTextNs, QLatin1String("style-name")).toString();
        // A nested list without a style name uses its outer list's style.
        if (context.styleName.isEmpty() && outer)
            context.styleName = outer->styleName;
        context.id = attributes.value(kXmlNs, QLatin1String("id")).toString();

        // Numbering that goes on from an earlier list: the same list in the document.
        const QString continues =
            attributes.value(kTextNs, QLatin1String("continue-list")).toString();
        // text:continue-list names the xml:id of an earlier list; an unknown id gives a null
        // pointer, and the first labelled item then starts a new list. continue-numbering goes on
        // only with the last top-level list.
        if (!continues.isEmpty())
            context.list = m_listsById.value(continues);
        else if (context.level == 1
                 && attributes.value(kTextNs, QLatin1String("continue-numbering")) == u"true")
            context.list = m_lastTopList;

        // The list's context is pushed even though the list itself is made only by its first
        // labelled item.
        m_lists.push_back(context);
        m_inlineOpen = false;
        push(Kind::List);
    }

    void startListItem(bool labelled)
    {
        // A text:list-header sets no pending label, so its paragraphs are indented but not
        // numbered.
        if (ListContext *list = currentList())
            list->labelPending = labelled;
        m_inlineOpen = false;
        push(Kind::ListItem);
    }

    ListLevel listLevel(const QString &styleName, int level) const
    {
        ListLevel entry;
        // A list style that is not found, or a level it leaves undefined, falls back to disc,
        // circle and square by depth: level 4 gets a disc again.
        if (const ListStyle *style = m_styles->listStyle(styleName))
            entry = (*style)[size_t(level - 1)];
        if (!entry.defined) {
            // Bullets as rich text draws them at each depth.
            static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc,
                                                             QTextListFormat::ListCircle,
                                                             QTextListFormat::ListSquare};
            entry.defined = true;
            // (level - 1) % 3 gives 0, 1, 2, 0, ... for levels 1, 2, 3, 4, ...
            entry.style = bullets[(level - 1) % 3];
        }
        return entry;
    }

    void addToList(ListContext *context, const ListLevel &level)
    {
        // The QPointer is null once its list is gone, so a list that was removed starts afresh.
        if (context->list) {
            context->list->add(m_cursor.block());
        } else {
            QTextListFormat format;
            format.setStyle(level.style);
            format.setIndent(context->level);
            if (level.numbered) {
                format.setNumberPrefix(level.prefix);
                format.setNumberSuffix(level.suffix);
            }
            // The new list takes the current block, the one startBlock has just written.
            context->list = m_cursor.createList(format);
            if (!context->id.isEmpty() && m_listsById.size() < kMaxBlocks)
                m_listsById.insert(context->id, context->list);
        }
        // Each labelled top-level item updates the list that continue-numbering goes on with.
        if (context->level == 1)
            m_lastTopList = context->list;
    }

    // ---- tables ----

    void startTable(const QXmlStreamAttributes &attributes)
    {
        TableContext context;
        int depth = 0;
        // Depth counts only tables that become real tables.
        for (const TableContext &table : m_tables)
            depth += table.flat ? 0 : 1;
        // A table inside a note or a paragraph, too deep a table, or one past the cell limit
        // becomes plain paragraphs.
        context.flat = m_noteDepth > 0 || m_paragraphDepth > 0 || depth >= kMaxTableDepth
            || m_cells >= kMaxTableCells;
        context.format.setBorder(1);
        context.format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        context.format.setBorderCollapse(true);
        context.format.setCellSpacing(0);
        context.format.setCellPadding(4);
        const QString styleName =
            attributes.value(kTableNs, QLatin1String("style-name")).toString();
        // A table across the page keeps its column proportions; any other is as wide as its
        // text, since a width fixed for a printed page is no measure for the editor.
        const Style *style = m_styles->find(QStringLiteral("table"), styleName);
        context.fullWidth = style && style->tableFullWidth;
        if (context.fullWidth)
            context.format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Any text after the table element starts its own block, not continuing one from before.
        m_tables.push_back(context);
        m_inlineOpen = false;
        push(Kind::Table);
    }

    void tableColumn(const QXmlStreamAttributes &attributes)
    {
        push(Kind::Transparent);
        // Columns are counted only before the first row makes the table; later column elements
        // change nothing.
        if (m_tables.empty() || m_tables.back().table)
            return;
        TableContext &context = m_tables.back();
        const int repeat = boundedCount(
            attributes.value(kTableNs, QLatin1String("number-columns-repeated")), kMaxColumns);
        const Style *style =
            m_styles->find(QStringLiteral("table-column"),
                           attributes.value(kTableNs, QLatin1String("style-name")).toString());
        // Each column records both widths, zero where the style sets none; endTable uses them only
        // when all of a kind are set.
        for (int i = 0; i < repeat && context.absoluteWidths.size() < kMaxColumns; ++i) {
            context.absoluteWidths << (style && style->columnWidth ? *style->columnWidth : 0);
            context.relativeWidths
                << (style && style->relativeColumnWidth ? *style->relativeColumnWidth : 0);
        }
    }

    void startHeaderRows()
    {
        if (!m_tables.empty())
            m_tables.back().inHeader = true;
        push(Kind::HeaderRows);
    }

    void startRow()
    {
        push(Kind::TableRow);
        m_inlineOpen = false;
        if (m_tables.empty())
            return;
        TableContext &context = m_tables.back();
        if (context.flat)
            return;
        // The first row makes the table with one column per declared column, or one when none were
        // declared; more columns are added as cells need them.
        if (!context.table) {
            const int columns = qMax(1, int(context.absoluteWidths.size()));
            if (m_cells + columns > kMaxTableCells) {
                context.flat = true;
                return;
            }
            // A table goes into an empty block of its own, so the text before it stays in its
            // block.
            if (!m_freshBlock)
                m_cursor.insertBlock(QTextBlockFormat(), m_base.format);
            context.table = m_cursor.insertTable(1, columns, context.format);
            m_freshBlock = false;
            m_cells += columns;
            context.row = 0;
        } else if (context.row + 1 < context.table->rows()) {
            ++context.row;
        } else if (context.table->rows() < kMaxRows
                   && m_cells + context.table->columns() <= kMaxTableCells) {
            context.table->appendRows(1);
            m_cells += context.table->columns();
            ++context.row;
        }
        // Past the limits, further rows add to the last one.
        context.column = 0;
        // Rows inside table:table-header-rows make the table's header, counted up to the last such
        // row.
        if (context.inHeader && context.headerRows <= context.row)
            context.headerRows = context.row + 1;
    }

    void startCell(const QXmlStreamAttributes &attributes)
    {
        m_inlineOpen = false;
        // Cells of a flat table, or of one that has no row yet, write their paragraphs into the
        // running text.
        if (m_tables.empty() || m_tables.back().flat || !m_tables.back().table) {
            push(Kind::FlatCell);
            return;
        }
        push(Kind::TableCell);
        TableContext &context = m_tables.back();
        QTextTable *table = context.table;
        // A row with more cells than the table has columns adds a column while the limits allow;
        // past them, further cells join the last column.
        if (context.column >= table->columns() && table->columns() < kMaxColumns
            && m_cells + table->rows() <= kMaxTableCells) {
            table->appendColumns(1);
            m_cells += table->rows();
        }
        // Capped at the last column, so a cell past the limits shares that cell.
        const int column = qMin(context.column, table->columns() - 1);
        const int columns = boundedCount(
            attributes.value(kTableNs, QLatin1String("number-columns-spanned")), kMaxColumns);
        const int rows = boundedCount(
            attributes.value(kTableNs, QLatin1String("number-rows-spanned")), kMaxRows);
        // Spans are kept and applied at the end, since the cells they cover do not exist yet.
        if ((columns > 1 || rows > 1) && context.spans.size() < kMaxTableCells)
            context.spans.append({context.row, column, rows, columns});
        // A cell repeated several times moves the next cell past all the repeats.
        context.column += boundedCount(
            attributes.value(kTableNs, QLatin1String("number-columns-repeated")), kMaxColumns);

        const QTextTableCell cell = table->cellAt(context.row, column);
        const Style *style =
            m_styles->find(QStringLiteral("table-cell"),
                           attributes.value(kTableNs, QLatin1String("style-name")).toString());
        // Set when the table is done: the cell's format is its first block's, which the
        // first paragraph sets.
        if (style && style->cellBackground && context.backgrounds.size() < kMaxTableCells)
            context.backgrounds.append({context.row, column, *style->cellBackground});
        // A cell met again (past the limits) takes more paragraphs after its own.
        const bool empty = cell.firstPosition() == cell.lastPosition();
        // The cursor goes to the end of the cell, after whatever it already holds.
        m_cursor = cell.lastCursorPosition();
        m_freshBlock = empty;
        // Lists open outside the cell do not reach into it: a list inside the cell starts at level
        // 1, and a paragraph without one is not a list item.
        m_savedListBases.push_back(m_listBase);
        m_listBase = m_lists.size();
    }

    void coveredCell(const QXmlStreamAttributes &attributes)
    {
        if (!m_tables.empty())
            m_tables.back().column += boundedCount(
                attributes.value(kTableNs, QLatin1String("number-columns-repeated")), kMaxColumns);
        // Covered cells are empty in a sound file; what a broken one puts there is not shown.
        m_xml->skipCurrentElement();
    }

    void endCell()
    {
        m_inlineOpen = false;
        // Only a real table cell saved a list base; a flat cell has nothing to restore.
        if (m_savedListBases.empty())
            return;
        m_listBase = m_savedListBases.back();
        m_savedListBases.pop_back();
        // The next container starts by inserting a block, since the cursor is still in the cell.
        m_freshBlock = false;
    }

    void endTable()
    {
        m_inlineOpen = false;
        if (m_tables.empty())
            return;
        TableContext context = m_tables.back();
        m_tables.pop_back();
        QTextTable *table = context.table;
        if (context.flat || !table)
            return;
        // Spans are clipped to the table: a span of 5 rows starting at row 8 of a 10-row table
        // merges 2 rows, and a clip to a single cell merges nothing.
        for (const TableContext::Span &span : std::as_const(context.spans)) {
            const int rows = qMin(span.rows, table->rows() - span.row);
            const int columns = qMin(span.columns, table->columns() - span.column);
            if (rows >= 1 && columns >= 1 && (rows > 1 || columns > 1))
                table->mergeCells(span.row, span.column, rows, columns);
        }
        for (const TableContext::Background &background : std::as_const(context.backgrounds)) {
            QTextTableCell cell = table->cellAt(background.row, background.column);
            QTextCharFormat format = cell.format();
            format.setBackground(background.colour);
            cell.setFormat(format);
        }
        QTextTableFormat format = table->format();
        format.setHeaderRowCount(qMin(context.headerRows, table->rows()));
        const QList<double> &relative = context.relativeWidths;
        const QList<double> &absolute = context.absoluteWidths;
        const auto allSet = [](const QList<double> &widths) {
            return std::all_of(widths.begin(), widths.end(), [](double w) { return w > 0; });
        };
        // Relative widths are preferred when every column has one; otherwise absolute widths are
        // used.
        const QList<double> &widths = allSet(relative) ? relative : absolute;
        // Widths become percentages of their total: relative widths of 1 and 3 give 25% and 75%.
        // This applies only to full-width tables whose widths cover every column.
        if (context.fullWidth && widths.size() == table->columns() && allSet(widths)) {
            double total = 0;
            for (double width : widths)
                total += width;
            QList<QTextLength> constraints;
            for (double width : widths)
                constraints << QTextLength(QTextLength::PercentageLength, 100 * width / total);
            format.setColumnWidthConstraints(constraints);
        }
        table->setFormat(format);
        // On in the block the table was put before.
        m_cursor.setPosition(table->lastPosition() + 1);
        // QTextBlock::length() counts the block's separator, so an empty block has length 1 and is
        // reused by the next paragraph.
        m_freshBlock = m_cursor.block().length() <= 1;
    }

    // ---- pictures ----

    void startFrame(const QXmlStreamAttributes &attributes)
    {
        // Width and height in points, bounded at 100000; a missing or broken size stays unset.
        FrameContext frame;
        frame.width =
            bounded(lengthInPoints(attributes.value(kSvgNs, QLatin1String("width"))), 0, 100000);
        frame.height =
            bounded(lengthInPoints(attributes.value(kSvgNs, QLatin1String("height"))), 0, 100000);
        m_frames.push_back(frame);
        push(Kind::Frame);
    }

    void startImage(const QXmlStreamAttributes &attributes)
    {
        const QString href = attributes.value(kXlinkNs, QLatin1String("href")).toString();
        if (!href.isEmpty()) {
            // A name outside the package's pictures is never looked up.
            if (isPictureMember(href)) {
                // Only members gathered into the package can be found; a name that passes the
                // check but was not fetched is ignored.
                const auto it = m_pictures.constFind(href);
                if (it != m_pictures.cend())
                    insertPicture(it.value());
            }
            // Nothing is pushed for a linked image, so its element is consumed here.
            m_xml->skipCurrentElement();
            return;
        }
        // An image without a link may hold its bytes in office:binary-data, which startElement
        // reads only right inside this entry.
        push(Kind::Image);
    }

    // The picture's bytes written inside the file itself, as base64.
    void binaryImage()
    {
        const QString text = m_xml->readElementText();
        // Base64 holds three bytes in four characters; the extra 1024 characters leave room for
        // line breaks.
        if (m_xml->hasError() || text.size() > kMaxPictureBytes / 3 * 4 + 1024)
            return;
        // Line breaks and other stray characters are passed over, as word processors do.
        insertPicture(QByteArray::fromBase64(text.toLatin1()));
    }

    void insertPicture(const QByteArray &bytes)
    {
        // Pictures in note bodies are not shown, since notes are kept as text runs.
        if (m_noteDepth > 0 || m_summary.images >= kMaxPictures)
            return;
        FrameContext *frame = m_frames.empty() ? nullptr : &m_frames.back();
        // Only the first picture that shows counts for a frame; its alternatives are passed over.
        if (frame && frame->shown)
            return; // one picture per frame; the others are stand-ins for the same
        QSize natural;
        const QString name = embeddedImage(bytes, &natural);
        // The frame is marked only once a picture is written, so an unreadable first picture
        // leaves room for the next.
        if (name.isEmpty() || !ensureInline())
            return;
        if (frame)
            frame->shown = true;

        QTextImageFormat format;
        format.setName(name);
        double width = natural.width();
        double height = natural.height();
        // A frame with both sides fixes the shown size: 72 × 36 pt gives 96 × 48 pixels. With only
        // a width, the height keeps the picture's proportions: a 200 × 100 picture in a 72 pt
        // frame is shown 96 × 48.
        if (frame && frame->width && frame->height && *frame->width > 0 && *frame->height > 0) {
            width = *frame->width * kPixelsPerPoint;
            height = *frame->height * kPixelsPerPoint;
        } else if (frame && frame->width && *frame->width > 0) {
            height = height * (*frame->width * kPixelsPerPoint) / width;
            width = *frame->width * kPixelsPerPoint;
        }
        // Only large pictures shrink: 8000 × 2000 gives a scale of 0.5 and shows at 4000 × 1000.
        const double scale = qMin(1.0, kMaxImageSide / qMax(width, height));
        format.setWidth(qMax(1.0, width * scale));
        format.setHeight(qMax(1.0, height * scale));

        flushPending();
        m_chars += name.size() / 64 + 1; // counted lightly: its bytes are capped apart
        m_blockHasContent = true;
        m_cursor.insertImage(format);
        m_lastWasSpace = false;
        ++m_summary.images;
    }

    // ---- notes ----

    Note *currentNote() { return m_notes.isEmpty() ? nullptr : &m_notes.last(); }

    void startNote()
    {
        // m_inNote covers the whole text:note element, m_noteDepth only its body, so a note met
        // anywhere inside another note is not gathered.
        if (m_noteDepth > 0 || m_notes.size() >= kMaxNotes || m_inNote) {
            // A note inside a note, or past the limit: its text stays where it is.
            push(Kind::Transparent);
            return;
        }
        Note note;
        note.citationFormat = currentText().format;
        // The mark looks like the surrounding text, raised.
        note.citationFormat.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        m_notes.append(note);
        m_inNote = true;
        push(Kind::Note);
    }

    void citation()
    {
        // Read before anything else, since nothing is pushed for the citation and its end tag must
        // be consumed here in every case.
        QString text = m_xml->readElementText(QXmlStreamReader::IncludeChildElements)
                           .simplified()
                           .left(kMaxCitation);
        Note *note = currentNote();
        // Only the first citation of a note, outside any note body, is written.
        if (!m_inNote || m_noteDepth > 0 || !note || note->cited)
            return;
        // An empty mark gets the note's number among all notes gathered: the third note is "3".
        if (text.isEmpty())
            text = QString::number(m_notes.size());
        note->citation = text;
        note->cited = true;
        if (!ensureInline())
            return;
        flushPending();
        emitText(text, note->citationFormat);
        m_lastWasSpace = false;
    }

    void startNoteBody()
    {
        if (!m_inNote || m_noteDepth > 0) {
            push(Kind::Transparent);
            return;
        }
        Note *note = currentNote();
        // A note whose body comes first gets its number now, written where the note stands.
        if (note && !note->cited) {
            note->cited = true;
            note->citation = QString::number(m_notes.size());
            if (ensureInline()) {
                flushPending();
                emitText(note->citation, note->citationFormat);
                m_lastWasSpace = false;
            }
        }
        // Saved so the body's paragraphs read as top-level paragraphs of the note, and the
        // paragraph around the note goes on afterwards as if the body were not there.
        m_savedInline = {m_paragraphDepth, m_inlineOpen, m_lastWasSpace, m_pending, m_listBase};
        m_savedBlockHasContent = m_blockHasContent;
        m_paragraphDepth = 0;
        m_inlineOpen = false;
        m_lastWasSpace = true;
        m_pending.clear();
        m_listBase = m_lists.size();
        ++m_noteDepth;
        // The body's text starts from the base look, not the look of the text the note sits in.
        push(Kind::NoteBody, m_base);
    }

    void endNoteBody()
    {
        if (m_noteDepth == 0)
            return;
        // Restores what startNoteBody saved, including any white space that was waiting before the
        // note.
        --m_noteDepth;
        m_paragraphDepth = m_savedInline.paragraphDepth;
        m_inlineOpen = m_savedInline.inlineOpen;
        m_lastWasSpace = m_savedInline.lastWasSpace;
        m_pending = m_savedInline.pending;
        m_listBase = m_savedInline.listBase;
        m_blockHasContent = m_savedBlockHasContent;
    }

    // The next note may be gathered again after this one's end.
    void endNote() { m_inNote = false; }

    // The notes' text after everything else, under a rule, each led by its mark.
    void appendNotes()
    {
        // Nothing is written, and the summary counts no notes, when none were gathered.
        if (m_notes.isEmpty())
            return;
        m_summary.notes = int(m_notes.size());
        m_cursor.movePosition(QTextCursor::End);
        // An empty last block (a whole empty document, the one after a table) takes the rule.
        m_freshBlock = m_cursor.block().length() <= 1 && !m_cursor.currentList();
        // The rule is drawn by the first block after the text, 30% of the page wide.
        QTextBlockFormat rule;
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 30));
        startBlock(rule, m_base.format);
        for (const Note &note : std::as_const(m_notes)) {
            bool first = true;
            // A note with no paragraphs still gets one block, which holds its mark.
            const QList<NoteParagraph> paragraphs =
                note.paragraphs.isEmpty() ? QList<NoteParagraph> {{}} : note.paragraphs;
            for (const NoteParagraph &paragraph : paragraphs) {
                if (m_stop)
                    return;
                startBlock(paragraph.block, paragraph.charFormat);
                if (first) {
                    emitText(note.citation, note.citationFormat);
                    emitText(QStringLiteral(" "), paragraph.charFormat);
                    first = false;
                }
                for (const NoteRun &run : paragraph.runs)
                    emitText(run.text, run.format);
            }
        }
    }

    // One open draw:frame: its size, and whether a picture was written for it.
    struct FrameContext
    {
        std::optional<double> width, height; // points
        bool shown = false;
    };

    Styles *m_styles;
    // A reference: the package's picture table must outlive the reader.
    const QHash<QString, QByteArray> &m_pictures;
    QXmlStreamReader *m_xml = nullptr;
    // Starts at the document's beginning; table cells and the end of tables move it.
    QTextCursor m_cursor;
    Summary m_summary;
    bool m_stop = false;
    bool m_inBody = false;

    CharState m_base; // text with no style of its own
    std::vector<Open> m_open;

    // The block being written: whether it is still the empty one its container began with,
    // whether inline content may go on in it outside a paragraph element, what it holds.
    bool m_freshBlock = true;
    bool m_inlineOpen = false;
    bool m_blockHasContent = false;
    bool m_lastWasSpace = true;
    int m_paragraphDepth = 0;
    QList<NoteRun> m_pending; // white space waiting for something after it

    std::vector<ListContext> m_lists;
    size_t m_listBase = 0; // lists below this index belong to an outer container
    std::vector<size_t> m_savedListBases;
    // Lists by xml:id; the QPointer turns null if a list object goes away.
    QHash<QString, QPointer<QTextList>> m_listsById;
    // The last top-level list an item was added to, continued by continue-numbering.
    QPointer<QTextList> m_lastTopList;

    std::vector<TableContext> m_tables;
    std::vector<FrameContext> m_frames;

    QList<Note> m_notes;
    bool m_inNote = false;
    int m_noteDepth = 0;
    InlineState m_savedInline;
    bool m_savedBlockHasContent = false;

    qsizetype m_chars = 0;
    int m_blocks = 0;
    // Cells made over all tables, measured against kMaxTableCells.
    int m_cells = 0;
};

} // namespace

// Accepts only a plain file name straight under Pictures/, at most 128 characters, starting with a
// letter, digit or underscore: "Pictures/a.png" passes, while "Pictures/sub/a.png",
// "Pictures/../a" and "Pictures/.a" do not.
bool isPictureMember(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Pictures/[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$"));
    return pattern.match(name).hasMatch();
}

// Scans every draw:image in content.xml, not only those in the body, and lists each acceptable
// picture name once, in order of first appearance, up to the picture limit.
QStringList pictureMembers(const QByteArray &contentXml)
{
    QStringList members;
    QXmlStreamReader xml(repairedUtf8Xml(contentXml));
    // The reader stops quietly at an XML error, returning the names found so far.
    while (!xml.atEnd() && members.size() < kMaxPictures) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (nsOf(xml.namespaceUri()) != Ns::Draw || xml.name() != u"image")
            continue;
        const QString href = xml.attributes().value(kXlinkNs, QLatin1String("href")).toString();
        if (isPictureMember(href) && !members.contains(href))
            members << href;
    }
    return members;
}

// Fetches styles.xml with a 64 MiB cap and then each picture content.xml names, through the
// caller's fetch, which is given a member name and the most bytes it may return.
Package gatherPackage(const QByteArray &contentXml, const MemberFetch &fetch)
{
    Package package;
    package.content = contentXml;
    package.styles = fetch(QStringLiteral("styles.xml"), 64 * 1024 * 1024);
    // Bytes of pictures taken so far, toward the total limit.
    qsizetype total = 0;
    for (const QString &member : pictureMembers(contentXml)) {
        // Each picture may use the smaller of the per-picture cap and what is left of the total:
        // with 90 of 100 units used, the next may have at most 10.
        const qsizetype room = qMin(kMaxPictureBytes, kMaxPictureBytesTotal - total);
        if (room <= 0)
            break;
        const QByteArray bytes = fetch(member, room);
        // A picture that is missing or too large is left out, and the following pictures may still
        // fit.
        if (bytes.isEmpty() || bytes.size() > room)
            continue;
        total += bytes.size();
        package.pictures.insert(member, bytes);
    }
    return package;
}

// Replaces the document's content with the package's text and returns what the body reader
// reports.
Summary read(const Package &package, QTextDocument *document)
{
    // The load is not an undo step; the caller's undo setting is put back at the end.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    // The reader writes from the start of an empty document; its first block is the fresh block
    // the body reader starts in.
    document->clear();

    Styles styles;
    if (!package.styles.isEmpty()) {
        QXmlStreamReader xml(repairedUtf8Xml(package.styles));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (nsOf(xml.namespaceUri()) != Ns::Office)
                continue;
            // Automatic styles of styles.xml serve headers and footers, which are not read.
            if (name == u"font-face-decls")
                styles.readFontFaces(xml);
            else if (name == u"styles")
                styles.readStyles(xml);
            else if (name == u"automatic-styles" || name == u"master-styles")
                xml.skipCurrentElement();
        }
    }

    // One edit block around the whole load, so the document takes all its changes as a single
    // edit.
    QTextCursor edit(document);
    edit.beginEditBlock();
    BodyReader reader(&styles, package.pictures, document);
    const Summary summary = reader.read(package.content);
    edit.endEditBlock();
    document->setUndoRedoEnabled(undo);
    return summary;
}

} // namespace OdfReader
