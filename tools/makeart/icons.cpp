// Sidebar glyphs, drawn on a 100 x 100 grid and scaled to the requested size.
// Shapes are bold and flat so they still read at 24-32 pixels on a dark tab.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>

namespace art {

namespace {

// The gradient runs from y 0 to 100 in grid units, which is the whole canvas. Every glyph is
// therefore shaded from icon top to icon bottom, wherever its shape sits, and the painter's scale
// maps it to pixels.
QBrush glyphBrush(const IconStyle &s)
{
    QLinearGradient g(0, 0, 0, 100);
    g.setColorAt(0, s.top);
    g.setColorAt(1, s.bottom);
    return g;
}

// Turns a line path into the filled outline of a pen of the given width, with round joins.
// simplified() merges the overlapping pieces into one region, so later united() and fill calls do
// not leave holes where segments cross.
QPainterPath strokeOf(const QPainterPath &path, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPathStroker st;
    st.setWidth(width);
    st.setCapStyle(cap);
    st.setJoinStyle(Qt::RoundJoin);
    return st.createStroke(path).simplified();
}

// Cut-outs let the dark tab show through, which keeps details visible when small.
void knockOut(QPainter &p, const QPainterPath &path)
{
    // DestinationOut with an opaque colour clears the destination's alpha wherever the path covers
    // it. save/restore puts the normal composition mode back, so fills made after a knock-out
    // paint over it again; this is how the accents sit inside transparent gaps.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(path, Qt::black);
    p.restore();
}

QPainterPath mirrored(const QPainterPath &path)
{
    // Maps x to 100 - x, reflecting across the vertical centre line x = 50; for example (11, 18)
    // becomes (89, 18).
    return QTransform(-1, 0, 0, 1, 100, 0).map(path);
}

void paintBible(QPainter &p, const IconStyle &s)
{
    // Left page, whose right edge runs along x = 46; its mirror starts at x = 54, so the two pages
    // keep an 8-unit spine gap between them.
    QPainterPath left;
    left.moveTo(46, 24);
    left.cubicTo(36, 15, 22, 14, 11, 18);
    left.lineTo(11, 74);
    left.cubicTo(22, 70, 36, 72, 46, 80);
    left.closeSubpath();

    // Left open at the top so that, stroked 5.5 wide, it outlines only the sides and curved bottom
    // of the cover under the pages.
    QPainterPath cover;
    cover.moveTo(4.5, 27);
    cover.lineTo(4.5, 81);
    cover.cubicTo(20, 77, 40, 79, 50, 87);
    cover.cubicTo(60, 79, 80, 77, 95.5, 81);
    cover.lineTo(95.5, 27);

    QPainterPath shape = left.united(mirrored(left)).united(strokeOf(cover, 5.5));
    p.fillPath(shape, glyphBrush(s));

    QPainterPath lines;
    // Four slightly wavy text lines per page at y 32, 42.5, 53 and 63.5. They are mirrored onto
    // the right page and then cut out 3.6 wide.
    for (int i = 0; i < 4; ++i) {
        const qreal y = 32 + i * 10.5;
        QPainterPath line;
        line.moveTo(18, y);
        line.cubicTo(25, y - 1.8, 33, y - 1.6, 40, y + 1.8);
        lines.addPath(line);
    }
    lines.addPath(mirrored(lines));
    knockOut(p, strokeOf(lines, 3.6));

    // Bookmark ribbon hanging from the spine.
    QPainterPath ribbon;
    ribbon.moveTo(45.5, 74);
    ribbon.lineTo(54.5, 74);
    ribbon.lineTo(54.5, 98);
    ribbon.lineTo(50, 93.5);
    ribbon.lineTo(45.5, 98);
    ribbon.closeSubpath();
    // The stroke around the ribbon first clears a 2.5-unit margin into the cover, so the gold
    // ribbon filled next stands apart from the grey shape.
    knockOut(p, strokeOf(ribbon, 5, Qt::SquareCap).united(ribbon));
    p.fillPath(ribbon, s.gold);
}

QPainterPath book(const QRectF &r)
{
    QPainterPath path;
    path.addRoundedRect(r, 2.5, 2.5);
    return path;
}

void paintLibrary(QPainter &p, const IconStyle &s)
{
    QPainterPath shelf;
    shelf.addRoundedRect(QRectF(5, 84, 90, 8), 3, 3);

    // All three upright books end at y = 82, 24 + 58, 34 + 48 and 14 + 68, just above the shelf
    // top at 84.
    const QRectF books[] = {QRectF(6, 24, 17, 58), QRectF(26, 34, 14, 48), QRectF(43, 14, 18, 68)};
    QPainterPath all = shelf;
    QPainterPath bands;
    for (const QRectF &r : books) {
        all.addPath(book(r));
        // Two 3.6-tall bands per spine: one starts 7 below the top, the other 11 above the bottom.
        bands.addRect(QRectF(r.left(), r.top() + 7, r.width(), 3.6));
        bands.addRect(QRectF(r.left(), r.bottom() - 11, r.width(), 3.6));
    }
    // The last book leans against its neighbour, resting on its bottom-left corner.
    QTransform lean;
    // The leaning rectangle has its bottom-left corner at the origin, so the translation puts that
    // corner on the y = 82 baseline. The -20 degree rotation tips its top left to about (63, 35),
    // just right of the tallest book's edge at 61.
    lean.translate(80, 82);
    lean.rotate(-20);
    const QRectF leaning(0, -50, 15, 50);
    all.addPath(lean.map(book(leaning)));
    bands.addPath(lean.map([&] {
        QPainterPath b;
        b.addRect(QRectF(leaning.left(), leaning.top() + 7, leaning.width(), 3.6));
        b.addRect(QRectF(leaning.left(), leaning.bottom() - 11, leaning.width(), 3.6));
        return b;
    }()));

    // QPainterPath fills with the odd-even rule by default, so overlapping subpaths added with
    // addPath would cancel. simplified() merges them before the fill.
    p.fillPath(all.simplified(), glyphBrush(s));
    // Bands are cut after the fill, and the plate is filled after the cut, so the plate is not
    // erased.
    knockOut(p, bands);

    // A gold title plate on the tallest spine.
    QPainterPath plate;
    // Centred on the tallest book, which spans x 43 to 61: 47.5 + 9 / 2 = 52.
    plate.addRoundedRect(QRectF(47.5, 36, 9, 14), 1.5, 1.5);
    p.fillPath(plate, s.gold);
}

void paintSearch(QPainter &p, const IconStyle &s)
{
    // The translucent glass is drawn first, at 38 percent alpha, so the opaque ring and handle
    // cover its edge.
    const QPointF c(41, 41);
    const qreal r = 25;
    QColor tint = s.blue;
    tint.setAlphaF(0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(c, r, r);

    QPainterPath ring;
    ring.addEllipse(c, r, r);
    QPainterPath handle;
    handle.moveTo(62, 62);
    handle.lineTo(87, 87);
    // The handle starts about 29.7 units from the centre, inside the ring's 5.5-wide band, so the
    // two strokes unite without a gap.
    QPainterPath shape = strokeOf(ring, 11).united(strokeOf(handle, 15));
    p.fillPath(shape, glyphBrush(s));

    // Glint on the glass.
    QPainterPath glint;
    // Qt measures arc angles counter-clockwise from three o'clock. The glint starts at 105 degrees
    // and sweeps 60 degrees to 165, the upper left of the glass.
    glint.arcMoveTo(QRectF(c.x() - 15, c.y() - 15, 30, 30), 105);
    glint.arcTo(QRectF(c.x() - 15, c.y() - 15, 30, 30), 105, 60);
    p.fillPath(strokeOf(glint, 4.5), QColor(255, 255, 255, 210));
}

void paintSermon(QPainter &p, const IconStyle &s)
{
    // The top-right corner is cut diagonally from (55, 10) to (72, 27).
    const qreal fold = 17;
    QPainterPath page;
    page.moveTo(14, 10);
    page.lineTo(72 - fold, 10);
    page.lineTo(72, 10 + fold);
    page.lineTo(72, 90);
    page.lineTo(14, 90);
    page.closeSubpath();
    // Uniting the page with a 6-wide round-joined stroke rounds its corners and grows it by 3
    // units on every side.
    QPainterPath rounded = strokeOf(page, 6).united(page);
    p.fillPath(rounded, glyphBrush(s));

    // Folded corner, separated from the page by a cut.
    QPainterPath corner;
    corner.moveTo(72 - fold, 10);
    corner.lineTo(72 - fold, 10 + fold);
    corner.lineTo(72, 10 + fold);
    knockOut(p, strokeOf(corner, 3.6));

    QPainterPath lines;
    lines.moveTo(23, 36);
    lines.lineTo(50, 36);
    // After the short first line, four lines follow at y 48, 58, 68 and 78. The last stops at 44
    // so it reads as a paragraph end.
    for (int i = 0; i < 4; ++i) {
        lines.moveTo(23, 48 + i * 10);
        lines.lineTo(i == 3 ? 44 : 62, 48 + i * 10);
    }
    knockOut(p, strokeOf(lines, 4.2));

    // Pen laid across the lower right corner.
    QTransform t;
    // After the 45-degree rotation about (66, 66), the pen body runs from about (94, 38) down to
    // the nib tip near (47, 85).
    t.translate(66, 66);
    t.rotate(45);
    QPainterPath pen;
    pen.addRoundedRect(QRectF(-7.5, -40, 15, 50), 3, 3);
    QPainterPath nib;
    nib.moveTo(-7.5, 12);
    nib.lineTo(7.5, 12);
    nib.lineTo(0, 27);
    nib.closeSubpath();
    const QPainterPath penShape = t.map(pen).united(t.map(nib));
    // An 8-wide stroke clears a 4-unit margin around the pen where it crosses the page. Pen and
    // nib are filled after the cut.
    knockOut(p, strokeOf(penShape, 8).united(penShape));
    p.fillPath(t.map(pen), s.blue);
    p.fillPath(t.map(nib), glyphBrush(s));
    QPainterPath band;
    // The band is cut last, so it goes through the blue body that was just filled.
    band.addRect(QRectF(-7.5, -30, 15, 3.5));
    knockOut(p, t.map(band));
}

QPainterPath sparkle(QPointF c, qreal r)
{
    // k sets how far each curve is pulled towards the centre. Small values give the concave,
    // pinched sides of a four-point star; for r = 23, k is 3.68.
    const qreal k = r * 0.16;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    path.closeSubpath();
    return path;
}

void paintAi(QPainter &p, const IconStyle &s)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6, 12, 88, 64), 20, 20);
    QPainterPath tail;
    tail.moveTo(20, 66);
    tail.lineTo(42, 70);
    tail.lineTo(14, 92);
    tail.closeSubpath();
    // The thin round-joined stroke softens the tail's sharp corners before it joins the bubble.
    p.fillPath(bubble.united(strokeOf(tail, 3)).united(tail), glyphBrush(s));

    const QPainterPath big = sparkle(QPointF(44, 44), 23);
    const QPainterPath small = sparkle(QPointF(70, 30), 10);
    const QPainterPath stars = big.united(small);
    // A 3.5-unit cleared margin around both stars separates the gold fill from the bubble.
    knockOut(p, strokeOf(stars, 7).united(stars));
    p.fillPath(stars, s.gold);
}

void paintSetting(QPainter &p, const IconStyle &s)
{
    const QPointF c(50, 50);
    QPainterPath gear;
    // Each tooth is a trapezoid from radius 28, inside the 33-radius body so it joins, out to 46.
    // The 3-wide stroke rounds its corners. Eight teeth are placed 45 degrees apart.
    gear.addEllipse(c, 33, 33);
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        tooth.moveTo(-10, -28);
        tooth.lineTo(10, -28);
        tooth.lineTo(7, -46);
        tooth.lineTo(-7, -46);
        tooth.closeSubpath();
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(360.0 * i / teeth);
        gear = gear.united(t.map(strokeOf(tooth, 3).united(tooth)));
    }
    // The hole is subtracted after all teeth are united, so it cuts through the finished body.
    QPainterPath hole;
    hole.addEllipse(c, 14, 14);
    p.fillPath(gear.subtracted(hole), glyphBrush(s));
}

void paintDictionary(QPainter &p, const IconStyle &s)
{
    // A closed, thick reference book seen from the front: cover on the left,
    // page block on the right with thumb-index tabs sticking out of it.
    QPainterPath cover;
    cover.addRoundedRect(QRectF(4, 6, 66, 88), 6, 6);
    QPainterPath pages;
    pages.addRoundedRect(QRectF(60, 11, 26, 78), 4, 4);
    p.fillPath(pages.united(cover), glyphBrush(s));

    // Gap between cover and page block, and the hinge groove on the spine side.
    QPainterPath cuts;
    cuts.moveTo(72, 8);
    cuts.lineTo(72, 92);
    cuts.moveTo(13.5, 6);
    cuts.lineTo(13.5, 94);
    knockOut(p, strokeOf(cuts, 4, Qt::FlatCap));

    // "Aa" cut into the cover, centred right of the hinge.
    QPainterPath letters;
    // addText puts the baseline at y = 0, so the real glyph box is measured. Its centre is then
    // moved to (42.5, 51), roughly midway between the hinge cut at 13.5 and the page gap at 72.
    letters.addText(0, 0, sansFont(35, true), QStringLiteral("Aa"));
    const QRectF box = letters.boundingRect();
    letters.translate(42.5 - box.center().x(), 51 - box.center().y());
    knockOut(p, letters);

    // Index tabs along the fore edge.
    const QColor tabColors[] = {s.gold, s.blue, s.gold};
    for (int i = 0; i < 3; ++i) {
        QPainterPath tab;
        // The tabs stand at y 17, 41 and 65, each 17 tall. They start at x 82, over the page
        // block's right edge at 86, and each clears a 2.5-unit margin before its colour fill.
        tab.addRoundedRect(QRectF(82, 17 + i * 24, 13, 17), 3.5, 3.5);
        knockOut(p, strokeOf(tab, 5).united(tab));
        p.fillPath(tab, tabColors[i]);
    }
}

} // namespace

QImage renderIcon(Icon kind, int size, const IconStyle &style)
{
    // The image starts fully transparent so that knockOut's DestinationOut leaves see-through
    // gaps. The scale maps the 100-unit grid to pixels: 10.24 per unit at size 1024, 0.24 at size
    // 24.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    // With no default case, an Icon value not listed here returns the empty transparent image.
    switch (kind) {
    case Icon::Bible:
        paintBible(p, style);
        break;
    case Icon::Library:
        paintLibrary(p, style);
        break;
    case Icon::Search:
        paintSearch(p, style);
        break;
    case Icon::Sermon:
        paintSermon(p, style);
        break;
    case Icon::Ai:
        paintAi(p, style);
        break;
    case Icon::Setting:
        paintSetting(p, style);
        break;
    case Icon::Dictionary:
        paintDictionary(p, style);
        break;
    }
    return image;
}

QFont sansFont(int pixelSize, bool bold)
{
    // The size is set in pixels rather than points, so text in the generated images keeps the same
    // size whatever the screen's DPI.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont serifFont(int pixelSize, bool bold, bool italic)
{
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace art
