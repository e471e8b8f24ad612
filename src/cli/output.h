// Writing the report to a file descriptor, every record whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace wirolit::cli {

class ReportOutput {
  public:
    enum class Result { Written, ClosedPipe, Failed };

    // `name` says where the report goes, for the message of a failure.
    ReportOutput(int descriptor, std::string name) : fd_(descriptor), name_(std::move(name)) {}

    // Writes all of `text`, again after an interruption or a partial write.
    Result Write(std::string_view text);
    // The message of the last failure: where the report went and why it could not be written.
    const std::string& FailureMessage() const { return failure_; }
    // Closes the descriptor; a failure of the last flush to disk is a failure too.
    Result Close();

  private:
    int fd_;
    std::string name_;
    std::string failure_;
};

}  // namespace wirolit::cli
