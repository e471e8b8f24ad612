/*
 * Builds the messages of those errors that quote a field's text, a file name or a decoder's code
 * number.
 */
#include "platform/errors.h"

namespace wirolit {

EConvertError EConvertError::InvalidFloat(const std::string& text) {
    return EConvertError("'" + text + "' is not a valid floating point value");
}

EFOpenError::EFOpenError(const std::string& fileName) : Exception("Cannot open file " + fileName) {}

EJPEG::EJPEG(int code) : Exception("JPEG error #" + std::to_string(code)), code_(code) {}

}  // namespace wirolit
