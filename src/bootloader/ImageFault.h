#pragma once

#include <string>
#include <string_view>

// What is wrong with a firmware image file. Every fault means nothing may be
// sent to the device.
enum class ImageFault {
    None,
    Unreadable,        // the file cannot be opened or read
    UnknownFormat,     // neither .bin, .hex nor .elf, and the content says nothing
    Empty,             // no bytes to write
    TooLarge,          // more than the application area holds
    WrongBaseAddress,  // data below the application area, or not starting at it
    VectorTable,       // initial stack pointer or reset handler implausible
    HexSyntax,         // a line that is not a well-formed record
    HexChecksum,       // a record whose checksum byte does not match
    HexOrder,          // a record below the one before it
    HexOverlap,        // a record that writes bytes already written
    HexEnd,            // no end-of-file record, or records after it
    ElfNotArm,         // not a 32-bit little-endian ARM executable
    ElfMalformed,      // headers or segments outside the file
    ElfOverlap,        // two loadable segments on the same flash bytes
};

// A fault with its specific explanation ("line 12: checksum 0x3C, expected
// 0x3D"). The explanation is a complete sentence without the file's name.
struct ImageProblem {
    ImageFault fault = ImageFault::None;
    std::string message;

    bool Ok() const { return fault == ImageFault::None; }
};

// A stable short name per fault, for machine-readable output.
std::string_view ImageFaultName(ImageFault fault);
