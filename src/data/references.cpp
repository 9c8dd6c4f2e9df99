#include "data/references.h"

#include "data/biblemanager.h"

namespace {

const char16_t kTooltip[] =
    u"<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding: "
    u"10px; max-width: 400px;'><b style='color: #569cd6;'>%1</b><br/><br/>%2</div>";

} // namespace

namespace References {

const QRegularExpression &navigationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^((?:[1-3]\\s+)?(?:[A-Za-z]+))\\s+(\\d+):(\\d+)(?:-(\\d+))?$"));
    return pattern;
}

const QRegularExpression &previewPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\s+(\\d+):(\\d+)(?:-(\\d+))?$"));
    return pattern;
}

const QRegularExpression &bracketPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\[((?:[1-3]?\\s?[A-Za-z]+))\\s+(\\d+):(\\d+)(?:-(\\d+))?\\]"));
    return pattern;
}

const QRegularExpression &replyPattern()
{
    // The blank after a book number belongs to the number: an optional blank of its own
    // would let a match start with the space before a book name (" Romans 5:8").
    // A line feed never joins the parts: it becomes a line break later, inside the link.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:[1-3][^\\S\\n]?)?[A-Za-z]+[^\\S\\n]+\\d+:\\d+(?:-\\d+)?\\b"));
    return pattern;
}

const QRegularExpression &dictionaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z][a-z]+\\.?\\s+\\d+:\\d+)"));
    return pattern;
}

QString referenceFromLink(const QString &target)
{
    const QLatin1String scheme(kLinkScheme);
    return target.startsWith(scheme) ? target.mid(scheme.size()) : target;
}

namespace {

QString linkRun(const QString &text, const QRegularExpression &pattern, QStringView linkTemplate,
                const QString &targetPrefix)
{
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString reference = match.captured(0);
        result += QStringView(text).mid(done, match.capturedStart() - done);
        // One multi-arg call: a reference is never read as a placeholder itself.
        result += linkTemplate.toString().arg(targetPrefix + reference, reference);
        done = match.capturedEnd();
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

} // namespace

QString linkReferences(const QString &text, const QRegularExpression &pattern,
                       QStringView linkTemplate, const QString &targetPrefix, Markup markup)
{
    if (markup == Markup::None)
        return linkRun(text, pattern, linkTemplate, targetPrefix);

    // A reference inside an attribute value would otherwise get a link written into the
    // middle of its tag. A "<" without a closing ">" is text.
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype tagStart = text.indexOf(QLatin1Char('<'), pos);
        if (tagStart < 0)
            break;
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), tagStart);
        if (tagEnd < 0)
            break;
        result += linkRun(text.mid(pos, tagStart - pos), pattern, linkTemplate, targetPrefix);
        result += QStringView(text).mid(tagStart, tagEnd + 1 - tagStart);
        pos = tagEnd + 1;
    }
    result += linkRun(text.mid(pos), pattern, linkTemplate, targetPrefix);
    return result;
}

Preview Preview::fromText(const QString &text)
{
    Preview preview;
    preview.html = text;
    if (text == QLatin1String(kReferenceNotFound))
        preview.status = Status::ReferenceNotFound;
    else if (text == QLatin1String(kTranslationNotFound))
        preview.status = Status::TranslationNotFound;
    else
        preview.status = Status::Found;
    return preview;
}

Preview versePreview(const BibleManager &bibles, const QString &translation,
                     const QString &reference)
{
    return Preview::fromText(bibles.getVersePreview(translation, reference));
}

QString tooltipHtml(const QString &reference, const QString &translation, const QString &verses)
{
    const QString header =
        translation.isEmpty() ? reference : QStringLiteral("%1 (%2)").arg(reference, translation);
    return QString::fromUtf16(kTooltip).arg(header, verses);
}

} // namespace References
