#include "platform/control_group.h"

#include <exception>
#include <fstream>
#include <vector>

namespace zentavo {

namespace {

// The first line of a file as a byte count; 0 when missing, "max" or not a number.
std::uint64_t ReadLimitFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return 0;  // beyond 64 bits: no limit worth the name
    }
}

void TakeLower(std::uint64_t candidate, std::uint64_t* lowest) {
    if (candidate != 0 && (*lowest == 0 || candidate < *lowest)) *lowest = candidate;
}

}  // namespace

std::uint64_t ControlGroupMemoryLimit(const std::string& cgroupRoot) {
    // v1 reports "no limit" as a huge number near 2^63; anything beyond 2^60 counts as none.
    constexpr std::uint64_t kUnlimited = 1ULL << 60;
    std::uint64_t lowest = 0;
    // The group's own folder is named in /proc/self/cgroup ("0::/path" for v2,
    // "N:memory:/path" for v1); inside a container the root itself is the group.
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::vector<std::string> candidates = {cgroupRoot + "/memory.max",
                                           cgroupRoot + "/memory/memory.limit_in_bytes"};
    while (std::getline(groups, line)) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) candidates.push_back(cgroupRoot + path + "/memory.max");
        if (controllers == "memory")
            candidates.push_back(cgroupRoot + "/memory" + path + "/memory.limit_in_bytes");
    }
    for (const std::string& file : candidates) {
        const std::uint64_t limit = ReadLimitFile(file);
        if (limit < kUnlimited) TakeLower(limit, &lowest);
    }
    return lowest;
}

}  // namespace zentavo
