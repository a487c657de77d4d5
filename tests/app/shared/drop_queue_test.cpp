// The rules of a window's drops: one batch at a time, the others in order, closing stops all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/drop_queue.h"

namespace {

using Paths = std::vector<std::string>;
using zentavo::ui::DropQueue;

TEST(DropQueueTest, DropsMadeDuringABatchRunAfterItInTheOrderTheyCame) {
    DropQueue queue;
    ASSERT_TRUE(queue.Add({"/a"}));
    const auto first = queue.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->paths, Paths{"/a"});
    EXPECT_TRUE(queue.IsRunning());

    EXPECT_FALSE(queue.Add({"/b", "/b2"}));  // waits: a batch runs
    EXPECT_FALSE(queue.Add({"/c"}));
    EXPECT_EQ(queue.Pending(), 2u);

    ASSERT_TRUE(queue.Finished());
    EXPECT_EQ(queue.Next()->paths, (Paths{"/b", "/b2"}));
    ASSERT_TRUE(queue.Finished());
    EXPECT_EQ(queue.Next()->paths, Paths{"/c"});
    EXPECT_FALSE(queue.Finished());
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_FALSE(queue.Next());
    EXPECT_TRUE(queue.Add({"/d"}));  // idle again: starts at once
}

TEST(DropQueueTest, StopAllStopsTheRunningBatchAndForgetsTheWaitingOnes) {
    DropQueue queue;
    queue.Add({"/a"});
    const auto running = queue.Next();
    queue.Add({"/b"});
    EXPECT_FALSE(running->stop.stop_requested());

    queue.StopAll();
    EXPECT_TRUE(running->stop.stop_requested());
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_TRUE(queue.IsRunning());  // until the batch has finished its images in flight
    EXPECT_FALSE(queue.Finished());

    // A later batch gets a stop of its own.
    queue.Add({"/c"});
    EXPECT_FALSE(queue.Next()->stop.stop_requested());
}

}  // namespace
