// A temporary folder tree for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace zentavo::test {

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
