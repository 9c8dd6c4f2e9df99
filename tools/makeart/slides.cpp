// Welcome-tour slides: stylised mock-ups of the main window, one feature each.
// Texts are placeholders drawn as bars; only a few public-domain KJV words appear.
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {

namespace {

// Every slide is painted on a 1024 x 575 canvas. The backdrop fill and the window's fixed
// rectangle are laid out for exactly this size.
constexpr int kWidth = 1024;
constexpr int kHeight = 575;

const QColor kPanelLine(0x3d, 0x3d, 0x3d);
const QColor kBar(0x4a, 0x4a, 0x4a);
const QColor kBarLight(0x5c, 0x5c, 0x5c);
const QColor kSelected(0x37, 0x37, 0x3d);
const QColor kBrightGold(0xde, 0xaa, 0x28);
const QColor kGreen(0x4e, 0xc9, 0x4b);
const QColor kCodeGold(0xd7, 0xba, 0x7d);

// Rectangles, in slide pixels, returned by paintWindow so that each slide can place its content
// inside the chrome without recomputing it.
struct Frame
{
    QRectF window;
    QRectF panel; // sidebar content area (empty when collapsed)
    QRectF tabBar;
    QRectF content; // below the tab bar
};

// x is the left edge and baseline the text baseline. The font and pen are left set on the painter
// afterwards.
void text(QPainter &p, qreal x, qreal baseline, const QString &s, const QFont &font,
          const QColor &colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, baseline), s);
}

// Changes the painter's font as a side effect. text() always sets its own font, so measuring
// before drawing is harmless.
qreal textWidth(QPainter &p, const QString &s, const QFont &font)
{
    p.setFont(font);
    return p.fontMetrics().horizontalAdvance(s);
}

// A placeholder line of text. A corner radius of half the height gives it pill-shaped ends.
void bar(QPainter &p, qreal x, qreal y, qreal w, qreal h = 7, const QColor &colour = kBar)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
}

void roundRect(QPainter &p, const QRectF &r, qreal radius, const QColor &fill,
               const QColor &border = Qt::transparent)
{
    // A fully transparent border, the default, means no pen, so only the fill is drawn.
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Draws layers from the widest, i = layers, down to the rect's own size, each grown by i and
// shifted 6 px down. Areas closer to the rect are covered by more layers. With the defaults, the
// outermost ring gets alpha 10, while the area under the rect gets all 14 layers. It must be drawn
// before the shaded item.
void dropShadow(QPainter &p, const QRectF &r, qreal radius, int layers = 14, int alpha = 10)
{
    p.setPen(Qt::NoPen);
    for (int i = layers; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, alpha));
        p.drawRoundedRect(r.adjusted(-i, -i + 6, i, i + 6), radius + i, radius + i);
    }
}

// A vertical dark gradient, then a blue radial glow of radius 520 around glowAt that fades to
// fully transparent.
void paintBackdrop(QPainter &p, QPointF glowAt)
{
    QLinearGradient base(0, 0, 0, kHeight);
    base.setColorAt(0, QColor(0x1b, 0x22, 0x2c));
    base.setColorAt(1, QColor(0x14, 0x14, 0x16));
    p.fillRect(0, 0, kWidth, kHeight, base);
    QRadialGradient glow(glowAt, 520);
    glow.setColorAt(0, QColor(0, 122, 204, 80));
    glow.setColorAt(1, QColor(0, 122, 204, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);
}

// Draws the main window chrome and returns where the pieces are.
Frame paintWindow(QPainter &p, int selectedIcon, qreal panelWidth, const QStringList &tabs,
                  int activeTab, const QList<Icon> &tabIcons)
{
    // At 44, 28 with size 936 x 519, the window leaves 44 px at each side and 28 px above and
    // below on the 1024 x 575 canvas.
    Frame f;
    f.window = QRectF(44, 28, 936, 519);
    const QRectF &w = f.window;
    dropShadow(p, w, 8);

    QPainterPath clip;
    clip.addRoundedRect(w, 8, 8);
    // Clips to the rounded window for all chrome. restore() at the end drops the clip, which is
    // why slides call clipToContent before drawing inside.
    p.save();
    p.setClipPath(clip);
    p.fillRect(w, kBg0);

    // Title bar and menu bar.
    const QRectF title(w.left(), w.top(), w.width(), 30);
    p.fillRect(title, QColor(0x32, 0x32, 0x33));
    // Rendered at 36 px and drawn into an 18 px box, so the glyph is scaled down by half.
    const QImage logo = renderIcon(Icon::Bible, 36);
    p.drawImage(QRectF(title.left() + 10, title.top() + 6, 18, 18), logo);
    QFont titleFont = sansFont(12);
    text(p, title.center().x() - textWidth(p, "Verantis", titleFont) / 2, title.top() + 20,
         "Verantis", titleFont, kTextDim);
    p.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1.4));
    // The window buttons, from the right: a close cross 22 px from the edge, a maximise square 40
    // px left of it, and a minimise dash 80 px left.
    const qreal by = title.center().y();
    const qreal bx = title.right() - 22;
    p.drawLine(QPointF(bx - 4.5, by - 4.5), QPointF(bx + 4.5, by + 4.5));
    p.drawLine(QPointF(bx - 4.5, by + 4.5), QPointF(bx + 4.5, by - 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(bx - 40, by - 4.5, 9, 9));
    p.drawLine(QPointF(bx - 80, by), QPointF(bx - 71, by));

    const QRectF menu(w.left(), title.bottom(), w.width(), 24);
    p.fillRect(menu, kBg1);
    text(p, menu.left() + 12, menu.top() + 16, "File", sansFont(12), kTextDim);
    text(p, menu.left() + 50, menu.top() + 16, "Help", sansFont(12), kTextDim);
    p.fillRect(QRectF(menu.left(), menu.bottom() - 1, menu.width(), 1), QColor(0x1a, 0x1a, 0x1a));

    // Status bar.
    const QRectF status(w.left(), w.bottom() - 22, w.width(), 22);
    p.fillRect(status, kAccentStrong);
    text(p, status.left() + 12, status.top() + 15, "Ready", sansFont(11), Qt::white);
    const QString mem = "RAM: 5.2 / 16.0 GB";
    text(p, status.right() - 14 - textWidth(p, mem, sansFont(11)), status.top() + 15, mem,
         sansFont(11), Qt::white);

    // The side columns span from the menu's bottom, 54 px below the window top, to the status
    // bar's top, 22 px above its bottom.
    const qreal top = menu.bottom();
    const qreal bottom = status.top();

    // Icon column.
    const QRectF icons(w.left(), top, 66, bottom - top);
    p.fillRect(icons, kBg2);
    // The six icons leave out Dictionary, and selectedIcon indexes this order, from 0 for Bible to
    // 5 for Setting. Any other value leaves every cell unselected. The six 62 px cells use 372 px
    // of the column.
    const Icon order[] = {Icon::Bible,  Icon::Library, Icon::Search,
                          Icon::Sermon, Icon::Ai,      Icon::Setting};
    for (int i = 0; i < 6; ++i) {
        const QRectF cell(icons.left(), top + i * 62, 66, 62);
        if (i == selectedIcon) {
            p.fillRect(cell, kSelected);
            p.fillRect(QRectF(cell.right() - 2, cell.top(), 2, cell.height()), kAccentStrong);
        }
        p.fillRect(QRectF(cell.left(), cell.bottom() - 1, cell.width(), 1), kPanelLine);
        QImage icon = renderIcon(order[i], 72);
        // DestinationIn with alpha 175 scales every pixel's alpha by 175/255, about 69 percent,
        // dimming the glyph without changing its colours.
        if (i != selectedIcon) {
            // Unselected icons are a little dimmer, as in the real tab bar.
            QPainter ip(&icon);
            ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            ip.fillRect(icon.rect(), QColor(0, 0, 0, 175));
        }
        p.drawImage(QRectF(cell.center().x() - 17, cell.center().y() - 17, 34, 34), icon);
    }

    qreal x = icons.right();
    // Only a positive panelWidth draws a panel. f.panel is moved below the 24 px Hide Panel strip
    // so callers draw under it, and x moves past the panel plus a 1 px divider. With 0, f.panel
    // stays an empty QRectF and the tab bar starts at the icon column.
    if (panelWidth > 0) {
        f.panel = QRectF(x, top, panelWidth, bottom - top);
        p.fillRect(f.panel, kBg1);
        const QRectF hide(x, top, panelWidth, 24);
        p.fillRect(hide, QColor(0x33, 0x33, 0x33));
        QFont small = sansFont(10);
        const QString label = QString::fromUtf8("\u00ab Hide Panel");
        text(p, hide.center().x() - textWidth(p, label, small) / 2, hide.top() + 16, label, small,
             QColor(0xaa, 0xaa, 0xaa));
        f.panel.setTop(hide.bottom());
        x += panelWidth;
        p.fillRect(QRectF(x, top, 1, bottom - top), QColor(0x1a, 0x1a, 0x1a));
        x += 1;
    }

    // Tab bar.
    f.tabBar = QRectF(x, top, w.right() - x, 32);
    p.fillRect(f.tabBar, kBg1);
    qreal tx = x;
    QFont tabFont = sansFont(12);
    // Each tab is its label width plus 66 px: 32 px at the left for the icon and gap, and 34 px at
    // the right for the close cross. Tabs are spaced 1 px apart, and tabs past the end of tabIcons
    // get no icon.
    for (int i = 0; i < tabs.size(); ++i) {
        const qreal tw = textWidth(p, tabs[i], tabFont) + 66;
        const QRectF tab(tx, top + 3, tw, 29);
        p.fillRect(tab, i == activeTab ? kBg0 : kBg2);
        if (i == activeTab)
            p.fillRect(QRectF(tab.left(), tab.top(), tab.width(), 2), kAccentStrong);
        if (i < tabIcons.size()) {
            QImage icon = renderIcon(tabIcons[i], 32);
            p.drawImage(QRectF(tab.left() + 10, tab.top() + 7, 16, 16), icon);
        }
        text(p, tab.left() + 32, tab.top() + 19, tabs[i], tabFont,
             i == activeTab ? Qt::white : QColor(0x99, 0x99, 0x99));
        p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1.2));
        const QPointF c(tab.right() - 15, tab.center().y());
        p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
        tx += tw + 1;
    }
    // The content area spans from the tab bar's bottom to the status bar and from the column edge
    // to the window's right side.
    f.content = QRectF(x, f.tabBar.bottom(), w.right() - x, bottom - f.tabBar.bottom());
    p.restore();
    return f;
}

// Keeps overlay drawing inside the window's rounded corners.
void clipToContent(QPainter &p, const Frame &f)
{
    // Clips to the whole rounded window, not only to f.content, so drawing in the side panel is
    // allowed too.
    QPainterPath clip;
    clip.addRoundedRect(f.window, 8, 8);
    p.setClipPath(clip);
}

// rows counts book rows. Genesis is always drawn open with two chapters, and then books[1] to
// books[rows - 1] are drawn closed, with at most 12 entries. For rows = 9 that is Exodus through 1
// Samuel, followed by the New Testament row.
void paintTree(QPainter &p, const QRectF &panel, const QString &translation, int rows)
{
    const qreal x = panel.left() + 10;
    const qreal w = panel.width() - 20;
    roundRect(p, QRectF(x, panel.top() + 10, w, 28), 2, QColor(0x33, 0x33, 0x33),
              QColor(0x44, 0x44, 0x44));
    text(p, x + 9, panel.top() + 29, translation, sansFont(12), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xaa, 0xaa, 0xaa));
    const QPointF arrow(x + w - 14, panel.top() + 23);
    p.drawPolygon(
        QPolygonF({arrow + QPointF(-4, -2), arrow + QPointF(4, -2), arrow + QPointF(0, 3)}));

    const char *books[] = {"Genesis", "Exodus", "Leviticus", "Numbers",  "Deuteronomy", "Joshua",
                           "Judges",  "Ruth",   "1 Samuel",  "2 Samuel", "1 Kings",     "2 Kings"};
    qreal y = panel.top() + 64;
    const QFont item = sansFont(12);
    // Draws at the current y and then advances it by 25 px. An open row gets a down-pointing
    // triangle and a closed one a right-pointing triangle, and bold rows are the testament
    // headings.
    auto row = [&](qreal indent, const QString &label, bool bold, bool open, bool selected) {
        if (selected)
            p.fillRect(QRectF(panel.left(), y - 17, panel.width(), 25), QColor(0x04, 0x39, 0x5e));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xbb, 0xbb, 0xbb));
        const QPointF a(x + indent + 4, y - 5);
        if (open)
            p.drawPolygon(QPolygonF({a + QPointF(-4, -2), a + QPointF(4, -2), a + QPointF(0, 3)}));
        else
            p.drawPolygon(QPolygonF({a + QPointF(-2, -4), a + QPointF(3, 0), a + QPointF(-2, 4)}));
        text(p, x + indent + 14, y, label, bold ? sansFont(12, true) : item,
             bold ? kText : QColor(0xcc, 0xcc, 0xcc));
        y += 25;
    };
    row(0, "Old Testament", true, true, false);
    row(16, books[0], false, true, false);
    // Chapter rows sit under Genesis; chapter 1 is white and marked by a 3 px accent bar at the
    // panel's left edge.
    for (int c = 1; c <= 2; ++c) {
        text(p, x + 46, y, QStringLiteral("Chapter %1").arg(c), item,
             c == 1 ? Qt::white : QColor(0xaa, 0xaa, 0xaa));
        if (c == 1)
            p.fillRect(QRectF(panel.left(), y - 17, 3, 25), kAccentStrong);
        y += 25;
    }
    for (int i = 1; i < rows && i < 12; ++i)
        row(16, books[i], false, false, false);
    row(0, "New Testament", true, false, false);
}

void paintVerseText(QPainter &p, const QRectF &area, int verses, qreal fontPx, bool withHighlight)
{
    // Verse numbers start at 2 because the caller draws verse 1 as real text. Drawing stops once
    // another line would reach past area.bottom() - line.
    const QFont num = sansFont(int(fontPx * 0.62), true);
    qreal y = area.top();
    const qreal line = fontPx * 1.7;
    const qreal widths[] = {0.92, 0.7, 0.97, 0.55, 0.88, 0.8, 0.64, 0.95, 0.74, 0.6};
    int k = 0;
    for (int v = 2; v < 2 + verses && y < area.bottom() - line; ++v) {
        const bool marked = withHighlight && v == 3;
        // Each verse gets 1 to 3 bars: one more if v is divisible by 3 and one more if divisible
        // by 4. So v = 5 gets 1, v = 3 gets 2 and v = 12 gets 3.
        const int lines = 1 + (v % 3 == 0 ? 1 : 0) + (v % 4 == 0 ? 1 : 0);
        // Only verse 3 is highlighted, with a translucent gold band as tall as its bars, lines *
        // line.
        if (marked)
            p.fillRect(QRectF(area.left() - 6, y - 2, area.width() + 12, lines * line + 2),
                       QColor(222, 170, 40, 48));
        text(p, area.left(), y + fontPx * 0.55, QString::number(v), num, kAccent);
        for (int l = 0; l < lines && y < area.bottom() - line; ++l) {
            const qreal indent = l == 0 ? 20 : 0;
            // k runs on across verses, so bar widths keep cycling through the ten fractions. The
            // first line of a verse is indented 20 px to clear its number.
            const qreal w = (area.width() - indent) * widths[k++ % 10];
            bar(p, area.left() + indent, y + fontPx * 0.35, w, fontPx * 0.5,
                marked ? QColor(0x8a, 0x78, 0x50) : kBar);
            y += line;
        }
        y += fontPx * 0.35;
    }
}

void paintPlusButton(QPainter &p, const Frame &f)
{
    // Pinned 34 px from the right end of the tab bar, whatever tabs are drawn.
    const QRectF plus(f.tabBar.right() - 34, f.tabBar.top() + 5, 24, 22);
    roundRect(p, plus, 3, QColor(0x3d, 0x3d, 0x3d));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(plus.center() + QPointF(-5, 0), plus.center() + QPointF(5, 0));
    p.drawLine(plus.center() + QPointF(0, -5), plus.center() + QPointF(0, 5));
}

void slideBible(QPainter &p)
{
    paintBackdrop(p, QPointF(300, 160));
    // Selects the Bible icon and shows a 218 px panel, with the KJV tab active.
    const Frame f = paintWindow(p, 0, 218, {"KJV", "WEB", "Global Search"}, 0,
                                {Icon::Bible, Icon::Bible, Icon::Search});
    p.save();
    clipToContent(p, f);
    paintTree(p, f.panel, "King James Version", 9);
    paintPlusButton(p, f);

    const QRectF page = f.content.adjusted(36, 26, -36, -20);
    text(p, page.left(), page.top() + 24, "Genesis 1", serifFont(24, true), kAccent);
    p.fillRect(QRectF(page.left(), page.top() + 36, page.width(), 1), kPanelLine);
    // Chapter navigation links.
    text(p, page.right() - 150, page.top() + 22, QString::fromUtf8("\u00ab Previous"), sansFont(12),
         kAccent);
    text(p, page.right() - 62, page.top() + 22, QString::fromUtf8("Next \u00bb"), sansFont(12),
         kAccent);

    const QFont verse = serifFont(17);
    text(p, page.left(), page.top() + 66, "1", sansFont(11, true), kAccent);
    text(p, page.left() + 20, page.top() + 72,
         "In the beginning God created the heaven and the earth.", verse, kText);
    // The placeholder verses take 72 percent of the page width, leaving room for the floating
    // picker.
    paintVerseText(p, QRectF(page.left(), page.top() + 94, page.width() * 0.72, page.height() - 94),
                   8, 17, true);
    p.restore();

    // Floating translation picker: the translations that ship with the program, and the way
    // to more.
    const char *codes[][2] = {{"KJV", "King James Version"}, {"WEB", "World English Bible"}};
    // The row count comes from the table, so the card grows with it: 52 + rows * 37 + 44 px tall,
    // which is 170 px for two rows.
    const int rows = int(sizeof codes / sizeof codes[0]);
    // Drawn after restore(), outside the window clip, so the card floats over the chrome.
    const QRectF card(652, 246, 300, 52 + rows * 37 + 44);
    dropShadow(p, card, 8, 12, 14);
    roundRect(p, card, 8, QColor(0x2b, 0x2b, 0x2c), QColor(0x45, 0x45, 0x48));
    text(p, card.left() + 18, card.top() + 30, "Translations", sansFont(14, true), Qt::white);
    for (int i = 0; i < rows; ++i) {
        const qreal y = card.top() + 52 + i * 37;
        if (i == 0)
            roundRect(p, QRectF(card.left() + 8, y, card.width() - 16, 32), 4,
                      QColor(0x04, 0x39, 0x5e));
        roundRect(p, QRectF(card.left() + 18, y + 7, 44, 18), 3,
                  i == 0 ? kAccentStrong : QColor(0x3d, 0x3d, 0x3d));
        const QFont code = sansFont(10, true);
        text(p, card.left() + 40 - textWidth(p, codes[i][0], code) / 2, y + 20, codes[i][0], code,
             Qt::white);
        text(p, card.left() + 74, y + 21, codes[i][1], sansFont(12), i == 0 ? Qt::white : kTextDim);
    }
    // The "more" link sits 8 px below the last row, under a divider line.
    const qreal more = card.top() + 52 + rows * 37 + 8;
    p.fillRect(QRectF(card.left() + 18, more - 4, card.width() - 36, 1), kPanelLine);
    text(p, card.left() + 18, more + 20, QString::fromUtf8("More from File \u2192 Add Books..."),
         sansFont(12), kAccent);
}

void slideSermon(QPainter &p)
{
    paintBackdrop(p, QPointF(640, 140));
    // panelWidth 0 collapses the side panel, so the content starts at the icon column and f.panel
    // stays empty.
    const Frame f = paintWindow(p, 3, 0, {"KJV", "Sermon Builder"}, 1, {Icon::Bible, Icon::Sermon});
    p.save();
    clipToContent(p, f);

    // Inner tabs of the sermon builder.
    const QRectF inner(f.content.left(), f.content.top(), f.content.width(), 30);
    p.fillRect(inner, kBg1);
    const QFont tabFont = sansFont(12);
    roundRect(p, QRectF(inner.left() + 12, inner.top() + 4, 104, 26), 3, kBg0);
    p.fillRect(QRectF(inner.left() + 12, inner.bottom() - 2, 104, 2), kAccentStrong);
    text(p, inner.left() + 28, inner.top() + 21, "Manuscript", tabFont, Qt::white);
    text(p, inner.left() + 136, inner.top() + 21, "Prep Sheet", tabFont, QColor(0x99, 0x99, 0x99));

    // Toolbar.
    const QRectF tools(f.content.left(), inner.bottom(), f.content.width(), 38);
    p.fillRect(tools, kBg2);
    qreal x = tools.left() + 12;
    // Draws a button at the current x and advances x by its width plus 6 px. Accent buttons are
    // always bold.
    auto button = [&](const QString &label, qreal width, bool accent = false, bool bold = false) {
        roundRect(p, QRectF(x, tools.top() + 7, width, 24), 3,
                  accent ? kAccentStrong : QColor(0x3d, 0x3d, 0x3d));
        const QFont font = sansFont(12, bold || accent);
        text(p, x + (width - textWidth(p, label, font)) / 2, tools.top() + 24, label, font,
             Qt::white);
        x += width + 6;
    };
    button("B", 26, false, true);
    button("I", 26);
    button("U", 26);
    x += 8;
    button(QString::fromUtf8("DejaVu Serif \u25be"), 124);
    button("Save", 56);
    button("Export PDF", 92);
    // The Templates button is pinned 116 px from the toolbar's right edge. x is reset so its
    // position does not depend on the left group.
    const qreal templatesX = tools.right() - 116;
    x = templatesX;
    button(QString::fromUtf8("Templates \u25be"), 104, true);

    // Manuscript page.
    const QRectF page(f.content.left() + 24, tools.bottom() + 18, 470,
                      f.content.bottom() - tools.bottom() - 36);
    roundRect(p, page, 4, QColor(0x25, 0x25, 0x26), QColor(0x33, 0x33, 0x33));
    const qreal px = page.left() + 26;
    text(p, px, page.top() + 40, "The Lord Is My Shepherd", serifFont(22, true), Qt::white);
    bar(p, px, page.top() + 56, 180, 6, kBarLight);
    qreal y = page.top() + 84;
    for (qreal w : {400.0, 380.0, 410.0, 250.0}) {
        bar(p, px, y, w);
        y += 17;
    }
    y += 10;
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(14);
    text(p, px, y + 8, "[Psalm 23:1]", mono, kCodeGold);
    p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow starts 10 px after the measured code text, is 32 px long and has two 6 px heads.
    const QPointF a(px + textWidth(p, "[Psalm 23:1]", mono) + 10, y + 3);
    p.drawLine(a, a + QPointF(32, 0));
    p.drawLine(a + QPointF(32, 0), a + QPointF(26, -5));
    p.drawLine(a + QPointF(32, 0), a + QPointF(26, 5));
    text(p, a.x() + 42, y + 8, "inserts the verse", sansFont(12), QColor(0x88, 0x88, 0x88));
    y += 26;
    p.fillRect(QRectF(px, y, 3, 48), kAccent);
    p.fillRect(QRectF(px + 3, y, 410, 48), QColor(0x2d, 0x2d, 0x30));
    text(p, px + 16, y + 21, "The LORD is my shepherd; I shall not want.",
         serifFont(15, false, true), kText);
    text(p, px + 16, y + 39, QString::fromUtf8("\u2014 Psalm 23:1 (KJV)"), sansFont(11), kAccent);
    y += 68;
    for (qreal w : {405.0, 390.0, 300.0}) {
        bar(p, px, y, w);
        y += 17;
    }

    // Preparation sheet beside the manuscript.
    const QRectF sheet(page.right() + 22, page.top(), f.content.right() - page.right() - 46,
                       page.height());
    roundRect(p, sheet, 4, QColor(0x25, 0x25, 0x26), QColor(0x33, 0x33, 0x33));
    text(p, sheet.left() + 18, sheet.top() + 30, "Prep Sheet", sansFont(14, true), kAccent);
    const char *fields[] = {"Main Text", "ETS", "ESS", "Outline"};
    qreal fy = sheet.top() + 54;
    // Main Text shows real text and the other fields show bars. Outline gets a 62 px box with two
    // extra indented bars, and fy advances by box height plus 26 px.
    for (int i = 0; i < 4; ++i) {
        text(p, sheet.left() + 18, fy, fields[i], sansFont(11, true), QColor(0xaa, 0xaa, 0xaa));
        const qreal h = i == 3 ? 62 : 30;
        roundRect(p, QRectF(sheet.left() + 18, fy + 7, sheet.width() - 36, h), 3, kBg0,
                  QColor(0x3a, 0x3a, 0x3a));
        if (i == 0)
            text(p, sheet.left() + 28, fy + 27, "Psalm 23:1-6", sansFont(12), kText);
        else
            bar(p, sheet.left() + 28, fy + 19, (sheet.width() - 60) * (i == 1 ? 0.8 : 0.65), 6);
        if (i == 3)
            for (int l = 1; l < 3; ++l)
                bar(p, sheet.left() + 28 + 14, fy + 19 + l * 15, (sheet.width() - 80) * 0.7, 6);
        fy += h + 26;
    }
    p.restore();

    // Templates menu dropped from its button.
    const QRectF menu(templatesX + 104 - 216, tools.bottom() - 4, 216, 176);
    dropShadow(p, menu, 6, 10, 16);
    roundRect(p, menu, 6, QColor(0x2b, 0x2b, 0x2c), QColor(0x45, 0x45, 0x48));
    const char *items[] = {"Expository (ETS / ESS)", "Topical", "Textual", "Narrative",
                           "Blank Manuscript"};
    for (int i = 0; i < 5; ++i) {
        const qreal iy = menu.top() + 10 + i * 31;
        if (i == 0)
            roundRect(p, QRectF(menu.left() + 6, iy, menu.width() - 12, 28), 4,
                      QColor(0x04, 0x39, 0x5e));
        text(p, menu.left() + 18, iy + 19, items[i], sansFont(12), i == 0 ? Qt::white : kTextDim);
    }
}

void slideAi(QPainter &p)
{
    paintBackdrop(p, QPointF(260, 300));
    // Selects the AI icon and widens the panel to 318 px for the chat.
    const Frame f = paintWindow(p, 4, 318, {"Sermon Builder"}, 0, {Icon::Sermon});
    p.save();
    clipToContent(p, f);

    // The open sermon, dimmed: it is the assistant's context.
    const QRectF page = f.content.adjusted(28, 22, -28, 0);
    text(p, page.left(), page.top() + 30, "Love That Endures", serifFont(20, true),
         QColor(0x9a, 0x9a, 0x9a));
    qreal y = page.top() + 56;
    for (int i = 0; i < 16; ++i) {
        // Every fifth line (i % 5 == 4) is half width and followed by a 30 px paragraph gap. The
        // others cycle 0.85, 0.90 and 0.95 of the width, since (7i) % 3 gives 0, 1, 2.
        const qreal w = page.width() * (i % 5 == 4 ? 0.5 : 0.85 + 0.1 * ((i * 7) % 3) / 2.0);
        bar(p, page.left(), y, w, 6, QColor(0x3a, 0x3a, 0x3a));
        y += i % 5 == 4 ? 30 : 17;
    }
    roundRect(p, QRectF(page.right() - 178, page.top() + 10, 178, 24), 12, QColor(0x2d, 0x2d, 0x30),
              QColor(0x44, 0x44, 0x48));
    text(p, page.right() - 164, page.top() + 27, "Shared with the AI", sansFont(11), kAccent);

    // AI panel.
    const QRectF panel = f.panel.adjusted(12, 10, -12, -10);
    text(p, panel.left(), panel.top() + 18, "AI Assistant", sansFont(15, true), Qt::white);
    roundRect(p, QRectF(panel.right() - 100, panel.top() + 2, 100, 24), 12,
              QColor(0x2a, 0x3a, 0x2a));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(panel.right() - 86, panel.top() + 14), 4.5, 4.5);
    text(p, panel.right() - 76, panel.top() + 19, "Running", sansFont(11, true), kGreen);
    roundRect(p, QRectF(panel.left(), panel.top() + 34, 132, 22), 3, QColor(0x33, 0x33, 0x33));
    text(p, panel.left() + 9, panel.top() + 49, QString::fromUtf8("Local AI  \u25be"), sansFont(11),
         kTextDim);
    text(p, panel.left() + 142, panel.top() + 50, QString::fromUtf8("Offline \u00b7 Private"),
         sansFont(11), QColor(0x88, 0x88, 0x88));

    // Right-aligns a bubble sized to its text plus 24 px. It returns the bubble's bottom so the
    // next element can stack below it.
    auto userBubble = [&](qreal top, const QString &s) {
        const QFont font = sansFont(12);
        const qreal w = textWidth(p, s, font) + 24;
        const QRectF b(panel.right() - w, top, w, 30);
        roundRect(p, b, 8, kAccentStrong);
        text(p, b.left() + 12, b.top() + 20, s, font, Qt::white);
        return b.bottom();
    };
    y = userBubble(panel.top() + 72, "What does agape mean?") + 12;
    // Left-aligned and 20 px narrower than the panel, so the answer is set off from the
    // right-aligned questions.
    QRectF answer(panel.left(), y, panel.width() - 20, 130);
    roundRect(p, answer, 8, kBg2);
    text(p, answer.left() + 12, answer.top() + 22, "Agape", sansFont(12, true), kText);
    text(p, answer.left() + 62, answer.top() + 22,
         QString::fromUtf8("(Greek \u1f00\u03b3\u03ac\u03c0\u03b7)"), sansFont(12),
         QColor(0xaa, 0xaa, 0xaa));
    qreal ay = answer.top() + 36;
    for (qreal w : {0.9, 0.82, 0.88, 0.5}) {
        bar(p, answer.left() + 12, ay, (answer.width() - 24) * w, 6, kBarLight);
        ay += 15;
    }
    ay += 10;
    const QFont link = sansFont(12);
    text(p, answer.left() + 12, ay + 8, "John 3:16", link, kAccent);
    p.fillRect(QRectF(answer.left() + 12, ay + 11, textWidth(p, "John 3:16", link), 1), kAccent);
    text(p, answer.left() + 92, ay + 8, "1 Corinthians 13:4", link, kAccent);
    p.fillRect(QRectF(answer.left() + 92, ay + 11, textWidth(p, "1 Corinthians 13:4", link), 1),
               kAccent);

    y = userBubble(answer.bottom() + 14, "Outline Psalm 23 in 3 points") + 12;
    const QRectF typing(panel.left(), y, 70, 30);
    roundRect(p, typing, 8, kBg2);
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        // The three typing dots fade from alpha 230 through 170 to 110.
        p.setBrush(QColor(0xcc, 0xcc, 0xcc, 230 - i * 60));
        p.drawEllipse(QPointF(typing.left() + 20 + i * 15, typing.center().y()), 4, 4);
    }

    // 48 px are kept free on the right for the 40 px send button and its 8 px gap.
    const QRectF input(panel.left(), panel.bottom() - 38, panel.width() - 48, 36);
    roundRect(p, input, 4, QColor(0x33, 0x33, 0x33), QColor(0x44, 0x44, 0x44));
    text(p, input.left() + 10, input.top() + 23, "Ask about the passage...", sansFont(12),
         QColor(0x80, 0x80, 0x80));
    const QRectF send(input.right() + 8, input.top(), 40, 36);
    roundRect(p, send, 4, kAccentStrong);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPointF s = send.center();
    // The fourth point at (-4, 0) notches the back of the triangle into a paper-plane shape.
    p.drawPolygon(QPolygonF(
        {s + QPointF(-7, -8), s + QPointF(9, 0), s + QPointF(-7, 8), s + QPointF(-4, 0)}));
    p.restore();

    // Floating sparkle badge ties the slide to the sidebar icon.
    const QRectF badge(820, 380, 120, 120);
    dropShadow(p, badge, 60, 12, 12);
    QRadialGradient glow(badge.center(), 60);
    glow.setColorAt(0, QColor(0x2f, 0x3a, 0x48));
    glow.setColorAt(1, QColor(0x22, 0x26, 0x2e));
    p.setPen(QPen(QColor(0x45, 0x55, 0x66), 1.5));
    p.setBrush(glow);
    p.drawEllipse(badge);
    p.drawImage(badge.adjusted(26, 26, -26, -26), renderIcon(Icon::Ai, 136));
}

void slideSettings(QPainter &p)
{
    paintBackdrop(p, QPointF(700, 300));
    const Frame f = paintWindow(p, 5, 0, {"KJV", "Settings"}, 1, {Icon::Bible, Icon::Setting});
    p.save();
    clipToContent(p, f);

    const QRectF area = f.content.adjusted(26, 20, -26, -16);
    text(p, area.left(), area.top() + 24, "Settings", sansFont(20, true), Qt::white);

    // Two equal columns separated by a 24 px gap.
    const qreal colW = (area.width() - 24) / 2;
    const QRectF look(area.left(), area.top() + 44, colW, area.height() - 44);
    const QRectF ai(look.right() + 24, look.top(), colW, look.height());
    for (const QRectF &box : {look, ai})
        roundRect(p, box, 6, kBg1, QColor(0x33, 0x33, 0x33));

    auto heading = [&](const QRectF &box, const QString &s) {
        text(p, box.left() + 18, box.top() + 30, s, sansFont(14, true), kAccent);
        p.fillRect(QRectF(box.left() + 18, box.top() + 40, box.width() - 36, 1), kPanelLine);
    };
    auto label = [&](const QRectF &box, qreal y, const QString &s) {
        text(p, box.left() + 18, y, s, sansFont(12), QColor(0xaa, 0xaa, 0xaa));
    };
    // The combo starts 150 px into the box, after the label, and ends 18 px from the box's right
    // edge. y is the label's baseline, so the box starts 18 px above it.
    auto combo = [&](const QRectF &box, qreal y, const QString &s) {
        const QRectF c(box.left() + 150, y - 18, box.width() - 168, 26);
        roundRect(p, c, 3, QColor(0x33, 0x33, 0x33), QColor(0x44, 0x44, 0x44));
        text(p, c.left() + 10, c.top() + 18, s, sansFont(12), Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xaa, 0xaa, 0xaa));
        const QPointF a(c.right() - 14, c.center().y());
        p.drawPolygon(QPolygonF({a + QPointF(-4, -2), a + QPointF(4, -2), a + QPointF(0, 3)}));
    };
    // A 16 px box whose top is 14 px above the text baseline. A white tick is drawn only when on
    // is true.
    auto check = [&](const QRectF &box, qreal y, const QString &s, bool on) {
        const QRectF b(box.left() + 18, y - 14, 16, 16);
        roundRect(p, b, 3, on ? kAccentStrong : QColor(0x33, 0x33, 0x33), QColor(0x55, 0x55, 0x55));
        if (on) {
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({b.topLeft() + QPointF(3.5, 8.5), b.topLeft() + QPointF(7, 12),
                                      b.topLeft() + QPointF(12.5, 4.5)}));
        }
        text(p, b.right() + 10, y, s, sansFont(12), kText);
    };

    // Appearance.
    heading(look, "Appearance");
    label(look, look.top() + 74, "Font family");
    combo(look, look.top() + 74, "DejaVu Serif");
    label(look, look.top() + 114, "Font size");
    // The slider track runs from 150 px into the column to 68 px before its end, leaving room for
    // the "18 pt" label. The fill and the knob both sit at 55 percent.
    const QRectF track(look.left() + 150, look.top() + 106, look.width() - 218, 4);
    roundRect(p, track, 2, QColor(0x44, 0x44, 0x44));
    roundRect(p, QRectF(track.left(), track.top(), track.width() * 0.55, 4), 2, kAccentStrong);
    p.setPen(QPen(kBg1, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(track.left() + track.width() * 0.55, track.center().y()), 8, 8);
    text(p, track.right() + 14, look.top() + 114, "18 pt", sansFont(12, true), Qt::white);

    // Fills the rest of the column below the slider, inside 18 px margins.
    const QRectF preview(look.left() + 18, look.top() + 140, look.width() - 36,
                         look.height() - 158);
    roundRect(p, preview, 4, kBg0, QColor(0x3a, 0x3a, 0x3a));
    text(p, preview.left() + 16, preview.top() + 62, "Aa", serifFont(54, true), Qt::white);
    text(p, preview.left() + 108, preview.top() + 38, "Aa", serifFont(30), kTextDim);
    text(p, preview.left() + 166, preview.top() + 38, "Aa", sansFont(22), QColor(0x99, 0x99, 0x99));
    text(p, preview.left() + 16, preview.top() + 102, "In the beginning was the Word,",
         serifFont(16), kText);
    text(p, preview.left() + 16, preview.top() + 124, "and the Word was with God.", serifFont(16),
         kText);
    text(p, preview.left() + 16, preview.top() + 146, QString::fromUtf8("\u2014 John 1:1 (KJV)"),
         sansFont(11), kAccent);

    // AI performance.
    heading(ai, "AI Assistant");
    const QRectF seg(ai.left() + 18, ai.top() + 56, ai.width() - 36, 30);
    roundRect(p, seg, 15, QColor(0x33, 0x33, 0x33));
    // The left half is filled to show it is selected. The labels are centred at one quarter and
    // three quarters of the control's width.
    roundRect(p, QRectF(seg.left() + 2, seg.top() + 2, seg.width() / 2 - 2, seg.height() - 4), 13,
              kAccentStrong);
    const QFont segFont = sansFont(12, true);
    text(p, seg.left() + seg.width() / 4 - textWidth(p, "Local AI", segFont) / 2, seg.top() + 20,
         "Local AI", segFont, Qt::white);
    text(p, seg.left() + seg.width() * 3 / 4 - textWidth(p, "Online", segFont) / 2, seg.top() + 20,
         "Online", segFont, QColor(0x99, 0x99, 0x99));

    label(ai, ai.top() + 122, "Response length");
    combo(ai, ai.top() + 122, "Concise");
    label(ai, ai.top() + 158, "AI font size");
    combo(ai, ai.top() + 158, "14");
    check(ai, ai.top() + 194, "Low RAM Mode", true);
    check(ai, ai.top() + 221, "Use GPU acceleration", true);

    // Hardware figures as a small meter.
    const QRectF meter(ai.left() + 18, ai.top() + 236, ai.width() - 36, 40);
    text(p, meter.left(), meter.top() + 14, "Memory", sansFont(11), QColor(0x99, 0x99, 0x99));
    text(p, meter.right() - textWidth(p, "5.2 / 16 GB", sansFont(11)), meter.top() + 14,
         "5.2 / 16 GB", sansFont(11), QColor(0x99, 0x99, 0x99));
    roundRect(p, QRectF(meter.left(), meter.top() + 22, meter.width(), 8), 4,
              QColor(0x33, 0x33, 0x33));
    // A 0.33 fill, close to the 5.2 of 16 GB shown above it.
    roundRect(p, QRectF(meter.left(), meter.top() + 22, meter.width() * 0.33, 8), 4, kBrightGold);

    const QRectF save(ai.right() - 148, ai.bottom() - 46, 130, 30);
    roundRect(p, save, 4, kAccentStrong);
    text(p, save.left() + (save.width() - textWidth(p, "Save Settings", sansFont(12, true))) / 2,
         save.top() + 20, "Save Settings", sansFont(12, true), Qt::white);
    p.restore();
}

} // namespace

QImage makeSlide(int number)
{
    // Painted with alpha, then converted to opaque RGB32 at the end, because the backdrop covers
    // every pixel. Slides 1 to 3 are chosen by number, and any other number draws the settings
    // slide; main uses 4.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBg0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (number) {
    case 1:
        slideBible(p);
        break;
    case 2:
        slideSermon(p);
        break;
    case 3:
        slideAi(p);
        break;
    default:
        slideSettings(p);
        break;
    }
    // Painting is ended before conversion, so the image is no longer in use by the painter.
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace art
