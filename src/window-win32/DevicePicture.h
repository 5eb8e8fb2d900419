#pragma once

#include <windows.h>

// Draws the device (an enclosure with an antenna) into `target`, keeping the
// product picture's proportions and centring it, on the window's background.
// Drawn large and scaled down, so the edges come out smooth.
void DrawDevicePicture(HDC dc, const RECT& target);
