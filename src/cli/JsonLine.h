#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One JSON object on one line, built field by field in order.
class JsonLine {
  public:
    JsonLine& Text(std::string_view key, std::string_view value);
    JsonLine& Number(std::string_view key, std::int64_t value);
    JsonLine& Flag(std::string_view key, bool value);
    // The object without a line end.
    std::string Line() const { return text_ + "}"; }

  private:
    void Key(std::string_view key);

    std::string text_ = "{";
};

// value as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view value);
