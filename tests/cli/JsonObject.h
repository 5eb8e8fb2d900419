#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

// A value of a flat JSON object: text, integer or truth value.
using JsonValue = std::variant<std::string, long long, bool>;
using JsonObject = std::map<std::string, JsonValue>;

// Parses one line holding exactly one JSON object whose values are strings,
// integers or true/false; nullopt for anything else (nesting included).
std::optional<JsonObject> ParseJsonObjectLine(const std::string& line);

// A key as the tool writes them: lower-case words joined by "_", such as "exit_code".
bool IsSnakeCaseKey(const std::string& key);

std::string TextOf(const JsonObject& object, const std::string& key);  // "" when absent
long long NumberOf(const JsonObject& object, const std::string& key);  // -1 when absent
