/*
 * Finds the known word closest to a mistyped one, measuring each candidate by edit distance and
 * accepting only those within a limit that grows with length.
 */
#include "cli/Suggest.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

std::size_t EditDistance(std::string_view from, std::string_view to) {
    // Three rows of the classic table suffice: a swap looks two rows back.
    const std::size_t width = to.size() + 1;
    std::vector<std::size_t> before(width), previous(width), current(width);
    for (std::size_t j = 0; j < width; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < width; ++j) {
            const std::size_t substitution = from[i - 1] == to[j - 1] ? 0 : 1;
            current[j] =
                std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
            // The last two letters are each other's swapped: "sttaus" becomes "status" for 1 here,
            // where two substitutions would cost 2.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // The two swaps move each row back by one; current receives the oldest row, which the next
        // round overwrites.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[to.size()];
}

std::string_view NearestWord(std::string_view word, std::span<const std::string_view> candidates) {
    // Upper case is a slip like any other: "STATUS" means "status".
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view nearest;
    std::size_t best = 0;
    for (std::string_view candidate : candidates) {
        const std::size_t distance = EditDistance(lower, candidate);
        // Whole-number division: "stats" against "status" allows 6 / 3 = 2, while words of one or
        // two letters allow 0 and must match exactly.
        const std::size_t allowed =
            std::min<std::size_t>(3, std::max(word.size(), candidate.size()) / 3);
        if (distance > allowed) continue;
        if (nearest.empty() || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    return nearest;
}
