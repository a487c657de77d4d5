/*
 * Converts between the UTF-8 used inside and the UTF-16 of the wide Windows calls, rewrites
 * absolute paths into the long "\\?\" form and turns system error codes into text. Each conversion
 * asks the system for the length first, then fills a string of exactly that size.
 */
#include "platform/windows_text.h"

#include <windows.h>

#include <vector>

#include "platform/path_syntax.h"

namespace zentavo {

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    // With no output buffer, the call only returns the length needed, in UTF-16 units.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring SystemPath(const std::string& path) {
    // The long form turns off the system's own handling of "." and "..", so a path already in it
    // passes untouched; a relative path has no root to resolve against.
    if (path.starts_with("\\\\?\\") || !IsAbsolutePath(path)) return WideFromUtf8(path);
    const std::size_t rootLength = PathRootLength(path);
    std::string root = path.substr(0, rootLength);
    for (char& c : root)
        if (c == '/') c = '\\';
    if (root.back() != '\\') root.push_back('\\');
    // "\\server\share\" becomes "\\?\UNC\server\share\"; "D:\" becomes "\\?\D:\".
    std::string result = root.starts_with("\\\\") ? "\\\\?\\UNC\\" + root.substr(2) : "\\\\?\\" + root;
    // Components are kept only after `base`, so a ".." with nothing kept is dropped: "D:\..\x"
    // becomes "\\?\D:\x".
    const std::size_t base = result.size();
    std::vector<std::size_t> starts;  // where each kept component begins in `result`
    std::size_t start = rootLength;
    // Using `<=` lets the text after the last separator be read as a component; start then passes
    // the end and the loop stops.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        const std::string_view part(path.data() + start, end - start);
        if (part == "..") {
            if (!starts.empty()) {
                // Cutting back to the recorded start removes the separator before the component as
                // well: "\\?\D:\a\b" followed by ".." gives "\\?\D:\a".
                result.resize(starts.back());
                starts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            if (result.size() > base) result.push_back('\\');
            starts.push_back(result.size() > base ? result.size() - 1 : result.size());
            result.append(part);
        }
        start = end + 1;
    }
    return WideFromUtf8(result);
}

std::string WindowsErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length != 0 ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // A failed lookup gives "error " followed by the number instead of empty text.
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace zentavo
