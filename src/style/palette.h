#pragma once

#include <QColor>
#include <QList>

// The program's colours, each named once by the role it plays.
//
// Style sheets and HTML templates are string constants, so the colours are string literals
// that join them at compile time: "color: " THEME_MUTED ";". Nothing outside this file and
// ui/theme.* spells a colour; the theme suite checks the source tree for strays and checks
// every text colour against each background it is drawn on.

// ---- Surfaces ----
#define THEME_BASE "#1e1e1e" // pages, editors, the window
#define THEME_PANEL "#252526" // side panels, lists, previews, the chat
#define THEME_RAISED "#2d2d2d" // headers, inactive tabs, boxes in a page
#define THEME_CONTROL "#333" // buttons, fields, menus
#define THEME_CONTROL_HOVER "#444"
#define THEME_CONTROL_RAISED "#3d3d3d" // a control standing on a raised surface
#define THEME_CONTROL_RAISED_HOVER "#4d4d4d"
#define THEME_CONTROL_ON "#555" // a pressed-in control
#define THEME_CONTROL_ON_HOVER "#666"
#define THEME_INPUT "#3c3c3c" // the chat's question box
#define THEME_FIELD_DARK "#222" // fields holding a key or a model name
#define THEME_DISABLED_FILL "#3a3d41"
#define THEME_ROW_HOVER "#2a2d2e"
#define THEME_SELECTED "#37373d"
#define THEME_CURRENT "#264f78" // the verse a commentary follows
#define THEME_BACKDROP "#000" // behind pictures
#define THEME_HIGHLIGHT "#ffd700" // search hits and the first highlight colour
#define THEME_ACCENT "#007acc"
#define THEME_ACCENT_HOVER "#0062a3"
#define THEME_ACCENT_BRIGHT "#4fc1ff" // a checked radio button's dot
#define THEME_CLOSE_HOVER "#e81123"
#define THEME_WARNING_FILL "#3e2723"
#define THEME_ERROR_FILL "#331111"
#define THEME_SUCCESS_FILL "#2e7d32"
#define THEME_DANGER_FILL "#d32f2f"
#define THEME_PENDING_FILL "#ffeb3b"
#define THEME_NOT_FOUND_FILL "#5a1d1d" // a find box whose words are not in the page
#define THEME_FIND_MATCH "#5c4400" // words found in a page
#define THEME_FIND_CURRENT "#8a5400" // the match the find bar stands on

// ---- Lines ----
#define THEME_DIVIDER "#333"
#define THEME_ROW_DIVIDER "#2d2d2d"
#define THEME_EDGE "#3d3d3d"
#define THEME_PREVIEW_EDGE "#3e3e42"
#define THEME_BORDER "#444"
#define THEME_BORDER_STRONG "#555"
#define THEME_BORDER_LIT "#666"
#define THEME_INDICATOR "#999" // the ring of a check box or radio button
#define THEME_GOLD "#b8860b"
#define THEME_DANGER "#f44336"
#define THEME_ERROR_EDGE "#662222"
#define THEME_NOT_FOUND_EDGE "#be1100"

// ---- Text and links ----
#define THEME_TEXT_BRIGHT "#ffffff"
#define THEME_TEXT "#d4d4d4"
#define THEME_TEXT_SOFT "#ccc"
#define THEME_CHAT_TEXT "#e0e0e0"
#define THEME_TEXT_DIM "#aaa"
#define THEME_MUTED "#888" // on pages only; too faint on a panel
#define THEME_MUTED_PANEL "#9d9d9d" // the same on panels, headers and controls
#define THEME_DISABLED "#808080"
#define THEME_LINK "#569cd6" // links, titles, references
#define THEME_LINK_LIGHT "#9cdcfe"
#define THEME_LINK_VIVID "#00aaff"
#define THEME_ERROR "#f48771"
#define THEME_WARNING "#ff9800"
#define THEME_WARNING_TEXT "#ffcc80" // on THEME_WARNING_FILL
#define THEME_SUCCESS "#4caf50"
#define THEME_KEY "#00ff00" // the API key as typed
#define THEME_CAPTION "#ce9178"
#define THEME_ON_HIGHLIGHT "black"

// ---- Highlight colours a reader can give a verse (kept in the notes file as they are) ----
#define THEME_MARK_GOLD THEME_HIGHLIGHT
#define THEME_MARK_GREEN "#98fb98"
#define THEME_MARK_BLUE "#87cefa"
#define THEME_MARK_PINK "#ffb6c1"

// ---- Sermon documents, which leave the program as files ----
#define THEME_DOC_TITLE "#4594d8"
#define THEME_DOC_HEADING "#3498db"
#define THEME_DOC_NOTE "#7f8c8d"
#define THEME_DOC_RULE "#eee"
#define THEME_DOC_LINE "#ccc"
#define THEME_DOC_QUOTE "#444"
#define THEME_DOC_QUOTE_FILL "#f9f9f9"
#define THEME_DOC_VERSE_NUMBER "#6e6e6e" // a verse number inside a quotation
#define THEME_PAPER "#ffffff"
#define THEME_PRINT_INK "#000000"
#define THEME_PRINT_FURNITURE "#444444" // page numbers and rules on paper

// ---- The splash screen ----
#define THEME_SPLASH_TEXT "#ffffff"
#define THEME_SPLASH_TRACK "#c8323232" // #aarrggbb: the progress bar's groove

namespace Palette {

// A text colour and a background it is drawn on somewhere in the program.
struct ColourPair
{
    const char *foreground;
    const char *background;
    const char *where;
};

// Every text and link colour with each background it is used on.
QList<ColourPair> textPairs();

// The WCAG 2 contrast ratio of two opaque colours, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor &first, const QColor &second);

// What the palette's readable pairs have to reach.
constexpr double kMinimumContrast = 4.5;

// The colours a verse can be highlighted in, with their names; the first is the one every
// highlight had before there was a choice.
struct NamedColour
{
    const char *name;
    const char *colour;
};
inline constexpr NamedColour kHighlightColours[] = {
    {"Gold", THEME_MARK_GOLD},
    {"Green", THEME_MARK_GREEN},
    {"Blue", THEME_MARK_BLUE},
    {"Pink", THEME_MARK_PINK},
};

inline QColor colour(const char *value)
{
    return QColor(QLatin1String(value));
}

} // namespace Palette
