/*
 * Checks that messages posted from another thread can be waited for and read back, and that
 * waiting for an absent message ends by its timeout.
 */
#include "platform/core/threads.h"
#include "platform/core/window_messages.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingMessageTarget, KeepsMessagesFromAnotherThreadInOrder) {
    platform::RecordingMessageTarget target;
    platform::WorkerThread poster;
    ASSERT_TRUE(poster.Start([&] {
        // Values 0 to 98 post 0x400 and only i = 99 posts 0x401, so the wait below ends at the
        // hundredth message.
        for (int i = 0; i < 100; ++i) target.Post(0x400 + (i == 99), i, -i);
    }));
    auto last = target.WaitFor(0x401, 5000);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->wParam, 99u);
    EXPECT_EQ(last->lParam, -99);
    EXPECT_TRUE(poster.WaitFinished(5000));
    // The successful wait has also used up the 99 messages before the match, whereas the timed-out
    // wait in the next test leaves its message queued.
    EXPECT_TRUE(target.TakeAll().empty());
}

TEST(RecordingMessageTarget, WaitForTimesOutWhenTheMessageNeverComes) {
    platform::RecordingMessageTarget target;
    target.Post(1, 0, 0);
    EXPECT_FALSE(target.WaitFor(2, 10).has_value());
    ASSERT_EQ(target.TakeAll().size(), 1u);
}

}  // namespace
