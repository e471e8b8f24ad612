// Number text: any text gives a number or the conversion error, and every number the result
// field shows reads back.
#include <cstdlib>
#include <string>

#include "numbers/number_text.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string mark = (data[0] & 1) ? "," : ".";
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    wirolit::Extended value = 0;
    try {
        value = wirolit::TextToNumber(text, mark);
    } catch (const wirolit::EConvertError&) {
        return 0;
    }
    const std::string shown = wirolit::NumberToText(value, mark);
    try {
        (void)wirolit::TextToNumber(shown, mark);
    } catch (const wirolit::EConvertError&) {
        std::abort();
    }
    return 0;
}
