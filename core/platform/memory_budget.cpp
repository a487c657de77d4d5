/*
 * Hands out shares of a byte limit in strict ticket order. Reserve takes the next ticket and waits
 * on the condition variable until that ticket is served and the bytes fit. It then returns a
 * MemoryReservation whose reset, destruction or move-assignment calls Release. Release lowers the
 * total and wakes every waiter to check again.
 */
#include "platform/memory_budget.h"

#include <algorithm>
#include <utility>

namespace zentavo {

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
    if (this != &other) {
        // The share held so far goes back first; overwriting the pointer without this would leave
        // those bytes reserved for good.
        Reset();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void MemoryReservation::Reset() {
    if (budget_ != nullptr) budget_->Release(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

MemoryReservation MemoryBudget::Reserve(std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    const bool tooLarge = bytes > limit_;
    // Strict arrival order, so a large photo is not overtaken for ever by small ones.
    changed_.wait(lock, [&] {
        if (ticket != serving_ || alone_) return false;
        // Example with a limit of 1000 and 700 reserved: 300 passes and 301 waits; 1500 waits
        // until nothing is reserved.
        return tooLarge ? reserved_ == 0 : reserved_ + bytes <= limit_;
    });
    ++serving_;
    reserved_ += bytes;
    alone_ = tooLarge;
    lock.unlock();
    changed_.notify_all();  // the next in line may fit as well
    return MemoryReservation(this, bytes);
}

void MemoryBudget::Release(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reserved_ -= bytes;
        // Only a request larger than the limit sets alone_, and it is then the sole holder, so the
        // total falling to 0 ends its hold.
        if (reserved_ == 0) alone_ = false;
    }
    changed_.notify_all();
}

std::uint64_t MemoryBudget::reserved() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reserved_;
}

std::size_t MemoryBudget::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(nextTicket_ - serving_);
}

std::uint64_t DefaultMemoryBudget(std::uint64_t physicalBytes, std::uint64_t groupLimitBytes) {
    constexpr std::uint64_t kFloor = 512ULL << 20;
    std::uint64_t total = physicalBytes;
    if (groupLimitBytes != 0 && (total == 0 || groupLimitBytes < total)) total = groupLimitBytes;
    // Example: 16 GiB physical with a 4 GiB group limit gives 1 GiB; 1 GiB physical and no limit
    // gives 256 MiB, raised to 512 MiB.
    return std::max(total / 4, kFloor);
}

std::uint64_t SystemMemoryBudget(FileSystem& fs) {
    const MachineMemory memory = fs.Memory();
    return DefaultMemoryBudget(memory.physical, memory.limit);
}

}  // namespace zentavo
