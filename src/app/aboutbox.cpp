/*
 * Builds the About box's centred HTML from the product constants: author, sponsor link in the
 * palette's link colour, and the version compiled in.
 */
#include "app/aboutbox.h"

#include "product/productinfo.h"
#include "product/version.h"
#include "style/palette.h"

QString aboutBoxHtml()
{
    return QStringLiteral("<div style='text-align: center;'><h2>Verantis</h2><p>Created by <b>")
        + QString::fromUtf8(kAuthorName)
        + QStringLiteral("</b></p><p>Sponsored by <a style='color: " THEME_LINK_VIVID
                         "; text-decoration: "
                         "none; font-weight: bold;' href='")
        + QString::fromUtf8(kSponsorUrl) + QStringLiteral("'>") + QString::fromUtf8(kSponsorName)
        + QStringLiteral("</a></p><hr><p>Version: ") + QStringLiteral(APP_VERSION)
        + QStringLiteral("</p></div>");
}
