// Writes a stand-in firmware image.
// Usage: mervix-imagegen [--version MAJOR.MINOR] [--size BYTES] OUTPUT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "StandInImage.h"

namespace {

int Usage() {
    std::cerr << "usage: mervix-imagegen [--version MAJOR.MINOR] [--size BYTES] OUTPUT\n";
    return 2;
}

// Accepts plain decimal digits only, so signs and spaces fail. The nine-digit limit caps the value
// at 999999999, which fits even a 32-bit unsigned long, so std::stoul cannot throw here. On
// failure value keeps what it held.
bool ParseNumber(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoul(text);
    return true;
}

// Splits at the first dot: "3.33" gives 3 and 33, while "1.2.3" fails because "2.3" is not all
// digits. Both outputs are set only after both halves pass, and the 65535 limit keeps each within
// 16 bits.
bool ParseVersion(const std::string& text, int& major, int& minor) {
    const auto dot = text.find('.');
    unsigned long a = 0, b = 0;
    if (dot == std::string::npos || !ParseNumber(text.substr(0, dot), a) ||
        !ParseNumber(text.substr(dot + 1), b) || a > 65535 || b > 65535)
        return false;
    major = static_cast<int>(a);
    minor = static_cast<int>(b);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int major = 3, minor = 33;
    unsigned long size = standin::DefaultSize;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last has no value to take, so it falls through to the final branch and
        // ends in the usage text.
        if (arg == "--version" && i + 1 < argc) {
            if (!ParseVersion(argv[++i], major, minor)) return Usage();
        } else if (arg == "--size" && i + 1 < argc) {
            // Only the upper bound is checked here; a size such as 1000 passes, then Generate
            // throws and the exit code is 1 instead of 2.
            if (!ParseNumber(argv[++i], size) || size > 16ul * 1024 * 1024) return Usage();
        } else if (output.empty() && !arg.empty() && arg[0] != '-') {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (output.empty()) return Usage();

    try {
        const auto image = standin::Generate(major, minor, size);
        // Written under a temporary name and renamed, so an interrupted run
        // never leaves a short image that looks up to date.
        const std::string temporary = output + ".tmp";
        {
            // The inner block destroys the stream before the rename, so the file is closed by
            // then.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()),
                      static_cast<std::streamsize>(image.size()));
            if (!out) {
                std::cerr << "mervix-imagegen: cannot write " << temporary << "\n";
                return 1;
            }
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0) {
            std::cerr << "mervix-imagegen: cannot rename " << temporary << " to " << output << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "mervix-imagegen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
