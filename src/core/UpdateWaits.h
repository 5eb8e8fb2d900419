#pragma once

#include <cstdint>
#include <string>

// How long an update waits for the device at each step: the procedure waits
// these, and every sentence that names a wait is made from them.
inline constexpr std::int32_t kBootloaderWaitMs = 10000;  // for its bootloader port
inline constexpr std::int32_t kOpenWaitMs = 2000;         // for that port to open
inline constexpr std::int32_t kReturnWaitMs = 15000;      // for its return after a write

// "15 s": a wait as the help and the notices name it.
std::string WaitText(std::int32_t ms);

// "15 seconds": a wait as the messages of the ends name it.
std::string WaitSentenceText(std::int32_t ms);
