#include "app/Main.h"

// The connection check. Until it is filled in it only keeps the timer's
// one-second rhythm.
void TMainForm::CheckPortTimerTimer() {
    checkPortTimer_.stop();
    checkPortTimer_.setInterval(1000);
    checkPortTimer_.start();
}
