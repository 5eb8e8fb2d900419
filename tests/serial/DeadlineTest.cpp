/*
 * Checks that deadlines, which are points on the NowMilliseconds clock, are made, compared and
 * waited for consistently. Offsets at both ends of the 32-bit range are included.
 */
#include <gtest/gtest.h>

#include "serial/Deadline.h"

TEST(Deadline, OffsetZeroOrNegativeIsReachedAtOnce) {
    for (const std::int32_t offset : {0, -1, -1000, INT32_MIN}) {
        SCOPED_TRACE(offset);
        EXPECT_TRUE(DeadlineReached(DeadlineAfter(offset)));
        // The time left is never negative, even when the deadline passed long ago.
        EXPECT_EQ(MillisecondsUntil(DeadlineAfter(offset)), 0);
    }
}

TEST(Deadline, ReachedInTheVeryMillisecondOfTheDeadline) {
    const std::int64_t now = NowMilliseconds();
    // The comparison includes equality: a deadline equal to the current time already counts as
    // reached.
    EXPECT_TRUE(DeadlineReached(now));
    EXPECT_FALSE(DeadlineReached(now + 60000));
}

TEST(Deadline, SleepUntilWaitsForTheDeadline) {
    const std::int64_t start = NowMilliseconds();
    const Deadline deadline = DeadlineAfter(200);
    EXPECT_FALSE(DeadlineReached(deadline));
    EXPECT_GT(MillisecondsUntil(deadline), 0);
    SleepUntil(deadline);
    EXPECT_TRUE(DeadlineReached(deadline));
    EXPECT_GE(NowMilliseconds() - start, 200);
}

TEST(Deadline, SleepUntilAPassedDeadlineReturnsAtOnce) {
    const std::int64_t start = NowMilliseconds();
    SleepUntil(DeadlineAfter(-5000));
    EXPECT_LT(NowMilliseconds() - start, 1000);
}

TEST(Deadline, LargeOffsetsDoNotOverflow) {
    const Deadline deadline = DeadlineAfter(INT32_MAX);
    // The sum has to be made in 64 bits, or the largest offset would wrap into the past. The 60000
    // ms allow for time passing between the two clock readings.
    EXPECT_GT(deadline - NowMilliseconds(), INT32_MAX - 60000LL);
    EXPECT_FALSE(DeadlineReached(deadline));
}
