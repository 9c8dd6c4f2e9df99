/*
 * Prints a sermon manuscript in pulpit layout onto a paged device. print bounds the options, sets
 * the margins, prepares the document that savable provides, and rescales its formats with
 * applyPulpitFormats. It then lays that document out in the device's dots, at a page size shrunk
 * by the heading and footer bands. Each page paints the heading with its rule, the page number,
 * and the strip of the one long layout that falls on that page, shifted and clipped into the body
 * rectangle.
 */
#include "sermon/sermonprint.h"

#include "sermon/sermonfiles.h"
#include "style/palette.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace SermonPrint {

namespace {

// Turns the device's dots per inch into dots per point for the width of the heading rule.
constexpr double kPointsPerInch = 72;
// The heading and the page number stay small beside the text, but readable.
constexpr double kMinFurnitureSize = 9;
constexpr double kMaxFurnitureSize = 14;
constexpr double kFurnitureScale = 0.7;
const QColor kFurnitureColor = Palette::colour(THEME_PRINT_FURNITURE);

// A size changed the way the pulpit text size asks, as an explicit point size.
QTextCharFormat scaled(QTextCharFormat format, const QFont &defaultFont, double factor)
{
    const double size = SermonFiles::shownPointSize(format, defaultFont) * factor;
    // A pixel size or a size adjustment would override or shift the point size, so both are
    // cleared and only the explicit point size is left.
    format.clearProperty(QTextFormat::FontPixelSize);
    format.clearProperty(QTextFormat::FontSizeAdjustment);
    format.setFontPointSize(size);
    return format;
}

QString headingText(const Heading &heading)
{
    const QString title = heading.title.simplified();
    const QString passage = heading.passage.simplified();
    // A dash is added only when both parts are present: a title alone gives just the title, and
    // two empty parts give an empty heading, which print treats as no heading.
    if (title.isEmpty() || passage.isEmpty())
        return title + passage;
    return title + QStringLiteral(" \u2014 ") + passage;
}

} // namespace

QString pageNumberText(int page, int pageCount)
{
    return QCoreApplication::translate("SermonPrint", "Page %1 of %2").arg(page).arg(pageCount);
}

void applyPulpitFormats(QTextDocument *copy, const Preferences::Pulpit &options)
{
    const Preferences::Pulpit pulpit = options.bounded();
    const QFont defaultFont = copy->defaultFont();
    // The factor is the target size over the default's shown size. With a 12 pt default and
    // textSize 18 it is 1.5, so a 16 pt heading becomes 24 pt and stays a third larger than the
    // text.
    const double factor =
        pulpit.textSize / SermonFiles::shownPointSize(QTextCharFormat(), defaultFont);

    struct BlockChange
    {
        int position;
        QTextBlockFormat format;
        QTextCharFormat charFormat;
    };
    struct TextChange
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<BlockChange> blocks; // applied after the walk, which a format change would upset
    QList<TextChange> texts;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Line height is given in per cent: a lineSpacing of 1.5 becomes a proportional height of
        // 150.
        format.setLineHeight(pulpit.lineSpacing * 100, QTextBlockFormat::ProportionalHeight);
        // The block's own character format sizes an empty line.
        blocks.append({block.position(), format, scaled(block.charFormat(), defaultFont, factor)});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Image fragments keep their format, so pictures are not resized along with the text.
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            texts.append({fragment.position(), fragment.length(),
                          scaled(fragment.charFormat(), defaultFont, factor)});
        }
    }
    QTextCursor cursor(copy);
    for (const BlockChange &change : std::as_const(blocks)) {
        // Format changes never add or remove characters, so the positions recorded during the walk
        // still point at the same blocks and fragments.
        cursor.setPosition(change.position);
        cursor.setBlockFormat(change.format);
        cursor.setBlockCharFormat(change.charFormat);
    }
    for (const TextChange &change : std::as_const(texts)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    // The default font changes last, because the factor was measured against the old default; text
    // without an explicit size now follows textSize.
    QFont font = defaultFont;
    font.setPointSizeF(pulpit.textSize);
    copy->setDefaultFont(font);
}

int print(const QTextDocument *manuscript, const Heading &heading,
          const Preferences::Pulpit &options, QPagedPaintDevice *device)
{
    const Preferences::Pulpit pulpit = options.bounded();

    // Margins that leave at least half of the page, whatever its size.
    const QSizeF paperMm = device->pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Each margin is at most a quarter of the paper. On A4, 210 by 297 mm, that cap is 52.5 mm
    // whatever margin was chosen.
    const double marginMm = std::min({pulpit.marginMm, paperMm.width() / 4, paperMm.height() / 4});
    device->setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm),
                           QPageLayout::Millimeter);

    // All format changes go to the document savable provides, never through manuscript, which is
    // const here.
    const SermonFiles::SavableDocument savable(manuscript);
    QTextDocument *document = savable.document();
    SermonFiles::prepareForPrint(document, heading.title);
    applyPulpitFormats(document, pulpit);

    // Sizes in points and pixels are measured on the device, so the layout is in its dots.
    const int dpi = device->logicalDpiY();
    const QRectF page(QPointF(0, 0), device->pageLayout().paintRectPixels(dpi).size());

    QFont furniture = document->defaultFont();
    furniture.setPointSizeF(
        std::clamp(pulpit.textSize * kFurnitureScale, kMinFurnitureSize, kMaxFurnitureSize));
    const QFontMetricsF metrics(furniture, device);
    const double gap = metrics.lineSpacing() * 0.8;
    const QString head = pulpit.heading ? headingText(heading) : QString();
    // Each band is one furniture line plus the gap, or nothing when that band is switched off.
    const double headHeight = head.isEmpty() ? 0 : metrics.lineSpacing() + gap;
    const double footHeight = pulpit.pageNumbers ? metrics.lineSpacing() + gap : 0;
    // The body keeps at least half the page height, even when the two bands would take more.
    const QRectF body(page.left(), page.top() + headHeight, page.width(),
                      std::max(page.height() - headHeight - footHeight, page.height() / 2));

    // Laying out on the device resolves point sizes in its dots. Setting a page size breaks the
    // document into pages of the body's height.
    document->documentLayout()->setPaintDevice(device);
    document->setDocumentMargin(0);
    document->setPageSize(body.size());
    const int pageCount = document->pageCount();

    QPainter painter;
    if (!painter.begin(device))
        return 0;
    for (int number = 1; number <= pageCount; ++number) {
        // When a new page cannot be started, the number of pages already painted is returned.
        if (number > 1 && !device->newPage())
            return number - 1;

        painter.setFont(furniture);
        painter.setPen(kFurnitureColor);
        if (!head.isEmpty()) {
            const QRectF line(page.left(), page.top(), page.width(), metrics.lineSpacing());
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(head, Qt::ElideRight, page.width()));
            const double ruleY = page.top() + metrics.lineSpacing() + gap / 3;
            // The rule is half a point wide in dots, but at least one dot: at 600 dpi that is
            // about 4.2 dots.
            painter.setPen(QPen(kFurnitureColor, std::max(1.0, dpi / kPointsPerInch / 2)));
            painter.drawLine(QPointF(page.left(), ruleY), QPointF(page.right(), ruleY));
        }
        if (pulpit.pageNumbers) {
            const QRectF line(page.left(), page.bottom() - metrics.lineSpacing(), page.width(),
                              metrics.lineSpacing());
            painter.setPen(kFurnitureColor);
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                             pageNumberText(number, pageCount));
        }

        painter.save();
        // Page n shows the layout strip that starts at (n−1) × body height. The translation moves
        // that strip up under the body, and the clip hides the lines of the pages around it.
        const QRectF view(0, (number - 1) * body.height(), body.width(), body.height());
        painter.translate(body.left(), body.top() - view.top());
        painter.setClipRect(view);
        // Giving the clip lets the layout skip blocks outside this page, and the print ink
        // replaces the text colour for text that has no colour of its own.
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Palette::colour(THEME_PRINT_INK));
        document->documentLayout()->draw(&painter, context);
        // Restoring undoes the translation and the clip before the next page's heading and number
        // are drawn.
        painter.restore();
    }
    painter.end();
    return pageCount;
}

} // namespace SermonPrint
