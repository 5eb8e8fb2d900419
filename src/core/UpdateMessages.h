#pragma once

#include <string>

#include "core/UpdateEnd.h"

// Caption of every update error report.
inline constexpr char UpdateErrorCaption[] = "Error";

// How the window's user tries the update again.
inline constexpr char UpdateButtonRetry[] = "press \"Update Firmware\" again";

// What happened and what to do next, in plain words, for every failed end;
// empty for Complete. retry says how to try again in the caller's own terms
// (UpdateButtonRetry in the window).
std::string UpdateEndMessage(const UpdateOutcome& outcome, const std::string& retry);
