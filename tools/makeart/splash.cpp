// Splash image. The program paints its version line, status line and progress
// bar over the bottom 70 pixels, so that band stays dark and quiet.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace art {

namespace {

// Fixed size of the splash image in pixels; every layer is painted across this whole area.
constexpr int kWidth = 612;
constexpr int kHeight = 369;
// Row of the thin blue rule. A fade begins 24 rows above it, and from row 292 down to 369 (77
// rows) a flat black at alpha 90 dims whatever was painted earlier.
constexpr int kCalmTop = 282;

void paintBackground(QPainter &p)
{
    QLinearGradient base(0, 0, 0, kHeight);
    base.setColorAt(0, QColor(0x22, 0x26, 0x2e));
    base.setColorAt(0.7, QColor(0x1e, 0x1e, 0x1e));
    base.setColorAt(1, QColor(0x17, 0x17, 0x17));
    p.fillRect(0, 0, kWidth, kHeight, base);

    // The glow is translucent blue fading to alpha 0 at radius 260, so it tints the opaque base
    // instead of replacing it. Its centre (455,150) sits near the book.
    QRadialGradient glow(QPointF(455, 150), 260);
    glow.setColorAt(0, QColor(0, 122, 204, 70));
    glow.setColorAt(1, QColor(0, 122, 204, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);
}

// Soft rays fanning out above the book.
void paintRays(QPainter &p, QPointF origin)
{
    p.save();
    p.setPen(Qt::NoPen);
    const int rays = 13;
    for (int i = 0; i < rays; ++i) {
        // With i from 0 to 12, the angles step evenly from 200° to 340°, about 11.67° apart. Qt's
        // y axis points down, so their sines are negative and the fan opens upward from the
        // origin.
        const qreal a = qDegreesToRadians(200.0 + 140.0 * i / (rays - 1));
        const qreal spread = qDegreesToRadians(2.6);
        const qreal len = 210;
        QPainterPath ray;
        ray.moveTo(origin);
        // Each ray is a thin triangle 2×2.6° wide and 210 long, with its point at the origin.
        ray.lineTo(origin + QPointF(qCos(a - spread), qSin(a - spread)) * len);
        ray.lineTo(origin + QPointF(qCos(a + spread), qSin(a + spread)) * len);
        ray.closeSubpath();
        // The gradient radius equals the ray length, so each ray fades to nothing at its tip. Even
        // rays start at alpha 95 and odd ones at 60, which makes them alternate.
        QRadialGradient g(origin, len);
        g.setColorAt(0, QColor(230, 180, 60, i % 2 ? 60 : 95));
        g.setColorAt(1, QColor(230, 180, 60, 0));
        p.fillPath(ray, g);
    }
    QRadialGradient halo(origin, 120);
    halo.setColorAt(0, QColor(255, 210, 110, 120));
    halo.setColorAt(1, QColor(255, 210, 110, 0));
    p.setBrush(halo);
    p.drawEllipse(origin, 120, 120);
    // Restoring puts back the pen and brush that were changed for the rays and the halo.
    p.restore();
}

void paintCalmBand(QPainter &p)
{
    // The fade covers 34 rows and ends at alpha 90. That equals the flat fill below it, so no seam
    // shows.
    QLinearGradient shade(0, kCalmTop - 24, 0, kCalmTop + 10);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillRect(0, kCalmTop - 24, kWidth, 34, shade);
    p.fillRect(0, kCalmTop + 10, kWidth, kHeight - kCalmTop - 10, QColor(0, 0, 0, 90));

    QLinearGradient rule(0, 0, kWidth, 0);
    rule.setColorAt(0, QColor(0, 122, 204, 0));
    rule.setColorAt(0.5, QColor(0, 122, 204, 170));
    rule.setColorAt(1, QColor(0, 122, 204, 0));
    p.fillRect(0, kCalmTop, kWidth, 1, rule);
}

// Outline of the left page. The spine is near x=0 and the outer edge is at x=-106. The dx and dy
// offsets let the cover and the stacked page edges reuse the same shape.
QPainterPath leftPage(qreal dx, qreal dy)
{
    QPainterPath page;
    page.moveTo(-0.5 + dx, -2 + dy);
    page.cubicTo(-38 + dx, -20 + dy, -80 + dx, -18 + dy, -106 + dx, -6 + dy);
    page.lineTo(-106 + dx, 98 + dy);
    page.cubicTo(-80 + dx, 86 + dy, -38 + dx, 88 + dy, -0.5 + dx, 104 + dy);
    page.closeSubpath();
    return page;
}

QPainterPath mirrored(const QPainterPath &path)
{
    // Negates x, which turns a left-page path into the matching right page.
    return QTransform(-1, 0, 0, 1, 0, 0).map(path);
}

// A larger, more detailed open book than the sidebar glyph: leather cover,
// stacked page edges, shading towards the spine and fine text lines.
void paintBook(QPainter &p, QPointF centre)
{
    p.save();
    // Moves the origin to the top of the spine, 48 pixels above the given centre.
    p.translate(centre.x(), centre.y() - 48);
    p.setPen(Qt::NoPen);

    QRadialGradient shadow(QPointF(0, 118), 130);
    shadow.setColorAt(0, QColor(0, 0, 0, 150));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.save();
    p.scale(1, 0.16);
    p.setBrush(shadow);
    // The painter squashes y by 0.16, so the centre is given as 118/0.16 and lands at y=118 once
    // scaled.
    p.drawEllipse(QPointF(0, 118 / 0.16), 135, 130);
    p.restore();

    QPainterPath cover = leftPage(-10, 12);
    cover.addPath(mirrored(leftPage(-10, 12)));
    cover.addRect(QRectF(-10, 90, 20, 28));
    QLinearGradient leather(0, 0, 0, 120);
    leather.setColorAt(0, QColor(0x7a, 0x2a, 0x24));
    leather.setColorAt(1, QColor(0x4a, 0x16, 0x14));
    // simplified() merges the two pages and the spine bridge into one outline, so the overlapping
    // parts fill only once.
    p.fillPath(cover.simplified(), leather);

    const QColor edge(0xb8, 0xa2, 0x72);
    // Layer 3 is drawn first because it is offset most (6.6 left, 9 down). Nearer layers then
    // cover it and leave only its edge showing.
    for (int layer = 3; layer >= 1; --layer) {
        const QPainterPath l = leftPage(-2.2 * layer, 3 * layer);
        for (const QPainterPath &page : {l, mirrored(l)}) {
            p.fillPath(page, QColor(0xe8, 0xdc, 0xbc));
            p.strokePath(page, QPen(edge, 0.8));
        }
    }

    const QPainterPath left = leftPage(0, 0);
    for (int side = 0; side < 2; ++side) {
        const qreal s = side == 0 ? -1 : 1;
        // s points the gradient from the spine out to the outer edge on each side. It is darkest
        // at the spine and reaches near white by 22%.
        QLinearGradient paper(0, 0, 106 * s, 0);
        paper.setColorAt(0, QColor(0xc9, 0xb4, 0x84));
        paper.setColorAt(0.22, QColor(0xf3, 0xe9, 0xcf));
        paper.setColorAt(1, QColor(0xfc, 0xf7, 0xe8));
        p.fillPath(side == 0 ? left : mirrored(left), paper);

        QPainterPath lines;
        for (int i = 0; i < 9; ++i) {
            // Nine lines, 9.2 apart, run from y=12 to 85.6. Their bow shrinks from 9 to about
            // 2.45, so lower lines lie flatter.
            const qreal y = 12 + i * 9.2;
            const qreal bow = 9 * (1 - i / 11.0);
            QPainterPath full;
            full.moveTo(-94, y - 2);
            full.cubicTo(-72, y - bow, -40, y - bow, -16, y + 1.5);
            // Paragraph ends: trace only part of the curve.
            const qreal share = i == 4 || i == 8 ? 0.45 : 1.0;
            // Both pages read left to right, so short lines end early on either side.
            const QPainterPath line = side == 0 ? full : mirrored(full).toReversed();
            // Each line is sampled into 24 straight segments along the curve. With a share of
            // 0.45, the samples stop at 45% of the curve.
            lines.moveTo(line.pointAtPercent(0));
            for (int k = 1; k <= 24; ++k)
                lines.lineTo(line.pointAtPercent(share * k / 24));
        }
        p.strokePath(lines, QPen(QColor(120, 92, 50, 150), 1.7, Qt::SolidLine, Qt::RoundCap));
    }

    // Spine crease.
    QLinearGradient crease(-6, 0, 6, 0);
    crease.setColorAt(0, QColor(0, 0, 0, 0));
    crease.setColorAt(0.5, QColor(90, 60, 20, 110));
    crease.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(-6, -2, 12, 106), crease);

    QPainterPath ribbon;
    ribbon.moveTo(-5, 96);
    ribbon.lineTo(5, 96);
    ribbon.lineTo(5, 132);
    ribbon.lineTo(0, 126);
    ribbon.lineTo(-5, 132);
    ribbon.closeSubpath();
    QLinearGradient silk(-5, 0, 5, 0);
    silk.setColorAt(0, QColor(0xa8, 0x7a, 0x08));
    silk.setColorAt(0.5, QColor(0xe8, 0xb8, 0x38));
    silk.setColorAt(1, QColor(0xa8, 0x7a, 0x08));
    p.fillPath(ribbon, silk);
    p.restore();
}

} // namespace

QImage makeSplash()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    paintBackground(p);

    const QPointF bookCentre(458, 168);
    paintRays(p, bookCentre - QPointF(0, 18));

    paintBook(p, bookCentre);

    // Title block on the left.
    p.setPen(QColor(0xf2, 0xf2, 0xf2));
    p.setFont(serifFont(60, true));
    p.drawText(QPointF(38, 150), QStringLiteral("Verantis"));

    QLinearGradient accent(40, 0, 190, 0);
    accent.setColorAt(0, QColor(0xde, 0xaa, 0x28));
    accent.setColorAt(1, QColor(0xde, 0xaa, 0x28, 0));
    p.fillRect(QRectF(41, 170, 150, 3), accent);

    p.setPen(kTextDim);
    p.setFont(sansFont(17));
    p.drawText(QPointF(41, 204), QStringLiteral("Bible Study & Sermon Preparation"));
    p.setPen(kAccent);
    p.setFont(sansFont(13));
    p.drawText(QPointF(41, 230),
               QStringLiteral("Read  \u00b7  Study  \u00b7  Prepare  \u00b7  Preach"));

    // The band is painted after the title text, so anything reaching into it is darkened too.
    paintCalmBand(p);
    p.end();
    // Converting to RGB32 drops the alpha channel. The opaque background fill keeps that from
    // changing the look.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace art
