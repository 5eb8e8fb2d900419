#pragma once

#include <string>
#include <string_view>

// Texts that come from outside the updater (port names, the device's replies,
// registry strings) may hold anything: control sequences that would move the
// cursor or retitle a terminal, a CR that overwrites a line with a forged one,
// bytes that are not UTF-8. These make such texts safe to show.

// The text as one line of printable characters: every valid UTF-8 character
// is kept except the controls, which are written as escapes: "\r", "\n",
// "\t", other C0 controls and DEL as "\xNN" ("\x1b"); C1 controls and the
// Unicode line, paragraph and direction controls as "\uNNNN". A byte that is
// not part of a valid UTF-8 sequence (overlong forms and surrogates
// included) is written as "\xNN". For the terminal and the window.
std::string PrintableText(std::string_view text);

// The text as valid UTF-8: bytes that are not part of a valid UTF-8 sequence
// are written as "\xNN"; everything else is kept as it is (a JSON writer
// still escapes the controls). For JSON.
std::string ValidUtf8Text(std::string_view text);
