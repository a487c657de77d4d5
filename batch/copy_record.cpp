#include "copy_record.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "source_file.h"

namespace zentavo {

namespace {

const char kRecordStart[] = "zentavo-shrink copy ";
constexpr std::int64_t kNanosPerSecond = 1000000000;

// Granularities in nanoseconds: NTFS and SMB, microsecond tools, milliseconds, exFAT, whole
// seconds (ext3, HFS+, many shares), FAT.
constexpr std::int64_t kGranularities[] = {100, 1000, 1000000, 10000000, kNanosPerSecond, 2 * kNanosPerSecond};

// Beyond this the nanosecond count would overflow; such times are only compared exactly.
constexpr std::int64_t kMaxSeconds = 9000000000;

std::int64_t Nanos(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

std::int64_t FloorTo(std::int64_t value, std::int64_t step) {
    std::int64_t q = value / step;
    if (value % step != 0 && value < 0) --q;
    return q * step;
}

int OpenForPeek(const char* path) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // O_NOATIME keeps the check from touching the copy's dates; only the owner may ask for it.
    const int fd = open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return open(path, flags);
}

}  // namespace

std::string CopyRecordFor(const struct stat& source, const CopySettings& settings) {
    char text[300];
    int n = std::snprintf(
        text, sizeof text,
        "%sv1; src-size=%" PRIdMAX "; src-mtime=%" PRIdMAX ".%09ld; max-side=%d; quality=%d; reduction=%d; metadata=%s",
        kRecordStart, static_cast<std::intmax_t>(source.st_size), static_cast<std::intmax_t>(source.st_mtim.tv_sec),
        static_cast<long>(source.st_mtim.tv_nsec), settings.maxSide, settings.quality, kReductionVersion,
        settings.metadata == MetadataPolicy::Rights ? "rights" : "profile");
    if (settings.maxKb > 0) n += std::snprintf(text + n, sizeof text - n, "; max-kb=%d", settings.maxKb);
    if (!settings.copyright.empty()) {
        // A hash: the text may be long, and any change of it must make the copies again.
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const unsigned char c : settings.copyright) hash = (hash ^ c) * 0x100000001b3ULL;
        std::snprintf(text + n, sizeof text - n, "; copyright=%016" PRIx64, hash);
    }
    return text;
}

bool FindCopyRecord(const unsigned char* head, std::size_t size, std::string* record) {
    if (size < 2 || head[0] != 0xFF || head[1] != 0xD8) return false;
    std::size_t pos = 2;
    while (pos + 4 <= size && head[pos] == 0xFF) {
        const unsigned marker = head[pos + 1];
        const std::size_t length = std::size_t(head[pos + 2]) << 8 | head[pos + 3];
        if (length < 2 || pos + 2 + length > size) return false;
        if (marker == 0xFE) {
            const char* text = reinterpret_cast<const char*>(head + pos + 4);
            const std::size_t textSize = length - 2;
            const std::size_t startSize = sizeof kRecordStart - 1;
            if (textSize >= startSize && std::memcmp(text, kRecordStart, startSize) == 0) {
                record->assign(text, textSize);
                return true;
            }
        } else if (marker < 0xE0 || marker > 0xEF) {
            return false;  // the picture's own segments begin; a record never follows them
        }
        pos += 2 + length;
    }
    return false;
}

bool SameFileTime(const struct timespec& copy, const struct timespec& source) {
    if (copy.tv_sec == source.tv_sec && copy.tv_nsec == source.tv_nsec) return true;
    if (copy.tv_sec > kMaxSeconds || copy.tv_sec < -kMaxSeconds || source.tv_sec > kMaxSeconds ||
        source.tv_sec < -kMaxSeconds)
        return false;
    const std::int64_t c = Nanos(copy), s = Nanos(source);
    for (const std::int64_t step : kGranularities) {
        if (FloorTo(c, step) != c) continue;  // the copy keeps finer times than this
        const std::int64_t down = FloorTo(s, step);
        if (c == down || (down != s && c == down + step)) return true;
    }
    return false;
}

bool CopyIsUpToDate(const struct stat& copy, const std::string& record, const struct stat& source,
                    const std::string& wanted) {
    if (!S_ISREG(copy.st_mode)) return false;
    if (copy.st_dev == source.st_dev && copy.st_ino == source.st_ino) return false;
    if (!SameFileTime(copy.st_mtim, source.st_mtim)) return false;
    return !record.empty() && record == wanted;
}

bool CopyIsUpToDateOnDisk(const std::string& target, const struct stat& source, const std::string& wanted) {
    struct stat copy;
    if (lstat(target.c_str(), &copy) != 0) return false;
    // Most changed copies are told by their date alone, without opening them.
    if (!CopyIsUpToDate(copy, wanted, source, wanted)) return false;
    const UniqueFd fd(OpenForPeek(target.c_str()));
    if (fd.get() < 0) return false;
    unsigned char head[kCopyHeadSize];
    ssize_t got;
    do {
        got = pread(fd.get(), head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    std::string record;
    if (got <= 0 || !FindCopyRecord(head, static_cast<std::size_t>(got), &record)) return false;
    return CopyIsUpToDate(copy, record, source, wanted);
}

}  // namespace zentavo
