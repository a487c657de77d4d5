#include "batch/copy_record.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "batch/sha256.h"

namespace zentavo {

namespace {

const char kRecordStart[] = "zentavo-shrink copy ";
constexpr std::int64_t kNanosPerSecond = 1000000000;

// Granularities in nanoseconds: NTFS and SMB, microsecond tools, milliseconds, exFAT, whole
// seconds (ext3, HFS+, many shares), FAT.
constexpr std::int64_t kGranularities[] = {100, 1000, 1000000, 10000000, kNanosPerSecond, 2 * kNanosPerSecond};

// Beyond this the nanosecond count would overflow; such times are only compared exactly.
constexpr std::int64_t kMaxSeconds = 9000000000;

std::int64_t Nanos(const FileTime& t) {
    return t.seconds * kNanosPerSecond + t.nanos;
}

std::int64_t FloorTo(std::int64_t value, std::int64_t step) {
    std::int64_t q = value / step;
    if (value % step != 0 && value < 0) --q;
    return q * step;
}

}  // namespace

std::string CopyRecordFor(const FileStamp& source, const CopySettings& settings, const Mark* mark) {
    // The fields in full, then only their digest goes into the copy: the source's size and
    // modification time (a camera original's capture time) must not be readable from it.
    char fields[256];
    std::snprintf(fields, sizeof fields,
                  "src-size=%" PRIdMAX "; src-mtime=%" PRIdMAX ".%09ld; max-side=%d; quality=%d; reduction=%d; "
                  "metadata=%s; max-kb=%d; ",
                  static_cast<std::intmax_t>(source.size), static_cast<std::intmax_t>(source.modified.seconds),
                  static_cast<long>(source.modified.nanos), settings.maxSide, settings.quality, kReductionVersion,
                  settings.metadata == MetadataPolicy::Rights ? "rights" : "profile", settings.maxKb);
    // The mark's field comes before the copyright text, which runs to the end, so no text can
    // pass for a mark; without a mark the fields are those of copies made before marks existed.
    const std::string markField = mark != nullptr ? mark->RecordText() + "; " : std::string();
    return std::string(kRecordStart) + "v" + std::to_string(kRecordVersion) + "; sha256=" +
           Sha256Hex(fields + markField + "copyright=" + settings.copyright);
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

bool SameFileTime(const FileTime& copy, const FileTime& source) {
    if (copy == source) return true;
    if (copy.seconds > kMaxSeconds || copy.seconds < -kMaxSeconds || source.seconds > kMaxSeconds ||
        source.seconds < -kMaxSeconds)
        return false;
    const std::int64_t c = Nanos(copy), s = Nanos(source);
    for (const std::int64_t step : kGranularities) {
        if (FloorTo(c, step) != c) continue;  // the copy keeps finer times than this
        const std::int64_t down = FloorTo(s, step);
        if (c == down || (down != s && c == down + step)) return true;
    }
    return false;
}

bool CopyIsUpToDate(const FileStamp& copy, const std::string& record, const FileStamp& source,
                    const std::string& wanted) {
    if (copy.kind != FileKind::File) return false;
    if (copy.id == source.id) return false;
    if (!SameFileTime(copy.modified, source.modified)) return false;
    return !record.empty() && record == wanted;
}

bool CopyIsUpToDateOnDisk(FileSystem& fs, const std::string& target, const FileStamp& source,
                          const std::string& wanted) {
    const FileStamp copy = fs.StatNoFollow(target);
    // Most changed copies are told by their date alone, without opening them.
    if (!CopyIsUpToDate(copy, wanted, source, wanted)) return false;
    unsigned char head[kCopyHeadSize];
    std::size_t got = 0;
    std::string record;
    if (!fs.ReadHead(target, head, sizeof head, &got).ok() || !FindCopyRecord(head, got, &record)) return false;
    return CopyIsUpToDate(copy, record, source, wanted);
}

}  // namespace zentavo
