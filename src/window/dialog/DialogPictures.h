#pragma once

#include <QImage>

// The message dialog's two pictures, drawn in code as 32-bit images with
// transparency so that the program carries no picture files.

// Red disc with a white cross, 40 x 40.
QImage ErrorPicture();

// Yellow triangle with a black exclamation mark, 40 x 37.
QImage WarningPicture();
