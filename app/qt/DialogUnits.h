// Dialog units: the layout grid of the window, tied to the size of the dialog font.
#pragma once

#include <QFont>
#include <QRect>

namespace zentavo::app {

// Converts a rectangle in dialog units to pixels for `font`, by the classic dialog-manager rule:
// x and widths times the average character width / 4, y and heights times the character
// height / 8, each rounded to the nearest pixel. The character height is the pitch of one text
// line as Qt draws it (line spacing rounded up to whole pixels), so that 8 units hold exactly
// one line of a multi-line label, as the layout assumes.
QRect DluToPixels(const QRect& dlu, const QFont& font);

// The 9-point dialog font, from a Chinese font where one is installed: every text of the windows
// is Chinese, and the layout grid must be measured on the font that draws it (a Latin font
// with Chinese glyphs borrowed from another one makes lines taller and wider than measured).
QFont DialogFont(QFont base);

}  // namespace zentavo::app
