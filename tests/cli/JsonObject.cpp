/*
 * Reads one line as a flat JSON object, strictly enough that a test fails on output that is merely
 * close to JSON. A single cursor moves forward through the line; each step either consumes what it
 * expects or gives up, and one failure rejects the whole line. The lookup helpers then read the
 * resulting map without throwing on a missing key or another type.
 */
#include "JsonObject.h"

#include <cctype>

namespace {

// Holds a reference to the text, not a copy, so the text must outlive the reader.
class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Consumes the character only on a match, so a failed call can be followed by a try for
    // another one; blanks are skipped either way.
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string value;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return value;
            // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from comparing as
            // negative and being refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    value += escape;
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'u': {
                    if (pos_ + 4 > text_.size()) return std::nullopt;
                    for (std::size_t i = pos_; i < pos_ + 4; ++i) {
                        if (!std::isxdigit(static_cast<unsigned char>(text_[i])))
                            return std::nullopt;
                    }
                    const unsigned code = std::stoul(text_.substr(pos_, 4), nullptr, 16);
                    pos_ += 4;
                    if (code > 0x7F) return std::nullopt;  // the tool escapes ASCII only
                    value += static_cast<char>(code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<JsonValue> Value() {
        SkipBlanks();
        if (pos_ >= text_.size()) return std::nullopt;
        if (text_[pos_] == '"') {
            auto text = String();
            if (!text) return std::nullopt;
            return JsonValue(*text);
        }
        for (const auto& [word, truth] : {std::pair{"true", true}, std::pair{"false", false}}) {
            const std::string literal = word;
            if (text_.compare(pos_, literal.size(), literal) == 0) {
                pos_ += literal.size();
                return JsonValue(truth);
            }
        }
        const std::size_t start = pos_;
        if (text_[pos_] == '-') ++pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // No digit was consumed, or only a minus sign: this is where a nested object, an array or
        // null is refused. For 12.5 the value is 12, and the caller then rejects the line at the
        // dot.
        if (pos_ == start || (pos_ == start + 1 && text_[start] == '-')) return std::nullopt;
        return JsonValue(std::stoll(text_.substr(start, pos_ - start)));
    }

  private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonObject> ParseJsonObjectLine(const std::string& line) {
    Reader reader(line);
    JsonObject object;
    if (!reader.Take('{')) return std::nullopt;
    if (!reader.Take('}')) {
        do {
            const auto key = reader.String();
            if (!key || !reader.Take(':')) return std::nullopt;
            const auto value = reader.Value();
            // emplace does not replace an existing key, so a duplicate key rejects the line
            // instead of hiding one of the values.
            if (!value || !object.emplace(*key, *value).second) return std::nullopt;
        } while (reader.Take(','));
        if (!reader.Take('}')) return std::nullopt;
    }
    if (!reader.AtEnd()) return std::nullopt;
    return object;
}

// A value that is not a string also gives the empty text.
std::string TextOf(const JsonObject& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) return {};
    const auto* text = std::get_if<std::string>(&found->second);
    return text != nullptr ? *text : std::string();
}

// A string or truth value gives -1 too, the same as an absent key.
long long NumberOf(const JsonObject& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) return -1;
    const auto* number = std::get_if<long long>(&found->second);
    return number != nullptr ? *number : -1;
}

bool IsSnakeCaseKey(const std::string& key) {
    if (key.empty() || key.front() == '_' || key.back() == '_') return false;
    if (key.find("__") != std::string::npos) return false;
    for (const char c : key) {
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    // Digits are allowed after the first character only: image_crc16 passes, 3g does not.
    return !(key.front() >= '0' && key.front() <= '9');
}
