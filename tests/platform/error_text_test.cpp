/*
 * Checks the three text helpers that feed an error box: the closing full stop, the message of the
 * exception being handled, and the program title taken from a path. Each test walks a table of
 * inputs and expected strings, and names the input when a string differs. The message helper takes
 * no argument and looks at the exception in flight, so its test has to throw first and ask from
 * inside the handler.
 */
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace wirolit {
namespace {

TEST(ErrorBoxText, AppendsAFullStopAfterCodesAbove46) {
    // The rule looks at the last byte alone. A full stop is 46, so it and the lower codes, such as
    // the bracket at 41 or the hyphen at 45, are left as they are; letters and digits gain a stop.
    // An empty message has no last byte and stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "abc."},
        {"Floating point overflow", "Floating point overflow."},
        {"'2.5' is not a valid floating point value", "'2.5' is not a valid floating point value."},
        {"JPEG error #42", "JPEG error #42."},
        {"x/", "x/."},            // "/" is 47
        {"Zaćma ó", "Zaćma ó."},  // the last byte of a UTF-8 letter is above 127
        {"ends.", "ends."},
        {"ends)", "ends)"},
        {"ends-", "ends-"},
        {"ends,", "ends,"},
        {"ends'", "ends'"},
        {"ends\"", "ends\""},
        {"ends ", "ends "},
        {"ends#", "ends#"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST(CurrentErrorMessage, NamesEveryKindOfFailure) {
    using namespace std::string_literals;
    // The s suffix keeps the text after the zero byte. A plain literal would be cut to "broken" on
    // both sides, and the test would no longer show that the whole message survives.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { throw Exception("broken\0tail"s); }, "broken\0tail"s},
        {[] { throw EInvalidOp(); }, "Invalid floating point operation"},
        {[] { throw std::bad_alloc(); }, "Out of memory"},
        {[] { throw std::runtime_error("plain"); }, "plain"},
        {[] { throw 7; }, "Unknown error"},
    };
    for (const auto& [fail, message] : cases) {
        try {
            fail();
            ADD_FAILURE() << "did not throw";
        } catch (...) {
            EXPECT_EQ(CurrentErrorMessage(), message);
        }
    }
}

TEST(ApplicationTitle, IsTheFileNameCutAtTheFirstDotInTitleCase) {
    // The directory goes before the dot is looked for, so the dot in "/opt/a.b/WIROLIT" does not
    // cut the name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"wirolit", "Wirolit"},
        {"/usr/bin/wirolit", "Wirolit"},
        {"my.prog.exe", "My"},
        {"/opt/a.b/WIROLIT", "Wirolit"},
        {"WIROLIT", "Wirolit"},
        {"./build/wiROLit2.bin", "Wirolit2"},
        {"", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

}  // namespace
}  // namespace wirolit
