#pragma once

#include "style/palette.h"

// Style sheets that several widgets share, built from the palette.
namespace Theme {

// The cross that closes a side panel: grey in its header until the pointer is on it.
inline constexpr char kCloseButtonStyle[] =
    "QPushButton { border: none; color: " THEME_MUTED_PANEL "; font-size: 18px; } "
    "QPushButton:hover { color: " THEME_TEXT_BRIGHT "; background-color: " THEME_CLOSE_HOVER "; }";

// A page-wide list of results: search hits, the library's books.
inline constexpr char kResultListStyle[] =
    "QListWidget { background-color: " THEME_BASE "; border: 1px solid " THEME_DIVIDER
    "; color: " THEME_TEXT "; font-size: 16px; outline: none; }QListWidget::item { padding: "
    "15px; border-bottom: 1px solid " THEME_ROW_DIVIDER "; }QListWidget::item:hover { "
    "background-color: " THEME_ROW_HOVER
    "; }QListWidget::item:selected { background-color: " THEME_SELECTED
    "; border-left: 4px solid " THEME_ACCENT "; }";

// For rich text that brings links without a colour of their own (a lexicon's cross-links):
// the default link blue is unreadable on the dark panels.
inline constexpr char kLinkStyle[] = "a { color: " THEME_LINK "; }";

} // namespace Theme
