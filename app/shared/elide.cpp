#include "shared/elide.h"

namespace zentavo::ui {

namespace {

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// `text` keeping `kept` UTF-16 units around the ellipsis, the cuts moved off surrogate pairs.
std::wstring Cut(const std::wstring& text, std::size_t kept) {
    std::size_t head = (kept + 1) / 2, tail = kept / 2;
    if (head < text.size() && IsLowSurrogate(text[head])) --head;
    std::size_t tailStart = text.size() - tail;
    if (tailStart < text.size() && IsLowSurrogate(text[tailStart])) ++tailStart;
    return text.substr(0, head) + L'\u2026' + text.substr(tailStart);
}

}  // namespace

std::wstring ElideMiddle(const std::wstring& text, int width, const std::function<int(const std::wstring&)>& measure) {
    if (measure(text) <= width) return text;
    // The widest cut that fits: widths grow with the number of characters kept.
    std::size_t fits = 0, tooMany = text.size();
    while (tooMany - fits > 1) {
        const std::size_t kept = fits + (tooMany - fits) / 2;
        (measure(Cut(text, kept)) <= width ? fits : tooMany) = kept;
    }
    return Cut(text, fits);
}

}  // namespace zentavo::ui
