/*
 * Encodes images in memory as the bytes of one icon file. BuildIconFile encodes all the images
 * first, because the directory at the front of the file states each one's size and offset. An
 * entry of 32 bits per pixel becomes a PNG, and one with any other depth becomes a palette bitmap.
 * The header and directory follow, then the encoded images in the same order.
 */
#include "IconFile.h"

#include <QBuffer>
#include <QDataStream>

namespace {

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An 8-bit palette bitmap: header (height doubled for the mask), 256 palette
// entries, bottom-up pixel rows, then the 1-bit mask (1 = transparent).
QByteArray PaletteBitmapBytes(const QImage& source) {
    // Kept beside the indexed copy because the mask below is made from its alpha values.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    const QImage indexed = argb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const int width = indexed.width();
    const int height = indexed.height();
    // Rows are padded to whole groups of 4 bytes: a width of 30 takes 32 bytes of pixels, and a
    // width of 48 takes 8 bytes of mask.
    const int pixelStride = (width + 3) & ~3;
    const int maskStride = ((width + 31) / 32) * 4;

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so this has to precede the first number.
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(40) << qint32(width) << qint32(height * 2) << quint16(1) << quint16(8)
        << quint32(0) << quint32(pixelStride * height + maskStride * height) << qint32(0)
        << qint32(0) << quint32(256) << quint32(0);
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        // The header promises 256 colours, so a shorter table is filled up with black.
        const QRgb c = i < table.size() ? table[i] : 0;
        out << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        const uchar* row = indexed.constScanLine(y);
        for (int x = 0; x < pixelStride; ++x) out << quint8(x < width ? row[x] : 0);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int byte = 0; byte < maskStride; ++byte) {
            quint8 bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // The width test comes first, so pixel() is not asked for padding columns. The
                // leftmost pixel takes the highest bit: x = 9 is 0x40 in the second byte.
                const bool transparent = x >= width || qAlpha(argb.pixel(x, y)) < 128;
                if (transparent) bits |= quint8(0x80 >> bit);
            }
            out << bits;
        }
    }
    return bytes;
}

}  // namespace

QByteArray BuildIconFile(const std::vector<IconEntry>& entries) {
    std::vector<QByteArray> payloads;
    for (const auto& entry : entries)
        payloads.push_back(entry.bitsPerPixel == 32 ? PngBytes(entry.image)
                                                    : PaletteBitmapBytes(entry.image));

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(entries.size());
    // The first image follows the 6-byte header and 16 bytes per entry, so with 8 entries it
    // starts at 134.
    quint32 offset = 6 + 16 * quint32(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QImage& image = entries[i].image;
        // A stored width or height of 0 means 256.
        out << quint8(image.width() >= 256 ? 0 : image.width())
            << quint8(image.height() >= 256 ? 0 : image.height()) << quint8(0) << quint8(0)
            << quint16(1) << quint16(entries[i].bitsPerPixel) << quint32(payloads[i].size())
            << offset;
        offset += quint32(payloads[i].size());
    }
    for (const auto& payload : payloads) file.append(payload);
    return file;
}
