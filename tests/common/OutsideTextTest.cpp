// Texts from outside shown on a terminal, in a window and in JSON: nothing in
// them may act on the terminal, split a line, or make the output invalid.
#include <gtest/gtest.h>

#include <string>

#include "Utf8Judge.h"
#include "common/OutsideText.h"

namespace {

struct Case {
    const char* what;
    std::string text;
    std::string printable;
    std::string validUtf8;
};

TEST(OutsideText, EscapesWhatCouldActOrIsNotUtf8) {
    const Case cases[] = {
        {"plain name", "/dev/ttyACM0", "/dev/ttyACM0", "/dev/ttyACM0"},
        {"clear screen", "ttyACM\x1b[2J\x1b[H", "ttyACM\\x1b[2J\\x1b[H", "ttyACM\x1b[2J\x1b[H"},
        {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\x1b]0;owned\x07"},
        {"forged line after CR", "x\rMERVIX v3.33 connected", "x\\rMERVIX v3.33 connected",
         "x\rMERVIX v3.33 connected"},
        {"line feed and tab", "a\nb\tc", "a\\nb\\tc", "a\nb\tc"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", std::string("a\0b\x7f", 4)},
        {"lone high byte", "tty\xff", "tty\\xff", "tty\\xff"},
        {"truncated sequence at the end", "ab\xc3", "ab\\xc3", "ab\\xc3"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"overlong three-byte", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"valid multibyte kept", "Zähler €𝄞", "Zähler €𝄞", "Zähler €𝄞"},
        {"C1 control (CSI)",
         "a\xc2\x9b"
         "2J",
         "a\\u009b2J",
         "a\xc2\x9b"
         "2J"},
        {"direction override",
         "abc\xe2\x80\xae"
         "fed",
         "abc\\u202efed",
         "abc\xe2\x80\xae"
         "fed"},
        {"line separator", "a\xe2\x80\xa8z", "a\\u2028z", "a\xe2\x80\xa8z"},
        {"valid byte after an invalid one", "\xff\x41", "\\xffA", "\\xffA"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.printable) << c.what;
        EXPECT_EQ(ValidUtf8Text(c.text), c.validUtf8) << c.what;
    }
}

// Every string of one or two bytes, and each three- and four-byte lead with
// a range of continuations: the printable form holds no control byte, and
// both forms are valid UTF-8.
TEST(OutsideText, NoByteStringEscapesEither) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text(1, static_cast<char>(first));
            if (second >= 0) text += static_cast<char>(second);
            const std::string printable = PrintableText(text);
            for (const char c : printable) {
                const auto byte = static_cast<unsigned char>(c);
                ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << first << " " << second;
            }
            ASSERT_TRUE(IsValidUtf8(printable)) << first << " " << second;
            ASSERT_TRUE(IsValidUtf8(ValidUtf8Text(text))) << first << " " << second;
        }
    }
    for (int lead = 0xe0; lead < 0x100; ++lead) {
        for (int second = 0x70; second < 0xc8; ++second) {
            for (const char* tail : {"\x80", "\xbf\xbf", "\x41"}) {
                std::string text(1, static_cast<char>(lead));
                text += static_cast<char>(second);
                text += tail;
                ASSERT_TRUE(IsValidUtf8(PrintableText(text))) << lead << " " << second;
                ASSERT_TRUE(IsValidUtf8(ValidUtf8Text(text))) << lead << " " << second;
            }
        }
    }
    // Valid text goes through the JSON form unchanged.
    EXPECT_EQ(ValidUtf8Text("Zähler €𝄞\x1b"), "Zähler €𝄞\x1b");
}

}  // namespace
