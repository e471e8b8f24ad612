/*
 * Shapes the strings an error box needs: a message with its closing full stop, the text of the
 * exception in flight, and a title cut from a program path.
 */
#include "platform/error_text.h"

#include <exception>
#include <new>

#include "platform/errors.h"

namespace wirolit {

namespace {

char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Compared as unsigned, so a message ending in a non-ASCII UTF-8 byte also gets its full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string CurrentErrorMessage() {
    try {
        // Rethrowing lets the handlers sort by type; Exception must come before std::exception,
        // its base.
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::bad_alloc&) {
        return EOutOfMemory().Message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string ApplicationTitle(std::string_view programPath) {
    const std::size_t slash = programPath.find_last_of('/');
    std::string_view name =
        slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    // Without a dot, find gives npos and the whole name stays.
    name = name.substr(0, name.find('.'));
    std::string title;
    for (const char c : name) title += title.empty() ? ToUpperAscii(c) : ToLowerAscii(c);
    return title;
}

}  // namespace wirolit
