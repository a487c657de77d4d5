// The mark on proofs in the Windows window: the settings kept between starts (in the registry,
// HKCU\Software\Zentavo\ZentavoImageDecode\Watermark, one REG_SZ value per ui::kKeptMark* name)
// and the mark dialog of template IDD_MARK_DIALOG.
#pragma once

#include <windows.h>

#include "mark/mark.h"

// The kept settings; a value that is missing or out of range takes its default.
zentavo::MarkSettings KeptMarkSettings();

// Keeps `settings` for the next start. On failure `*error` (when given) receives the system's reason.
bool KeepMarkSettings(const zentavo::MarkSettings& settings, std::wstring* error = nullptr);

// Shows the mark dialog over `owner` until it is closed, starting from the kept settings:
// "确定" keeps what it shows (true), "取消" and Esc keep the old settings (false).
bool ShowMarkDialog(HWND owner);
