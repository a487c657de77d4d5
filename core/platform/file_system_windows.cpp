// The Windows file system through the wide calls, every path in its "\\?\" form (any length,
// any Unicode name).
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"
#include "platform/windows_text.h"

namespace zentavo {

namespace {

// FILETIME counts 100 ns from 1601-01-01; this many seconds lie before 1970-01-01.
constexpr std::int64_t kEpochSeconds = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A viewer holding the old copy open usually lets go within moments (it reads and closes).
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplacePauseMs = 100;

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    HANDLE release() { HANDLE h = h_; h_ = INVALID_HANDLE_VALUE; return h; }
    bool Close() {
        const bool ok = !valid() || CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

Status Fail(Failure failure, DWORD error) { return Status::Fail(failure, WindowsErrorText(error)); }

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

FileTime TimeOf(const FILETIME& t) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) - kEpochSeconds * kTicksPerSecond;
    std::int64_t seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    return {seconds, static_cast<std::int32_t>(rest * 100)};
}

FILETIME FileTimeOf(const FileTime& t) {
    const std::uint64_t ticks = static_cast<std::uint64_t>((t.seconds + kEpochSeconds) * kTicksPerSecond + t.nanos / 100);
    return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

FileKind KindOf(DWORD attributes, bool followed) {
    if (!followed && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::Other;
    return FileKind::File;
}

FileStamp StampOfHandle(HANDLE h, bool followed) {
    BY_HANDLE_FILE_INFORMATION info;
    FileStamp stamp;
    if (!GetFileInformationByHandle(h, &info)) {
        stamp.kind = FileKind::Unknown;
        return stamp;
    }
    stamp.kind = KindOf(info.dwFileAttributes, followed);
    stamp.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = TimeOf(info.ftLastWriteTime);
    stamp.accessed = TimeOf(info.ftLastAccessTime);
    stamp.id = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return stamp;
}

FileStamp Lookup(const std::string& path, bool follow) {
    // Attributes only: such an open is not refused by another program's sharing mode.
    // Backup semantics: a folder can be opened too.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const Handle h(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               flags, nullptr));
    if (!h.valid()) {
        const DWORD error = GetLastError();
        FileStamp none;
        if (IsMissing(error)) return none;
        none.kind = FileKind::Unknown;
        none.error = WindowsErrorText(error);
        none.denied = error == ERROR_ACCESS_DENIED;
        return none;
    }
    return StampOfHandle(h.get(), follow);
}

bool SameFile(const FileStamp& a, const FileStamp& b) { return a.exists() && b.exists() && a.id == b.id; }

Status ReadSome(HANDLE h, unsigned char* buffer, std::size_t size, std::size_t* got) {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(h, buffer, ask, &n, nullptr)) return Fail(Failure::CannotOpen, GetLastError());
    *got = n;
    return Status::Ok();
}

class HandleReader final : public SourceReader {
public:
    explicit HandleReader(HANDLE h) : h_(h) {}
    Status Read(unsigned char* buffer, std::size_t size, std::size_t* got) override {
        return ReadSome(h_.get(), buffer, size, got);
    }

private:
    Handle h_;
};

bool WriteAll(HANDLE h, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(h, data, ask, &n, nullptr)) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Every temporary file of ours starts so: hidden by its name, and named for this program, so a
// later run can tell the ones an ended process left behind from anything else in the folder.
constexpr wchar_t kTempPrefix[] = L".zentavo-";
constexpr std::size_t kTempPrefixLength = sizeof kTempPrefix / sizeof kTempPrefix[0] - 1;
constexpr std::size_t kTempSuffixLength = 13;  // ".xxxxxxxx.tmp"

bool IsOurTemporaryName(std::wstring_view name) {
    return name.size() > kTempPrefixLength + kTempSuffixLength && name.starts_with(kTempPrefix) &&
           name.ends_with(L".tmp") && name[name.size() - kTempSuffixLength] == L'.';
}

// The temporary files of the writes in flight, so that a process told to end at once can
// remove them first. Never destroyed: the console handler may run while the process ends.
struct InFlight {
    std::mutex mutex;
    std::set<std::wstring> paths;
    bool abandoned = false;
};
InFlight& Writes() {
    static InFlight* const writes = new InFlight;
    return *writes;
}

// A new, empty temporary file `*temp` in `folder` (with its separator, in the "\\?\" form) for
// the file `name`, open for writing and recorded as in flight. Others may delete it meanwhile
// (AbandonWrites of this process): it then goes when its handle is closed.
HANDLE CreateTemporary(const std::wstring& folder, std::wstring name, std::wstring* temp) {
    static std::atomic<unsigned> counter{0};
    // Short enough that the prefix and ".xxxxxxxx.tmp" keep it within the 255-character name limit.
    if (name.size() > 200) name.resize(200);
    InFlight& writes = Writes();
    std::lock_guard<std::mutex> lock(writes.mutex);
    if (writes.abandoned) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return INVALID_HANDLE_VALUE;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L".%08x.tmp",
                      static_cast<unsigned>(GetCurrentProcessId() * 2654435761u + GetTickCount() + counter++));
        *temp = folder + kTempPrefix + name + suffix;
        const HANDLE h = CreateFileW(temp->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) writes.paths.insert(*temp);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Removes the temporary file unless it was moved into place, and forgets it.
struct TempGuard {
    const std::wstring& path;
    bool keep = false;
    ~TempGuard() {
        InFlight& writes = Writes();
        std::lock_guard<std::mutex> lock(writes.mutex);
        if (!keep) DeleteFileW(path.c_str());
        writes.paths.erase(path);
    }
};

// Moves `temp` onto `target` in one step. A read-only old copy loses that attribute first; one
// that another program holds open is tried again for a moment.
Status ReplaceWith(const std::wstring& temp, const std::wstring& target) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    DWORD readOnly = INVALID_FILE_ATTRIBUTES;  // the old copy's attributes, once it was made writable
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(temp.c_str(), target.c_str(), flags)) return Status::Ok();
        error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && readOnly == INVALID_FILE_ATTRIBUTES) {
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
                readOnly = attributes;
                --attempt;  // not a wait: try again at once
                continue;
            }
        }
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) break;
        Sleep(kReplacePauseMs);
    }
    // The old copy stays as it was, attribute included.
    if (readOnly != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), readOnly);
    std::string reason = WindowsErrorText(error);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION)
        reason += "; the old copy may be open in another program";
    return Status::Fail(Failure::CannotWrite, reason);
}

class WindowsFileSystem final : public FileSystem {
public:
    FileStamp Stat(const std::string& path) override { return Lookup(path, true); }
    FileStamp StatNoFollow(const std::string& path) override { return Lookup(path, false); }

    Status OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader, FileStamp* stamp) override {
        // Sharing everything: a photo being viewed or copied elsewhere is still read.
        Handle h(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!h.valid()) {
            const DWORD error = GetLastError();
            // A folder cannot be opened like this; it is still "not a regular file".
            const FileStamp found = Lookup(path, true);
            if (found.exists() && found.kind != FileKind::File) return Status::Fail(Failure::NotRegularFile);
            return Fail(Failure::CannotOpen, error);
        }
        if (GetFileType(h.get()) != FILE_TYPE_DISK) return Status::Fail(Failure::NotRegularFile);
        *stamp = StampOfHandle(h.get(), true);
        if (stamp->kind == FileKind::Unknown) return Fail(Failure::CannotOpen, GetLastError());
        if (stamp->kind != FileKind::File) return Status::Fail(Failure::NotRegularFile);
        *reader = std::make_unique<HandleReader>(h.release());
        return Status::Ok();
    }

    Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) override {
        *got = 0;
        const Handle h(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.valid()) return Fail(Failure::CannotOpen, GetLastError());
        while (*got < size) {
            std::size_t n = 0;
            if (Status status = ReadSome(h.get(), buffer + *got, size - *got, &n); !status.ok()) return status;
            if (n == 0) break;
            *got += n;
        }
        return Status::Ok();
    }

    Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const FileStamp* source) override {
        const std::size_t slash = LastPathSeparator(target);
        if (target.empty() || slash == target.size() - 1) return Status::Fail(Failure::CannotWrite, "no file name");
        const std::wstring wideTarget = SystemPath(target);
        const std::size_t wideSlash = wideTarget.rfind(L'\\');
        std::wstring temp;
        Handle h(CreateTemporary(wideTarget.substr(0, wideSlash + 1), wideTarget.substr(wideSlash + 1), &temp));
        if (!h.valid()) return Fail(Failure::CannotWrite, GetLastError());
        TempGuard guard{temp};

        DWORD error = ERROR_SUCCESS;
        if (!WriteAll(h.get(), data, size)) error = GetLastError();
        if (error == ERROR_SUCCESS && source != nullptr) {
            // After the last write, which would set the modification time to now.
            const FILETIME accessed = FileTimeOf(source->accessed), modified = FileTimeOf(source->modified);
            if (!SetFileTime(h.get(), nullptr, &accessed, &modified)) error = GetLastError();
        }
        // Closing can be the first to report a failed write (e.g. no space on a network drive).
        if (!h.Close() && error == ERROR_SUCCESS) error = GetLastError();
        if (error != ERROR_SUCCESS) return Fail(Failure::CannotWrite, error);

        if (source != nullptr && SameFile(Lookup(target, true), *source)) return Status::Fail(Failure::TargetIsSource);
        Status replaced = ReplaceWith(temp, wideTarget);
        guard.keep = replaced.ok();
        return replaced;
    }

    Status ListFolder(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) override {
        std::wstring pattern = SystemPath(folder);
        if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry;
        const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return Status::Ok();  // a drive root without entries
            return Fail(Failure::CannotOpen, error);
        }
        // Closes the search on every way out, exceptions from `visit` included.
        struct FindCloser {
            HANDLE h;
            ~FindCloser() { FindClose(h); }
        } closer{find};
        do {
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            visit(Utf8FromWide(name));
        } while (FindNextFileW(find, &entry));
        const DWORD error = GetLastError();
        return error == ERROR_NO_MORE_FILES ? Status::Ok() : Fail(Failure::CannotOpen, error);
    }

    Status MakeFolder(const std::string& path, bool* alreadyExists) override {
        *alreadyExists = false;
        if (CreateDirectoryW(SystemPath(path).c_str(), nullptr)) return Status::Ok();
        const DWORD error = GetLastError();
        *alreadyExists = error == ERROR_ALREADY_EXISTS;
        return Fail(Failure::CannotCreateFolder, error);
    }

    Status CurrentFolder(std::string* path) override {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        std::wstring buffer(size, L'\0');
        const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, buffer.data());
        if (length == 0 || length >= size) return Fail(Failure::CannotOpen, GetLastError());
        buffer.resize(length);
        *path = Utf8FromWide(buffer);
        return Status::Ok();
    }

    Status RealPath(const std::string& path, std::string* real) override {
        const Handle h(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.valid()) return Fail(Failure::CannotOpen, GetLastError());
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) return Fail(Failure::CannotOpen, GetLastError());
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(length + 1);
        }
        *real = Utf8FromWide(buffer);
        return Status::Ok();
    }

    bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) override {
        if (a == b) return true;
        // Ask the file system itself: make our own file under one name and look it up by the other.
        std::wstring base = SystemPath(folder);
        if (base.empty() || base.back() != L'\\') base += L'\\';
        std::wstring probe;
        Handle h(CreateTemporary(base, WideFromUtf8(a), &probe));
        if (!h.valid()) return true;  // cannot ask: take them as one, losing nothing
        h.Close();
        TempGuard guard{probe};
        std::wstring other = WideFromUtf8(b);
        if (other.size() > 200) other.resize(200);
        other = base + kTempPrefix + other + probe.substr(probe.size() - kTempSuffixLength);
        const Handle made(CreateFileW(probe.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        const Handle found(CreateFileW(other.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!made.valid() || !found.valid()) return false;
        return SameFile(StampOfHandle(made.get(), true), StampOfHandle(found.get(), true));
    }

    void RemoveLeftTemporaries(const std::string& folder) override {
        std::vector<std::wstring> left;
        std::wstring base = SystemPath(folder);
        if (base.empty() || base.back() != L'\\') base += L'\\';
        (void)ListFolder(folder, [&](const std::string& name) {
            const std::wstring wide = WideFromUtf8(name);
            if (IsOurTemporaryName(wide)) left.push_back(base + wide);
        });
        InFlight& writes = Writes();
        std::lock_guard<std::mutex> lock(writes.mutex);
        for (const std::wstring& path : left) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (writes.paths.count(path) == 0 && attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
                DeleteFileW(path.c_str());
        }
    }

    void AbandonWrites() override {
        InFlight& writes = Writes();
        std::lock_guard<std::mutex> lock(writes.mutex);
        writes.abandoned = true;
        // Each goes once its handle is closed, at the latest when the process ends.
        for (const std::wstring& path : writes.paths) DeleteFileW(path.c_str());
    }

    MachineMemory Memory() override {
        MachineMemory memory;
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (GlobalMemoryStatusEx(&status)) memory.physical = status.ullTotalPhys;
        // A job object (a container, a build service, a launcher) may hold the process to less.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
        if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
            const auto take = [&](std::uint64_t limit) {
                if (limit != 0 && (memory.limit == 0 || limit < memory.limit)) memory.limit = limit;
            };
            if (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) take(job.ProcessMemoryLimit);
            if (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_JOB_MEMORY) take(job.JobMemoryLimit);
        }
        return memory;
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static WindowsFileSystem fs;
    return fs;
}

}  // namespace zentavo
