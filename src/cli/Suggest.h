#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn one word into the other.
std::size_t EditDistance(std::string_view from, std::string_view to);

// The candidate nearest to a mistyped word, or empty when none is near
// enough to be what was meant (at most a third of the longer word's letters
// differ, and never more than 3; case aside). Ties go to the earlier
// candidate.
std::string_view NearestWord(std::string_view word, std::span<const std::string_view> candidates);
