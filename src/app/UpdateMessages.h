#pragma once

#include <string>

#include "app/UpdateEnd.h"

// Caption of every update error report.
inline constexpr char UpdateErrorCaption[] = "Error";

// What happened and what to do next, in plain words, for every failed end;
// empty for Complete.
std::string UpdateEndMessage(const UpdateOutcome& outcome);
