/*
 * Maps each fault to a fixed lower-case name. The names are output that other programs may read,
 * so changing one can break them. The switch has no default, which lets compilers warn when a new
 * enumerator has no name here.
 */
#include "bootloader/ImageFault.h"

std::string_view ImageFaultName(ImageFault fault) {
    switch (fault) {
        case ImageFault::None:
            return "none";
        case ImageFault::Unreadable:
            return "unreadable";
        case ImageFault::UnknownFormat:
            return "unknown-format";
        case ImageFault::Empty:
            return "empty";
        case ImageFault::TooLarge:
            return "too-large";
        case ImageFault::WrongBaseAddress:
            return "wrong-base-address";
        case ImageFault::VectorTable:
            return "vector-table";
        case ImageFault::HexSyntax:
            return "hex-syntax";
        case ImageFault::HexChecksum:
            return "hex-checksum";
        case ImageFault::HexOrder:
            return "hex-order";
        case ImageFault::HexOverlap:
            return "hex-overlap";
        case ImageFault::HexEnd:
            return "hex-end";
        case ImageFault::ElfNotArm:
            return "elf-not-arm";
        case ImageFault::ElfMalformed:
            return "elf-malformed";
        case ImageFault::ElfOverlap:
            return "elf-overlap";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "unknown";
}
