#pragma once

#include <optional>
#include <string>
#include <vector>

// Small reads of a sysfs-like tree. None throws on a missing or odd entry.

// Largest attribute content accepted; longer content counts as invalid.
constexpr std::size_t kMaxAttributeBytes = 4096;

// The file's content without its one trailing newline; nothing when the file
// is missing, unreadable or longer than kMaxAttributeBytes.
std::optional<std::string> ReadAttribute(const std::string& path);

// The path a symlink points to, made absolute and free of "." and "..":
// relative targets against the link's directory, absolute ones under root
// (sysfs links are relative; root is where the tree is mounted, without a
// trailing slash: "" for "/"). A path that is not a symlink resolves to
// itself. Nothing when the entry is missing or the target leaves root.
std::optional<std::string> ResolveLink(const std::string& root, const std::string& path);

bool PathExists(const std::string& path);

// Entry names of a directory, "." and ".." left out; nothing when it cannot
// be read.
std::optional<std::vector<std::string>> ListDirectory(const std::string& path);
