#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/RunLog.h"

std::FILE* OpenForAppending(const std::string& path, std::string& failure) {
    // Without waiting: a FIFO nobody reads is refused, not waited on for ever.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
             S_IRUSR | S_IWUSR);
    if (fd < 0) {
        failure = std::strerror(errno);
        return nullptr;
    }
    // The administrator may write a file marked read-only; a log is not
    // written where its owner said no.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        close(fd);
        failure = "the file is read-only";
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        failure = std::strerror(errno);
        close(fd);
    }
    return file;
}
