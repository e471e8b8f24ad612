/*
 * Checks that names put into JSON records stay valid UTF-8, whatever bytes they hold.
 */
#include "measure/record_json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace wirolit {
namespace {

// The escape is visible text, a backslash, x and two hex digits, so the single byte E9 becomes
// four characters. A malformed sequence is escaped byte by byte.
TEST(Utf8Name, KeepsValidUtf8AndEscapesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.bmp", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.bmp"},
        {"caf\xE9.bmp", "caf\\xE9.bmp"},
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(Utf8Name(name), shown);
}

}  // namespace
}  // namespace wirolit
