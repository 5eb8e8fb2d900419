// The HEX and ELF readers take files from anywhere: thousands of spoiled
// variants of good files, mutated deterministically, must each end in an
// image that passes the checks or in a refusal with a reason, never in a
// crash or a read outside the input (the sanitizer build watches for that).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageWriters.h"
#include "bootloader/ImageFile.h"
#include "bootloader/ImageLayout.h"

namespace {

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }

  private:
    std::uint64_t state_;
};

std::vector<std::uint8_t> Program(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 29 + 7);
    imagefiles::PutWord(bytes, 0, 0x20004000);
    imagefiles::PutWord(bytes, 4, 0x00002041);
    return bytes;
}

// Values that sit on the edges of the readers' arithmetic.
std::uint32_t EdgeWord(Random& random, std::size_t fileSize) {
    const std::uint32_t edges[] = {0,
                                   1,
                                   0x1FFF,
                                   0x2000,
                                   0x7FFFFFFF,
                                   0x80000000,
                                   0xFFFFFFFF,
                                   0xFFFFFFE0,
                                   static_cast<std::uint32_t>(fileSize),
                                   static_cast<std::uint32_t>(fileSize - 1),
                                   static_cast<std::uint32_t>(fileSize + 1),
                                   ApplicationAreaSize,
                                   random.Next()};
    return edges[random.Below(std::size(edges))];
}

void Mutate(std::vector<std::uint8_t>& input, Random& random, const std::string& alphabet) {
    const int steps = 1 + static_cast<int>(random.Below(4));
    for (int step = 0; step < steps; ++step) {
        const std::size_t at = random.Below(input.size());
        switch (random.Below(7)) {
            case 0:  // flip a bit
                if (!input.empty()) input[at] ^= static_cast<std::uint8_t>(1u << random.Below(8));
                break;
            case 1:  // a character the format uses, somewhere it should not be
                if (!input.empty())
                    input[at] = static_cast<std::uint8_t>(alphabet[random.Below(alphabet.size())]);
                break;
            case 2:  // cut short
                input.resize(at);
                break;
            case 3:  // drop a run
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(input.size(), at + random.Below(64))));
                break;
            case 4: {  // repeat a run elsewhere
                const std::size_t from = random.Below(input.size());
                const std::size_t n = std::min(input.size() - from, random.Below(128));
                const std::vector<std::uint8_t> run(
                    input.begin() + static_cast<std::ptrdiff_t>(from),
                    input.begin() + static_cast<std::ptrdiff_t>(from + n));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(),
                             run.end());
                break;
            }
            case 5:  // an edge value in a header word (ELF's headers lie at the start)
                if (input.size() >= 4) {
                    const std::size_t word =
                        random.Below(std::min<std::size_t>(input.size(), 192) - 3);
                    imagefiles::PutWord(input, word, EdgeWord(random, input.size()));
                }
                break;
            default:  // a random byte
                if (!input.empty()) input[at] = static_cast<std::uint8_t>(random.Next());
                break;
        }
    }
}

// What every outcome must satisfy, good or bad.
void ExpectSoundOutcome(const ImageFileContent& read, std::size_t round) {
    if (read.problem.Ok()) {
        ASSERT_FALSE(read.bytes.empty()) << round;
        ASSERT_LE(read.bytes.size(), ApplicationAreaSize) << round;
        ASSERT_TRUE(CheckFlashImage(read.bytes).Ok()) << round;
    } else {
        ASSERT_TRUE(read.bytes.empty()) << round;
        ASSERT_FALSE(read.problem.message.empty()) << round;
    }
}

constexpr std::size_t Rounds = 3000;

TEST(ImageFuzzTest, SpoiledHexFilesEndInAnImageOrAReason) {
    const std::vector<std::uint8_t> program = Program(1024);
    const std::string hex =
        imagefiles::WriteHex({{0x2000, {program.begin(), program.begin() + 512}},
                              {0x2300, {program.begin() + 512, program.end()}}},
                             32);
    const std::vector<std::uint8_t> good(hex.begin(), hex.end());
    ASSERT_TRUE(ReadImageContent(ImageFormat::IntelHex, good).problem.Ok());

    Random random(0x5EED0001);
    std::size_t accepted = 0;
    for (std::size_t round = 0; round < Rounds; ++round) {
        std::vector<std::uint8_t> input = good;
        Mutate(input, random, ":0123456789ABCDEFabcdef\r\n G");
        const ImageFileContent read = ReadImageContent(ImageFormat::IntelHex, input);
        ExpectSoundOutcome(read, round);
        if (read.problem.Ok()) ++accepted;
    }
    // Checksums catch almost every change; some inputs stay good (a removed
    // line ending, a cut after the end record).
    EXPECT_LT(accepted, Rounds / 2);
}

TEST(ImageFuzzTest, SpoiledElfFilesEndInAnImageOrAReason) {
    const std::vector<std::uint8_t> program = Program(1024);
    const std::vector<std::uint8_t> good = imagefiles::WriteElf({
        {1, 0x2000, 0x2000, {program.begin(), program.begin() + 768}, 0},
        {1, 0x20000000, 0x2300, {program.begin() + 768, program.end()}, 0},
        {1, 0x20000100, 0x20000100, {}, 0x200},
        {4, 0, 0, {'n', 'o', 't', 'e'}, 0},
    });
    ASSERT_TRUE(ReadImageContent(ImageFormat::Elf, good).problem.Ok());

    Random random(0x5EED0002);
    std::size_t accepted = 0;
    for (std::size_t round = 0; round < Rounds; ++round) {
        std::vector<std::uint8_t> input = good;
        Mutate(input, random,
               std::string("\x7F"
                           "ELF\x01\x02\x28",
                           7) +
                   std::string(1, '\0'));
        const ImageFileContent read = ReadImageContent(ImageFormat::Elf, input);
        ExpectSoundOutcome(read, round);
        if (read.problem.Ok()) ++accepted;
    }
    // Changes inside the program's body leave a good image; header changes
    // must not all be waved through.
    EXPECT_LT(accepted, Rounds);
}

}  // namespace
