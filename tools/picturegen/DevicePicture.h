#pragma once

#include <QImage>

// The device as the program shows it: an enclosure with a status window,
// two LEDs, a USB socket and an antenna, on a transparent background.

// The product picture for the main window (1510 x 1606).
QImage DrawProductPicture(int width, int height);

// One square icon image; small sizes leave out fine detail.
QImage DrawIconImage(int size);
