/*
 * Stores progress and message, then drawContents lays them over the image at fixed offsets
 * measured from the bottom edge.
 */
#include "app/verantissplash.h"

#include "style/palette.h"

#include <QPainter>

namespace {
constexpr int kMargin = 20;
constexpr int kBarHeight = 10;
} // namespace

VerantisSplash::VerantisSplash(const QPixmap &pixmap) : QSplashScreen(pixmap)
{
    m_progress = 0;
}

void VerantisSplash::setProgress(int value, const QString &message)
{
    m_progress = value;
    m_message = message;
    repaint();
}

void VerantisSplash::setVersion(const QString &version)
{
    m_version = version;
    repaint();
}

void VerantisSplash::drawContents(QPainter *painter)
{
    QSplashScreen::drawContents(painter);

    // Example: on a 400×300 pixmap the track spans 360 px from x 20 at y 270..280. The message
    // baseline sits at 260 and the version at 240. Progress 50 fills 180 px.
    const int barWidth = width() - 2 * kMargin;
    const int barTop = height() - kMargin - kBarHeight;

    painter->setPen(Palette::colour(THEME_SPLASH_TEXT));
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(kMargin, barTop - 30, m_version);
    painter->drawText(kMargin, barTop - 10, m_message);

    painter->setPen(Qt::NoPen);
    painter->setBrush(Palette::colour(THEME_SPLASH_TRACK));
    painter->drawRect(kMargin, barTop, barWidth, kBarHeight);
    painter->setBrush(Palette::colour(THEME_GOLD));
    painter->drawRect(kMargin, barTop, m_progress * barWidth / 100, kBarHeight);
}
