#include "jpeg/jpeg_name.h"

namespace zentavo {

bool IsJpegName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    // Only ASCII a-z are folded: bytes of other scripts never match, whatever the locale.
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension == "JPG" || extension == "JPEG";
}

}  // namespace zentavo
