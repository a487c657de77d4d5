// Cutting a line of text in the middle so that it fits a width, for a window that has no
// elision of its own.
#pragma once

#include <functional>
#include <string>

namespace zentavo::ui {

// `text` as drawn in `width`: unchanged when measure(text) <= width, otherwise its first and
// last characters around "…" (U+2026), as many as fit, the head never shorter than the tail; just
// "…" when not even one character fits. `measure` gives the drawn width of a text. A surrogate
// pair is never split.
std::wstring ElideMiddle(const std::wstring& text, int width, const std::function<int(const std::wstring&)>& measure);

}  // namespace zentavo::ui
