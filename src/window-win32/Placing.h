#pragma once

#include <windows.h>

// A control's designed place, in pixels at 96 DPI.
struct Place {
    int left, top, width, height;
};

inline int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

inline void Move(HWND control, const Place& p, int dpi) {
    MoveWindow(control, Scaled(p.left, dpi), Scaled(p.top, dpi), Scaled(p.width, dpi),
               Scaled(p.height, dpi), TRUE);
}
