#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with its spaces turned into line breaks where a line would grow
// past width characters. Line breaks already in the text stay; a word longer
// than width gets a line of its own, whole.
std::string WrapText(std::string_view text, std::size_t width);
