// The request of a measurement from its options' values as text, read and checked by the rules
// of the option table (measure/option_table.h) that every front end shares.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "measure/request.h"

namespace wirolit {

// An option that cannot be read, or options that cannot be given together: "<option>: <fault>"
// or "<option> excludes <option>", with the options as the command line spells them.
class RequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The options a front end was given: each option's name (as the table has it) and its value's
// text, a flag's empty. An option given twice counts with its last value.
class GivenOptions {
  public:
    void Set(std::string_view name, std::string text);
    bool Has(std::string_view name) const;
    // The text of `name`, empty when it was not given.
    const std::string& Text(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& All() const { return given_; }

  private:
    std::vector<std::pair<std::string, std::string>> given_;
};

// Reads `given` into a request. Numbers take the point and `decimalMark` alike. Throws
// RequestError for an option that is not in the table, one that excludes or needs another, and a
// value that its option does not take.
MeasureRequest ReadRequest(const GivenOptions& given, std::string_view decimalMark);

// The whole text of `option`'s value as a decimal integer from `low` to `high`; RequestError
// otherwise.
std::int64_t ReadInteger(std::string_view option, const std::string& text, std::int64_t low,
                         std::int64_t high);

// A number of an option: decimal, the point or `decimalMark` as the decimal mark, finite and
// within the range of a double. None when the text is no such number.
std::optional<double> ParseDecimal(std::string_view text, std::string_view decimalMark);

}  // namespace wirolit
