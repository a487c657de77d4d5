// The memory a photo reserves, the budget that admits photos, and the default budget.
#include "platform/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/control_group.h"
#include "jpeg/decode_estimate.h"
#ifndef _WIN32
#include "platform/file_system_posix.h"
#endif
#include "support/temp_dir.h"

namespace zentavo {
namespace {

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kGiB = 1ULL << 30;

// ---- the estimate --------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    DecodeShape shape;
    std::uint64_t coefficients;  // libjpeg's whole-picture arrays: padded blocks x 128 + row pointers
};

DecodeShape Shape(int w, int h, int components, int hs, int vs, bool multiScan, int scale = 1) {
    DecodeShape s;
    s.width = w;
    s.height = h;
    s.components = components;
    s.hSamp[0] = hs;
    s.vSamp[0] = vs;
    s.multiScan = multiScan;
    s.dctScale = scale;
    s.outComponents = components == 1 ? 1 : components == 4 ? 4 : 3;
    s.targetWidth = 1000;
    s.targetHeight = 1000 * h / w;
    return s;
}

class EstimateShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EstimateShapeTest, CoefficientArraysFollowTheBlockLayout) {
    const ShapeCase& c = GetParam();
    const DecodeFootprint footprint = EstimateDecodeMemory(c.shape);
    EXPECT_EQ(footprint.coefficients, c.coefficients);
    EXPECT_GT(footprint.total, footprint.coefficients);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EstimateShapeTest,
    ::testing::Values(
        // 13334 x 7500: 1667 x 938 blocks at full resolution.
        ShapeCase{"Progressive444At100MP", Shape(13334, 7500, 3, 1, 1, true),
                  3 * (1667ULL * 938 * 128 + 938 * 8)},
        // Luma padded to whole 2 x 2 block groups (1668 x 938), chroma 834 x 469.
        ShapeCase{"Progressive420At100MP", Shape(13334, 7500, 3, 2, 2, true),
                  1668ULL * 938 * 128 + 938 * 8 + 2 * (834ULL * 469 * 128 + 469 * 8)},
        // 4:2:2: luma 1668 x 938, chroma 834 x 938.
        ShapeCase{"Progressive422At100MP", Shape(13334, 7500, 3, 2, 1, true),
                  1668ULL * 938 * 128 + 938 * 8 + 2 * (834ULL * 938 * 128 + 938 * 8)},
        ShapeCase{"ProgressiveGrey", Shape(4001, 3000, 1, 1, 1, true), 501ULL * 375 * 128 + 375 * 8},
        ShapeCase{"ProgressiveCmyk", Shape(4000, 3001, 4, 1, 1, true), 4 * (500ULL * 376 * 128 + 376 * 8)},
        ShapeCase{"BaselineStreams", Shape(13334, 7500, 3, 2, 2, false), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EstimateTest, BadShapesReserveNothing) {
    DecodeShape badScale = Shape(100, 100, 3, 2, 2, false, 3);
    EXPECT_EQ(EstimateDecodeMemory(badScale).total, 0u);
    EXPECT_EQ(EstimateDecodeMemory(Shape(100, 100, 5, 1, 1, true)).total, 0u);
    EXPECT_EQ(EstimateDecodeMemory(Shape(100, 100, 3, 5, 1, true)).total, 0u);
    DecodeShape empty;
    EXPECT_EQ(EstimateDecodeMemory(empty).total, 0u);
}

// A baseline photo streams a few rows even at full size; a progressive one holds every coefficient.
TEST(EstimateTest, BaselineCostsRowsProgressiveThePicture) {
    for (int scale : {1, 2, 4, 8}) {
        EXPECT_LT(EstimateDecodeMemory(Shape(13334, 7500, 3, 2, 2, false, scale)).total, 32 * kMiB)
            << "scale " << scale;
    }
    EXPECT_GT(EstimateDecodeMemory(Shape(13334, 7500, 3, 2, 2, true, 1)).total, 300'000'000u);
}

// ---- the budget ----------------------------------------------------------------------------

// Every wait below has a deadline, so a budget that blocks or grants the wrong request fails the
// test in seconds instead of hanging it until the test runner's timeout.
constexpr auto kDeadline = std::chrono::seconds(20);

// Spins until `done` holds; false when the deadline passed first.
bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A thread blocked in Reserve for good can be neither joined nor left running: the test fails
// with `what` and the process ends.
[[noreturn]] void FailStuck(const std::string& what) {
    ADD_FAILURE() << what << " within " << kDeadline.count() << " s";
    std::fflush(stdout);
    std::_Exit(1);
}

// Waits until `count` requests are blocked in Reserve, or `granted` holds (a request went through
// that should have waited); true when they are blocked.
bool AwaitWaiting(const MemoryBudget& budget, std::size_t count, const std::function<bool()>& granted) {
    Eventually([&] { return budget.waiting() >= count || granted(); });
    return budget.waiting() >= count && !granted();
}

TEST(MemoryBudgetTest, ReservationsThatFitAreGrantedAtOnceAndGivenBack) {
    MemoryBudget budget(100);
    {
        MemoryReservation a = budget.Reserve(60);
        MemoryReservation b = budget.Reserve(40);
        EXPECT_EQ(budget.reserved(), 100u);
        MemoryReservation moved = std::move(a);
        EXPECT_EQ(a.bytes(), 0u);
        moved.Reset();
        EXPECT_EQ(budget.reserved(), 40u);
    }
    EXPECT_EQ(budget.reserved(), 0u);
}

// A request made on a thread of its own; it holds what it is granted until Finish.
class Requester {
public:
    Requester(MemoryBudget& budget, std::uint64_t bytes)
        : budget_(budget), thread_([this, &budget, bytes] {
              MemoryReservation r = budget.Reserve(bytes);
              granted_ = true;
              while (!release_) std::this_thread::yield();
          }) {}
    ~Requester() { Finish(); }
    bool granted() const { return granted_; }
    // True once `waiting` requests, this one among them, are blocked; false when it was granted.
    bool AwaitBlocked(std::size_t waiting = 1) const {
        return AwaitWaiting(budget_, waiting, [this] { return granted_.load(); });
    }
    void AwaitGranted() const {
        if (!Eventually([this] { return granted_.load(); })) FailStuck("a request was never granted");
    }
    void Finish() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    const MemoryBudget& budget_;
    std::atomic<bool> granted_{false}, release_{false};
    std::thread thread_;  // last, so it starts once the flags exist
};

TEST(MemoryBudgetTest, APhotoThatDoesNotFitWaitsForARelease) {
    MemoryBudget budget(100);
    MemoryReservation held = budget.Reserve(70);
    Requester worker(budget, 40);
    EXPECT_TRUE(worker.AwaitBlocked()) << "granted 40 beside 70 of 100";
    held.Reset();
    worker.AwaitGranted();
    EXPECT_EQ(budget.reserved(), 40u);
    worker.Finish();
    EXPECT_EQ(budget.reserved(), 0u);
}

// One larger than the whole budget waits until nothing is reserved, then holds it alone: even a
// request of one byte waits until it is given back.
TEST(MemoryBudgetTest, APhotoLargerThanTheBudgetRunsAlone) {
    MemoryBudget budget(100);
    MemoryReservation small = budget.Reserve(10);
    Requester big(budget, 250);
    EXPECT_TRUE(big.AwaitBlocked()) << "granted more than the budget while 10 were held";
    small.Reset();
    big.AwaitGranted();
    EXPECT_EQ(budget.reserved(), 250u);
    Requester tiny(budget, 1);
    EXPECT_TRUE(tiny.AwaitBlocked()) << "granted 1 beside a request larger than the budget";
    big.Finish();
    tiny.AwaitGranted();
    EXPECT_EQ(budget.reserved(), 1u);
}

// Requests are served in arrival order: a small one that would fit does not overtake a waiting
// large one, which would otherwise wait for as long as small ones keep coming.
TEST(MemoryBudgetTest, RequestsAreServedInArrivalOrder) {
    MemoryBudget budget(100);
    MemoryReservation held = budget.Reserve(90);
    std::vector<int> order;
    std::mutex orderMutex;
    const auto grantedAny = [&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        return !order.empty();
    };
    auto request = [&](int id, std::uint64_t bytes) {
        MemoryReservation r = budget.Reserve(bytes);
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(id);
    };
    // The second would fit beside what is held, yet waits behind the first; once the first is
    // granted the second no longer fits, so the two are granted one after the other.
    std::thread first(request, 1, 96);
    AwaitWaiting(budget, 1, grantedAny);
    std::thread second(request, 2, 5);
    EXPECT_TRUE(AwaitWaiting(budget, 2, grantedAny)) << "a request was granted before the one ahead of it";
    held.Reset();
    if (!Eventually([&] { return budget.waiting() == 0 && budget.reserved() == 0; }))
        FailStuck("a request was never granted");
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Many workers, sizes from tiny to larger than the budget: every request is granted (no deadlock,
// even when every worker waits) and the bytes held at once never exceed the budget, except for a
// too-large photo holding it alone.
TEST(MemoryBudgetTest, WorkersNeverHoldMoreThanTheBudgetTogether) {
    constexpr std::uint64_t kLimit = 1000;
    MemoryBudget budget(kLimit);
    std::atomic<std::uint64_t> held{0};
    std::atomic<int> violations{0}, granted{0};
    auto worker = [&](int seed) {
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t bytes = std::uint64_t((seed * 7919 + i * 104729) % 1400) + 1;
            MemoryReservation r = budget.Reserve(bytes);
            const std::uint64_t now = held.fetch_add(bytes) + bytes;
            if (bytes > kLimit ? now != bytes : now > kLimit) ++violations;
            std::this_thread::yield();
            held.fetch_sub(bytes);
            ++granted;
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) workers.emplace_back(worker, t + 1);
    if (!Eventually([&] { return granted == 8 * 300; })) FailStuck("the workers were never all served");
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(granted, 8 * 300);
    EXPECT_EQ(budget.reserved(), 0u);
}

// ---- the default ---------------------------------------------------------------------------

struct DefaultCase {
    const char* name;
    std::uint64_t physical, group, expected;
};

class DefaultBudgetTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultBudgetTest, QuarterOfTheSmallerLimitAtLeast512MiB) {
    const DefaultCase& c = GetParam();
    EXPECT_EQ(DefaultMemoryBudget(c.physical, c.group), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DefaultBudgetTest,
    ::testing::Values(DefaultCase{"Workstation", 16 * kGiB, 0, 4 * kGiB},
                      DefaultCase{"ContainerLimit", 16 * kGiB, 4 * kGiB, 1 * kGiB},
                      DefaultCase{"GroupAboveMemory", 8 * kGiB, 32 * kGiB, 2 * kGiB},
                      DefaultCase{"SmallMachine", 1 * kGiB, 0, 512 * kMiB},
                      DefaultCase{"SmallContainer", 16 * kGiB, 256 * kMiB, 512 * kMiB},
                      DefaultCase{"UnknownMemory", 0, 0, 512 * kMiB}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
struct GroupFileCase {
    const char* name;
    const char* file;  // below the root
};

class SystemBudgetTest : public ::testing::TestWithParam<GroupFileCase> {};

// A container's limit below the machine's memory sets the default: a quarter of that limit.
TEST_P(SystemBudgetTest, FollowsTheControlGroupLimit) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    ASSERT_GT(pages, 0);
    const std::uint64_t physical = std::uint64_t(pages) * std::uint64_t(pageSize);
    const std::uint64_t limit = physical / 2 / kMiB * kMiB;
    if (limit / 4 <= 512 * kMiB) GTEST_SKIP() << "too little memory to tell a limit from the 512 MiB floor";
    test::TempDir root;
    PosixFileSystem fs(root.path() + "/sys/fs/cgroup");
    EXPECT_EQ(SystemMemoryBudget(fs), std::max(physical / 4, 512 * kMiB)) << "no limit below the root";
    root.WriteFile(GetParam().file, std::to_string(limit) + "\n");
    EXPECT_EQ(SystemMemoryBudget(fs), limit / 4);
}

INSTANTIATE_TEST_SUITE_P(Versions, SystemBudgetTest,
                         ::testing::Values(GroupFileCase{"V2", "sys/fs/cgroup/memory.max"},
                                           GroupFileCase{"V1", "sys/fs/cgroup/memory/memory.limit_in_bytes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlGroupTest, ReadsTheLowestLimitSetAndIgnoresNone) {
    test::TempDir root;
    EXPECT_EQ(ControlGroupMemoryLimit(root.path()), 0u);
    root.WriteFile("memory.max", "max\n");
    root.WriteFile("memory/memory.limit_in_bytes", "9223372036854771712\n");
    EXPECT_EQ(ControlGroupMemoryLimit(root.path()), 0u);
    root.WriteFile("memory.max", "2147483648\n");
    EXPECT_EQ(ControlGroupMemoryLimit(root.path()), 2 * kGiB);
    root.WriteFile("memory/memory.limit_in_bytes", "1073741824\n");
    EXPECT_EQ(ControlGroupMemoryLimit(root.path()), 1 * kGiB);
}
#endif

}  // namespace
}  // namespace zentavo
