// Which paths count as JPEG sources.
#pragma once

#include <string>

namespace zentavo {

// True when the text after the last "." of the whole path, with ASCII letters upper-cased, is
// exactly "JPG" or "JPEG". A path without "." is tested as a whole (and so fails); a name such as
// "photo" below a folder "Trip.2017" fails because the text after the "." holds a "/".
bool IsJpegName(const std::string& path);

}  // namespace zentavo
