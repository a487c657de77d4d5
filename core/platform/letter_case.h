// Names that differ only in letter case, as a file system that ignores case sees them.
#pragma once

#include <string>
#include <string_view>

namespace zentavo {

// `utf8` with every letter in upper case (simple case mapping, every script): two names with
// the same key may be one name on a file system that ignores case. Bytes that are not UTF-8 are
// kept as they are. Whether they are one name there is for the file system to say
// (FileSystem::SameEntryName); the key only finds the names worth asking about.
std::string LetterCaseKey(std::string_view utf8);

}  // namespace zentavo
