// Number text of the edit fields, with the decimal mark of the user's regional settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/extended.h"

namespace wirolit {

// The text of an edit field as an extended number. `text` and `decimalMark` are UTF-8;
// `decimalMark` is one character. Throws EConvertError with the whole text for a text that is
// not a number; never raises a floating-point error of its own.
Extended TextToNumber(std::string_view text, std::string_view decimalMark);

// The shortest text of at most 15 significant digits for a value, as the result field shows it.
std::string NumberToText(Extended value, std::string_view decimalMark);

}  // namespace wirolit
