// The machine kept awake on Windows: while a SleepBlock is held the thread's
// execution state asks for the system to stay on, and once it goes the
// request is withdrawn. The state is read back through the call that sets
// it, which answers with the state it replaces.
#include <gtest/gtest.h>
#include <windows.h>

#include "lock/SleepBlock.h"

namespace {

constexpr EXECUTION_STATE kStayOn = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

TEST(SleepBlockWin32, AsksTheSystemToStayOnWhileHeldAndWithdrawsTheRequest) {
    SetThreadExecutionState(ES_CONTINUOUS);
    EXECUTION_STATE whileHeld = 0;
    {
        const SleepBlock awake;
        whileHeld = SetThreadExecutionState(kStayOn);
    }
    const EXECUTION_STATE afterwards = SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_EQ(whileHeld & kStayOn, kStayOn);
    EXPECT_EQ(afterwards & ES_SYSTEM_REQUIRED, 0u);
    EXPECT_EQ(afterwards & ES_CONTINUOUS, static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

}  // namespace
