/*
 * Works out how readable a text colour is on its background by the WCAG 2 formula, and lists every
 * text colour with each background the program draws it on. textPairs() is plain data whose
 * entries are colour strings from palette.h. A caller turns each one into a QColor and hands the
 * two to contrastRatio(), which reduces each colour to its relative luminance through luminance()
 * and channel(). The result can then be held against kMinimumContrast. Nothing here keeps state,
 * so the functions can be called in any order.
 */
#include "style/palette.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one sRGB channel from 0..1 into linear light: a straight division at or below 0.03928, the
// gamma curve above it. Tracing 0x88 (136/255 ≈ 0.533): ((0.533 + 0.055) / 1.055)^2.4 ≈ 0.246.
// Tracing 0x1e (30/255 ≈ 0.118) gives about 0.013.
double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

} // namespace

namespace Palette {

// Each pair names the foreground first and the background second, with a note of where the program
// uses it. THEME_ON_HIGHLIGHT is the named colour "black", which QColor also parses. A colour
// missing from this list is never checked against any background.
QList<ColourPair> textPairs()
{
    // Disabled controls are left out: they are meant to recede.
    return {
        // Pages: the chapter, commentary, search, library, settings, sermon builder, help.
        {THEME_TEXT_BRIGHT, THEME_BASE, "reading text, sermon text"},
        {THEME_TEXT, THEME_BASE, "window text, psalm titles, search rows, documents"},
        {THEME_TEXT_SOFT, THEME_BASE, "welcome tour, Add Books introduction"},
        {THEME_TEXT_DIM, THEME_BASE, "settings groups, commentary headings"},
        {THEME_MUTED, THEME_BASE, "verse numbers, tips, search status, messages"},
        {THEME_LINK, THEME_BASE, "links, titles, references in search rows"},
        {THEME_LINK_VIVID, THEME_BASE, "the About box's link"},
        {THEME_CAPTION, THEME_BASE, "preparation captions"},
        {THEME_WARNING, THEME_BASE, "settings warnings"},
        {THEME_ERROR, THEME_BASE, "settings errors"},
        {THEME_DOC_TITLE, THEME_BASE, "manuscript title in the builder"},
        {THEME_DOC_HEADING, THEME_BASE, "manuscript headings in the builder"},
        {THEME_DOC_NOTE, THEME_BASE, "manuscript passage line and transitions"},
        {THEME_ON_HIGHLIGHT, THEME_HIGHLIGHT, "search hits"},
        {THEME_ON_HIGHLIGHT, THEME_MARK_GREEN, "green highlight"},
        {THEME_ON_HIGHLIGHT, THEME_MARK_BLUE, "blue highlight"},
        {THEME_ON_HIGHLIGHT, THEME_MARK_PINK, "pink highlight"},
        {THEME_TEXT_BRIGHT, THEME_CURRENT, "the verse a commentary follows"},
        {THEME_TEXT_SOFT, THEME_PANEL, "the find bar's labels"},
        {THEME_TEXT_BRIGHT, THEME_NOT_FOUND_FILL, "find words not in the page"},
        {THEME_TEXT_BRIGHT, THEME_FIND_MATCH, "a found word in a page"},
        {THEME_TEXT_BRIGHT, THEME_FIND_CURRENT, "the found word the find bar stands on"},
        {THEME_DOC_QUOTE, THEME_DOC_QUOTE_FILL, "a quotation in a sermon"},
        {THEME_DOC_VERSE_NUMBER, THEME_DOC_QUOTE_FILL, "a verse number in a quotation"},
        {THEME_PRINT_INK, THEME_PAPER, "printed sermon"},
        {THEME_PRINT_FURNITURE, THEME_PAPER, "page numbers on paper"},
        // Panels: the sidebar, the chat, previews, lists, the navigation bar.
        {THEME_TEXT, THEME_PANEL, "previews, Add Books notice"},
        {THEME_TEXT_SOFT, THEME_PANEL, "trees, lists, chat, dictionary, navigation"},
        {THEME_CHAT_TEXT, THEME_PANEL, "AI answers"},
        {THEME_MUTED_PANEL, THEME_PANEL, "preview verse numbers, chat notes, RAM figure"},
        {THEME_LINK, THEME_PANEL, "preview titles, Strong's cross-links, chat links"},
        {THEME_LINK_LIGHT, THEME_PANEL, "AI examples"},
        {THEME_SUCCESS, THEME_PANEL, "AI ready, books added"},
        {THEME_WARNING, THEME_PANEL, "AI fallback and memory warnings"},
        {THEME_ERROR, THEME_PANEL, "chat errors, navigation problems, failed imports"},
        {THEME_TEXT_BRIGHT, THEME_PANEL, "search field"},
        {THEME_CHAT_TEXT, THEME_ERROR_FILL, "error detail box"},
        {THEME_WARNING_TEXT, THEME_WARNING_FILL, "GPU and hardware warnings"},
        // Raised: headers, inactive tabs, boxes.
        {THEME_MUTED_PANEL, THEME_RAISED, "inactive tabs, close buttons"},
        {THEME_TEXT, THEME_RAISED, "commentary place"},
        {THEME_TEXT_DIM, THEME_RAISED, "panel titles, AI notes"},
        {THEME_TEXT_SOFT, THEME_RAISED, "Add Books column headers"},
        {THEME_TEXT_BRIGHT, THEME_RAISED, "preparation fields, sermon title"},
        {THEME_ERROR, THEME_RAISED, "the Stopped hint"},
        {THEME_WARNING, THEME_RAISED, "AI set-up hint"},
        // Controls.
        {THEME_TEXT_BRIGHT, THEME_CONTROL, "menus, buttons, fields, pickers"},
        {THEME_TEXT_SOFT, THEME_CONTROL, "small buttons, document name"},
        {THEME_TEXT_DIM, THEME_CONTROL, "Hide Panel"},
        {THEME_MUTED_PANEL, THEME_CONTROL, "document details"},
        {THEME_TEXT_BRIGHT, THEME_CONTROL_HOVER, "hovered buttons and menus"},
        {THEME_TEXT_SOFT, THEME_CONTROL_RAISED, "sermon subject, passage and date"},
        {THEME_TEXT_BRIGHT, THEME_CONTROL_RAISED, "welcome buttons, builder tab"},
        {THEME_TEXT_BRIGHT, THEME_CONTROL_RAISED_HOVER, "hovered welcome buttons"},
        {THEME_TEXT_BRIGHT, THEME_CONTROL_ON, "pressed-in AI buttons"},
        {THEME_TEXT_BRIGHT, THEME_CONTROL_ON_HOVER, "hovered pressed-in AI buttons"},
        {THEME_TEXT_BRIGHT, THEME_INPUT, "the question box"},
        {THEME_TEXT_BRIGHT, THEME_FIELD_DARK, "model name"},
        {THEME_KEY, THEME_FIELD_DARK, "API key"},
        {THEME_TEXT_BRIGHT, THEME_SELECTED, "selected tabs"},
        {THEME_TEXT, THEME_SELECTED, "selected rows"},
        {THEME_TEXT, THEME_ROW_HOVER, "hovered rows"},
        {THEME_TEXT_SOFT, THEME_SELECTED, "hovered navigation buttons"},
        {THEME_TEXT_BRIGHT, THEME_ACCENT, "primary buttons, chosen menu item"},
        {THEME_TEXT_BRIGHT, THEME_ACCENT_HOVER, "hovered primary buttons"},
        {THEME_TEXT_BRIGHT, THEME_CLOSE_HOVER, "hovered close buttons"},
        {THEME_TEXT_BRIGHT, THEME_SUCCESS_FILL, "AI online and running"},
        {THEME_TEXT_BRIGHT, THEME_DANGER_FILL, "AI stopped"},
        {THEME_ON_HIGHLIGHT, THEME_PENDING_FILL, "AI starting"},
        {THEME_SPLASH_TEXT, THEME_BACKDROP, "splash without its picture"},
    };
}

// Only luminance counts here; the alpha of either colour is ignored.
double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // Taking the larger luminance over the smaller makes the ratio the same in either order and
    // never below 1. Tracing #888 on #1e1e1e: (0.246 + 0.05) / (0.013 + 0.05) ≈ 4.70, which clears
    // 4.5. The same grey on THEME_PANEL (#252526, about 0.0185) gives about 4.32, which does not.
    // White on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace Palette
