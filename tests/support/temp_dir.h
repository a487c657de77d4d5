// A temporary folder tree for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace zentavo::test {

// `path` with every path separator written as "/": Windows joins names with "\\", so the tests
// write an expected path once, with "/", and compare it with what the code made, both slashed.
std::string Slashed(std::string path);
std::vector<std::string> Slashed(std::vector<std::string> paths);

// The UTF-8 `path` as a std::filesystem path, and back: on Windows a narrow path would be read in
// the ANSI code page, which has no room for most names.
std::filesystem::path NativePath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// Sets the access and modification times of the file at `path` (Windows keeps them in steps of
// 100 ns). Returns false when the system refuses.
bool SetFileTimes(const std::string& path, FileTime accessed, FileTime modified);

// Every name in `folder`, hidden temporaries included, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// Every entry below `root` with its bytes ("<folder>", "<link to TARGET>", "<special>" for FIFOs,
// sockets and the like), so a test can show that nothing in a tree changed.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute path of the folder, without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Creates the folder `relative` and any missing parents inside the temp folder.
    std::string MakeDir(const std::string& relative) const;
    // Writes `bytes` to `relative`, creating missing parent folders.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

}  // namespace zentavo::test
