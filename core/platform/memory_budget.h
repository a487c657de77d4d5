// The batch's memory budget that the photos being decoded reserve their memory from.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/file_system.h"

namespace zentavo {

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

// DefaultMemoryBudget for the memory `fs` reports.
std::uint64_t SystemMemoryBudget(FileSystem& fs = SystemFileSystem());

}  // namespace zentavo
