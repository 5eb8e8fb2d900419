// Writes the bash completion of mervix-update, made from its option table,
// to the file named; run by the build.
#include <cstdio>

#include "cli/CompletionScript.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mervix-update-completion OUTPUT\n", stderr);
        return 64;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 73;
    }
    const std::string script = BashCompletionScript();
    const bool written = std::fwrite(script.data(), 1, script.size(), out) == script.size();
    return std::fclose(out) == 0 && written ? 0 : 74;
}
