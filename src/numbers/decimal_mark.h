// The decimal mark of the user's regional settings, the one item of them that the system uses.
#pragma once

#include <string>

class QLocale;

namespace wirolit {

// The first character of the locale's decimal separator as UTF-8, or "." when it has none.
std::string DecimalMarkOf(const QLocale& locale);

// The decimal mark of the user's current regional settings.
std::string ReadDecimalMark();

}  // namespace wirolit
