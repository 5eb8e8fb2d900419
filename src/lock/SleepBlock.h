#pragma once

// Keeps the machine awake while it is held: no suspend, no idle sleep, and
// on Linux no sleep when the laptop's lid is closed, so that a device being
// written is not left half written. Taken and released on the same thread.
//
// Linux: a "block" inhibitor for sleep, idle and the lid switch from logind
// over the system bus ($DBUS_SYSTEM_BUS_ADDRESS where set); where there is no
// bus or no logind the machine is simply not kept awake, without a word.
// Windows: the thread's execution state asks for the system to stay on.
class SleepBlock {
  public:
    SleepBlock();
    ~SleepBlock();
    SleepBlock(const SleepBlock&) = delete;
    SleepBlock& operator=(const SleepBlock&) = delete;

  private:
    int inhibitor_ = -1;  // Linux: the descriptor whose closing ends the inhibitor
};
