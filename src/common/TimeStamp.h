#pragma once

#include <chrono>
#include <string>

// "2026-12-17T19:36:05.123Z": the moment in UTC to the millisecond (ISO 8601),
// so lines written on machines in different time zones sort and compare.
std::string UtcTimeStamp(std::chrono::system_clock::time_point when);
