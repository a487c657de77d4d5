// How much memory one decode takes, and the batch's budget that decodes reserve it from.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "size_rule.h"

struct jpeg_decompress_struct;

namespace zentavo {

// What the header of a JPEG says about the memory its reduced decode needs.
struct DecodeShape {
    int width = 0;   // stored size of the frame
    int height = 0;
    int components = 0;                  // in the file, 1..4
    int hSamp[4] = {1, 1, 1, 1};         // sampling factors of each component
    int vSamp[4] = {1, 1, 1, 1};
    // Progressive, or a sequential file whose first scan lacks some components: libjpeg then
    // holds the coefficients of the whole picture until the last scan is read.
    bool multiScan = false;
    int dctScale = 8;                    // the picture is decoded at dctScale/8 (1, 2, 4 or 8)
    int outComponents = 3;               // samples per decoded pixel: 1 grey, 3 RGB, 4 CMYK
    int targetWidth = 0;                 // the reduced copy (the largest, when several)
    int targetHeight = 0;
    int otherSizes = 0;                  // further copies averaged from the same decoded rows
    std::uint64_t otherPixels = 0;       // their pixels together
};

struct DecodeFootprint {
    std::uint64_t coefficients = 0;  // libjpeg's whole-picture coefficient arrays (0 when streaming)
    std::uint64_t total = 0;         // everything one photo holds at its peak, coefficients included
};

// The memory one photo takes at its peak, from decode to the encoded copy: libjpeg's buffers
// (the whole-picture coefficients of a multi-scan file, else a few rows of blocks and samples at
// the decoded size), our row buffers and averaging sums, the reduced picture and its encoding.
// Pure; components outside 1..4 or sampling factors outside 1..4 give a zero footprint.
DecodeFootprint EstimateDecodeMemory(const DecodeShape& shape);

// The shape of a decode whose header has been read (jpeg_read_header) and whose scale is set,
// making the copies `targets` (at least one) from the same decoded rows.
DecodeShape ShapeOfDecode(const jpeg_decompress_struct& cinfo, int outComponents,
                          const std::vector<PixelSize>& targets);

class MemoryBudget;

// A share of a MemoryBudget, given back when the object is destroyed or reset. Move-only.
class MemoryReservation {
public:
    MemoryReservation() = default;
    MemoryReservation(MemoryReservation&& other) noexcept;
    MemoryReservation& operator=(MemoryReservation&& other) noexcept;
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;
    ~MemoryReservation() { Reset(); }

    void Reset();
    std::uint64_t bytes() const { return bytes_; }

private:
    friend class MemoryBudget;
    MemoryReservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

// The memory the photos being decoded at once may hold together. Requests are served in the
// order they arrive: one that does not fit in what is left waits (and so do those behind it)
// until enough is given back; one larger than the whole budget waits until nothing is reserved
// and then holds everything alone until it is given back. So no more than `limit` is ever
// reserved, apart from that one photo alone, and a waiting request never blocks forever: every
// holder gives back without waiting for anything. Safe to use from several threads.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Blocks until `bytes` can be reserved, then reserves them.
    MemoryReservation Reserve(std::uint64_t bytes);

    std::uint64_t limit() const { return limit_; }
    std::uint64_t reserved() const;
    std::size_t waiting() const;  // requests blocked in Reserve right now

private:
    friend class MemoryReservation;
    void Release(std::uint64_t bytes);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t reserved_ = 0;
    bool alone_ = false;           // a request larger than the limit holds the budget
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;    // the ticket whose turn it is
};

// The default budget for a machine with `physicalBytes` of memory and a control-group limit of
// `groupLimitBytes` (0 when none): a quarter of the smaller, at least 512 MiB.
std::uint64_t DefaultMemoryBudget(std::uint64_t physicalBytes, std::uint64_t groupLimitBytes);

// The control-group memory limit of this process read below `cgroupRoot` (normally
// "/sys/fs/cgroup"): cgroup v2 memory.max or v1 memory.limit_in_bytes, the lowest found; 0 when
// none is set.
std::uint64_t ControlGroupMemoryLimit(const std::string& cgroupRoot = "/sys/fs/cgroup");

// DefaultMemoryBudget for this machine and process, with the control-group files read below
// `root` + "sys/fs/cgroup" (another root lets a test stand in for the system's files).
std::uint64_t SystemMemoryBudget(const std::string& root = "/");

}  // namespace zentavo
