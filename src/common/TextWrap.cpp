/*
 * Builds the wrapped text word by word, deciding before each word whether a space or a line break
 * precedes it.
 */
#include "common/TextWrap.h"

#include <algorithm>

std::string WrapText(std::string_view text, std::size_t width) {
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // With width 5, "ab cd" fits exactly, while "ab cde" needs 6 and breaks. An empty line
        // never breaks, so an overlong word adds no blank line.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        if (end == text.size()) break;
        if (text[end] == '\n') {
            wrapped += '\n';
            lineLength = 0;
        }
        start = end + 1;
    }
    return wrapped;
}
