#include <windows.h>

#include "lock/SleepBlock.h"

// The request stays with the thread until it asks for the usual state again.
SleepBlock::SleepBlock() {
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

SleepBlock::~SleepBlock() {
    SetThreadExecutionState(ES_CONTINUOUS);
}
