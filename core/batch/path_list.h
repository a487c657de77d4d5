// An ordered list of paths: the image list and the folder list of one batch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentavo {

// Keeps paths in the order they were appended; never sorts, removes or merges duplicates, so a
// folder dropped twice is listed (and handled) twice.
class PathList {
public:
    void Append(const std::string& path) { paths_.push_back(path); }
    std::size_t Size() const { return paths_.size(); }
    bool Empty() const { return paths_.empty(); }
    const std::string& operator[](std::size_t index) const { return paths_[index]; }

    auto begin() const { return paths_.begin(); }
    auto end() const { return paths_.end(); }

private:
    std::vector<std::string> paths_;
};

}  // namespace zentavo
