#include "discovery/SysfsAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

// Joins base (an absolute path without trailing slash, inside root) and a
// relative path, resolving "." and ".." textually. Nothing when ".." would
// climb above root.
std::optional<std::string> JoinNormalized(std::string_view root, std::string base,
                                          std::string_view relative) {
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            const std::size_t last = base.rfind('/');
            if (base.size() <= root.size() || last == std::string::npos) return std::nullopt;
            base.erase(last);
            continue;
        }
        base += '/';
        base += part;
    }
    return base;
}

}  // namespace

std::optional<std::string> ReadAttribute(const std::string& path) {
    // O_NONBLOCK: a FIFO in place of an attribute must not stall the lookup.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // sysfs hands out an attribute in one read; one byte more than accepted
    // shows an overlong file without reading it all.
    char buffer[kMaxAttributeBytes + 1];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0 || static_cast<std::size_t>(n) > kMaxAttributeBytes) return std::nullopt;
    std::string content(buffer, static_cast<std::size_t>(n));
    if (!content.empty() && content.back() == '\n') content.pop_back();
    return content;
}

std::optional<std::string> ResolveLink(const std::string& root, const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) {
        if (errno == EINVAL) return path;  // a real directory or file
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
    const std::string_view link(target, static_cast<std::size_t>(n));
    if (!link.empty() && link.front() == '/') return JoinNormalized(root, root, link);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return JoinNormalized(root, path.substr(0, slash), link);
}

bool PathExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}
