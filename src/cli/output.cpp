/*
 * Pushes report text through a file descriptor until it is all out, and keeps one failure message
 * shared by writing and closing.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wirolit::cli {

ReportOutput::Result ReportOutput::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd_, text.data(), text.size());
        if (written < 0) {
            // Nothing was written when a signal interrupts the call, so the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            if (errno == EPIPE) return Result::ClosedPipe;
            failure_ = "cannot write the report to " + name_ + ": " + std::strerror(errno);
            return Result::Failed;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return Result::Written;
}

ReportOutput::Result ReportOutput::Close() {
    if (fd_ < 0) return Result::Written;
    const int fd = fd_;
    // Cleared before closing, so a second Close does nothing.
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) {
        failure_ = "cannot write the report to " + name_ + ": " + std::strerror(errno);
        return Result::Failed;
    }
    return Result::Written;
}

}  // namespace wirolit::cli
