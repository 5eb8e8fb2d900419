#include "app/Main.h"

// The update procedure; the button stays disabled until a connection check
// offers an update.
void TMainForm::UpdateButtonClick() {}
