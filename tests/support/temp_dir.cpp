/*
 * Path helpers and a temporary folder for each test. Tests keep paths as UTF-8 strings; NativePath
 * and Utf8Path convert them at each std::filesystem call, and Slashed makes Windows paths
 * comparable with expectations written with "/". TempDir creates a folder with a new random name
 * under the system's temp directory and, in its destructor, makes the folders in it writable and
 * then removes the whole tree. FolderNames and TreeSnapshot give sorted views, so that two calls
 * can be compared directly.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zentavo::test {

std::string Slashed(std::string path) {
#ifdef _WIN32
    // Only Windows converts. On POSIX a backslash is an ordinary character in a name, so it is
    // left as it is.
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

std::vector<std::string> Slashed(std::vector<std::string> paths) {
    for (std::string& path : paths) path = Slashed(std::move(path));
    return paths;
}

fs::path NativePath(const std::string& utf8) {
#ifdef _WIN32
    // The u8string constructor makes std::filesystem read the bytes as UTF-8 rather than in the
    // ANSI code page.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return utf8;
#endif
}

std::string Utf8Path(const fs::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // Lists only the folder's own entries, not deeper ones. directory_iterator gives no order,
    // hence the sort; a missing folder throws.
    for (const auto& entry : fs::directory_iterator(NativePath(folder))) names.push_back(Utf8Path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    // Keys are full paths that include `root`, and the map orders them, so two snapshots of one
    // tree compare entry by entry.
    for (const auto& entry : fs::recursive_directory_iterator(NativePath(root))) {
        const std::string path = Utf8Path(entry.path());
        // Tested first: a link to a folder is recorded as a link, and the iterator does not
        // descend into it.
        if (entry.is_symlink()) {
            files[path] = "<link to " + Utf8Path(fs::read_symlink(entry.path())) + ">";
        } else if (entry.is_directory()) {
            files[path] = "<folder>";
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[path].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            files[path] = "<special>";
        }
    }
    return files;
}

bool SetFileTimes(const std::string& path, FileTime accessed, FileTime modified) {
#ifdef _WIN32
    // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970-01-01.
    const auto filetime = [](FileTime t) {
        // Example: 0 s and 0 ns give 11644473600 * 10000000 = 116444736000000000 ticks;
        // nanoseconds below 100 are dropped.
        const std::uint64_t ticks = std::uint64_t((t.seconds + 11644473600LL) * 10000000 + t.nanos / 100);
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
    const HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const FILETIME a = filetime(accessed), m = filetime(modified);
    // Passing nullptr for the creation time leaves it unchanged.
    const bool ok = SetFileTime(h, nullptr, &a, &m) != 0;
    CloseHandle(h);
    return ok;
#else
    // Flags 0 follow a symlink, so the target's times change.
    const struct timespec times[2] = {{accessed.seconds, accessed.nanos}, {modified.seconds, modified.nanos}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

TempDir::TempDir() {
    // A new folder of a random name (as mkdtemp makes, which Windows lacks): create_directory
    // fails on a name already taken, so two tests never share one.
    std::random_device random;
    // A name that is already taken returns false without an error, and another name is tried. Any
    // real error throws at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("zentavo-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate.string();
            return;
        }
        if (ec) throw std::runtime_error("cannot create a temporary folder: " + ec.message());
    }
    throw std::runtime_error("cannot create a temporary folder: every name taken");
}

TempDir::~TempDir() {
    // Errors are only collected in `ec`, so the destructor never throws.
    std::error_code ec;
    // Tests may leave read-only folders behind; make everything writable before removal.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Visiting a folder comes before descending into it, so each folder is writable before its
        // children are listed. Links are skipped so that their targets keep their permissions.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // A removal that fails is ignored and leaves the folder behind.
    fs::remove_all(path_, ec);
}

std::string TempDir::MakeDir(const std::string& relative) const {
    // Joined with "/" even on Windows, where std::filesystem accepts it too.
    std::string full = *this / relative;
    // Creates any missing parents and does nothing for a folder that exists; a failure throws.
    fs::create_directories(NativePath(full));
    return full;
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::string full = *this / relative;
    fs::create_directories(NativePath(full).parent_path());
    // trunc replaces any earlier content, so a second write leaves only the new bytes.
    std::ofstream out(NativePath(full), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a file that could not be opened and a write that failed.
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

}  // namespace zentavo::test
