// How a reader refuses a file: the kind of its error and the message, for hostile-file tables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/errors.h"

namespace wirolit::testing {

// "EReadError: Stream read error" and the like for the error that `read` raises, "" when it reads
// a picture. Reading must end within two seconds, whatever the file claims.
template <class Read>
std::string FailureOf(Read read) {
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
        read();
    } catch (const EOutOfMemory& error) {
        message = "EOutOfMemory: " + error.Message();
    } catch (const EReadError& error) {
        message = "EReadError: " + error.Message();
    } catch (const EInvalidGraphic& error) {
        message = "EInvalidGraphic: " + error.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    return message;
}

}  // namespace wirolit::testing
