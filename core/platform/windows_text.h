// The Windows boundary: UTF-8 inside, UTF-16 for the wide ("W") calls, paths of any length.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace zentavo {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// `path` as the wide file calls take it at any length: an absolute path in its "\\?\" form
// ("\\?\UNC\server\share\..." for a share) with "/" turned into "\", repeated separators folded
// and "." and ".." resolved as the system resolves them in a short path (never above the root);
// a path already in that form as it is; any other path only turned into UTF-16.
std::wstring SystemPath(const std::string& path);

// The system's text for a GetLastError() code, without the trailing full stop and line break.
std::string WindowsErrorText(unsigned long error);

}  // namespace zentavo

#endif
