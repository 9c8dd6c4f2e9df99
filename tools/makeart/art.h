/*
 * Shared interface of the image generator. renderIcon draws one sidebar glyph into a transparent
 * square, and makeSplash and makeSlide build the splash and welcome images. The palette and font
 * helpers give the icon and slide code the same colours and fonts, and the slides call renderIcon
 * again for their mock sidebar.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

namespace art {

enum class Icon { Bible, Library, Search, Sermon, Ai, Setting, Dictionary };

// Two-stop vertical fill of a glyph plus its accent colours.
struct IconStyle
{
    QColor top {0xf6, 0xf6, 0xf6};
    QColor bottom {0xc4, 0xc4, 0xc4};
    QColor gold {0xde, 0xaa, 0x28};
    QColor blue {0x56, 0x9c, 0xd6};
};

// Program palette.
inline const QColor kBg0 {0x1e, 0x1e, 0x1e};
inline const QColor kBg1 {0x25, 0x25, 0x26};
inline const QColor kBg2 {0x2d, 0x2d, 0x2d};
inline const QColor kText {0xd4, 0xd4, 0xd4};
inline const QColor kTextDim {0xcc, 0xcc, 0xcc};
inline const QColor kAccent {0x56, 0x9c, 0xd6};
inline const QColor kAccentStrong {0x00, 0x7a, 0xcc};
inline const QColor kGold {0xb8, 0x86, 0x0b};

// size is the pixel edge of the square result; the glyph's 100-unit grid is scaled to fill it.
QImage renderIcon(Icon kind, int size, const IconStyle &style = IconStyle());
QImage makeSplash();
QImage makeSlide(int number);

QFont sansFont(int pixelSize, bool bold = false);
QFont serifFont(int pixelSize, bool bold = false, bool italic = false);

} // namespace art
