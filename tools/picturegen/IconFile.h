#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

// One image of an icon file: 32 bits per pixel (stored as PNG) or 8 bits per
// pixel (stored as a palette bitmap with a transparency mask).
struct IconEntry {
    QImage image;
    int bitsPerPixel;
};

// The bytes of a .ico file holding the entries in order.
QByteArray BuildIconFile(const std::vector<IconEntry>& entries);
