// The benchmark programs' own command-line flags.
#pragma once

#include <cstring>
#include <optional>
#include <string>

namespace wirolit::bench {

// Takes the flag that starts with `name` (for instance "--size=") out of argv and gives the rest
// of its text; the other arguments stay for the benchmark library.
inline std::optional<std::string> TakeFlag(int& argc, char** argv, const char* name) {
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0) {
            std::string value = argv[i] + n;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace wirolit::bench
