/*
 * Appends time-stamped lines to a log file under a lock, which keeps lines from several threads
 * apart. RunLog owns the stream it is given and closes it; OpenRunLog joins the two, leaving log
 * null and failure set when the file cannot be opened.
 */
#include "cli/RunLog.h"

#include <cerrno>
#include <cstring>

#include "common/OutsideText.h"
#include "common/TimeStamp.h"

RunLog::RunLog(std::FILE* file, std::string path, std::FILE* err)
    : file_(file), path_(std::move(path)), err_(err) {}

RunLog::~RunLog() {
    std::fclose(file_);
}

void RunLog::Line(std::string_view text) {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::string line = UtcTimeStamp(std::chrono::system_clock::now());
    line += ' ';
    line += text;
    line += '\n';
    // Cleared so that an older error is not named as the cause.
    errno = 0;
    const bool written =
        std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
    // Later lines are still tried after a failure, but the message appears once.
    if (written || failed_) return;
    // The run goes on (the device's update matters more than its log), but
    // not silently.
    failed_ = true;
    std::fprintf(err_, "mervix-update: the log %s could not be written (%s); it is incomplete\n",
                 PrintableText(path_).c_str(), errno != 0 ? std::strerror(errno) : "write failed");
    std::fflush(err_);
}

RunLogOpening OpenRunLog(const std::string& path, std::FILE* err) {
    RunLogOpening opening;
    std::FILE* file = OpenForAppending(path, opening.failure);
    if (file != nullptr) opening.log = std::make_unique<RunLog>(file, path, err);
    return opening;
}
