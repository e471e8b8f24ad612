// The error kinds of the system. Every failure is one of these, carrying the message that the
// error box shows (the box appends the full stop).
#pragma once

#include <stdexcept>
#include <string>

namespace wirolit {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message), message_(message) {}
    // The whole message, also when a field's text put a NUL byte into it.
    const std::string& Message() const { return message_; }

  private:
    std::string message_;
};

// Text that is not a number.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
    // "'%s' is not a valid floating point value" for the whole text of a field.
    static EConvertError InvalidFloat(const std::string& text);
};

class EMathError : public Exception {
  public:
    using Exception::Exception;
};

class EInvalidOp : public EMathError {
  public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
  public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
  public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// A file that cannot be opened for reading: "Cannot open file %s".
class EFOpenError : public Exception {
  public:
    explicit EFOpenError(const std::string& fileName);
};

// "Bitmap image is not valid", or another message about a picture that cannot be taken.
class EInvalidGraphic : public Exception {
  public:
    EInvalidGraphic() : Exception("Bitmap image is not valid") {}
    using Exception::Exception;
};

// A file that ends where the reader still needs bytes: "Stream read error".
class EReadError : public Exception {
  public:
    EReadError() : Exception("Stream read error") {}
};

// A fatal decoder error: "JPEG error #%d".
class EJPEG : public Exception {
  public:
    explicit EJPEG(int code);
    int Code() const { return code_; }

  private:
    int code_;
};

// A picture too large to hold, or memory that ran out.
class EOutOfMemory : public Exception {
  public:
    EOutOfMemory() : Exception("Out of memory") {}
};

}  // namespace wirolit
