// The record a copy carries of what it was made from, and the test whether an existing copy is
// still up to date, so that a re-run only makes the copies whose source or settings changed.
#pragma once

#include <cstddef>
#include <string>

#include "jpeg/copy_settings.h"
#include "mark/mark.h"
#include "platform/file_system.h"

namespace zentavo {

// Version of the reduction: raise it whenever the pixels or the encoding of a copy change, so
// that every copy made before is made again on the next run.
constexpr int kReductionVersion = 2;

// The bytes of the first part of a copy that CopyIsUpToDateOnDisk reads; the record lies well
// inside them (it follows SOI and the JFIF or Adobe header).
constexpr std::size_t kCopyHeadSize = 1024;

// Version of the record's layout: raise it when the record text changes, so that copies carrying
// an older record are made again once.
constexpr int kRecordVersion = 2;

// The record text for a copy of the file described by `source` (its size and modification time,
// to the nanosecond) made with `settings` by this reduction version:
// "zentavo-shrink copy v2; sha256=" and the 64 hex digits of the SHA-256 digest of those fields
// (the maximum side, quality, size limit, metadata policy and copyright text among them). Equal
// fields give equal records; the record reveals none of the values. Plain ASCII, under 300 bytes.
// With a `mark`, its settings and the digest of its file (Mark::RecordText) are among the fields;
// without one the record is the one copies made before marks existed carry.
std::string CopyRecordFor(const FileStamp& source, const CopySettings& settings, const Mark* mark = nullptr);

// Finds our record among the marker segments at the start of a JPEG file image `head` (the first
// `size` bytes of the file): the first COM segment whose text starts like a record, reached
// through APPn and COM segments only and lying wholly inside `head`. Fills `record` with its text.
bool FindCopyRecord(const unsigned char* head, std::size_t size, std::string* record);

// Whether a copy's modification time stands for the source's. Equal times match; so does a
// copy time that is the source time rounded down or up to a granularity that file systems keep
// (100 ns, 1 µs, 1 ms, 10 ms, 1 s, 2 s) when the copy time is a whole multiple of it: a copy on
// FAT, exFAT or a network share keeps only such a coarse time, however exactly it was set.
bool SameFileTime(const FileTime& copy, const FileTime& source);

// The up-to-date test. `copy` is the target as found (links not followed), `record` the record
// found in its first bytes (empty when none), `source` the open source and `wanted` CopyRecordFor it.
// Up to date when the target is a regular file (not a link, not a folder), not the source itself,
// its modification time is the source's (SameFileTime), and its record equals `wanted` exactly.
bool CopyIsUpToDate(const FileStamp& copy, const std::string& record, const FileStamp& source,
                    const std::string& wanted);

// The same test on the file at `target` in `fs`: one lookup (StatNoFollow), and one read of its
// first kCopyHeadSize bytes when the lookup does not already decide. Any failure to look counts
// as "not up to date". Leaves the copy's access time alone where the system allows. Thread-safe.
bool CopyIsUpToDateOnDisk(FileSystem& fs, const std::string& target, const FileStamp& source,
                          const std::string& wanted);

}  // namespace zentavo
