// Fitting the dialogs' controls to their texts at any display scaling: the templates size each
// control for its text at 100 %, in dialog units; at 125 %, 150 % or 200 % a Chinese character
// grows by another rounding than the unit, so a text that just fits at 100 % may not fit there.
#pragma once

#include <windows.h>

#include <string>

// Pixels the widest line of `text` takes in `control`'s own font.
int TextWidth(HWND control, const std::wstring& text);

// Pixels the own text of control `id` of `dialog` takes in its font.
int OwnTextWidth(HWND dialog, int id);

// Pixels a check box needs beside its text: the box and the gap after it, as drawn at this
// display scaling.
int CheckBoxExtra(HWND checkBox);

// Widens control `id` to `width` pixels where it is narrower: from its right edge towards the
// window's edge (`growRight`), else from its left edge to the left, which keeps it against what
// follows it. Never past the window's client area.
void WidenTo(HWND dialog, int id, int width, bool growRight);

// Moves control `after` to the right, keeping its size, where it comes closer than `gapUnits`
// dialog units to the right edge of control `before` (which may have been widened).
void KeepRightOf(HWND dialog, int before, int after, int gapUnits);
