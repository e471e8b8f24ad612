// Choosing the reader: the bytes as a file read by its content, and as a file name.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "imaging/picture_loading.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    (void)wirolit::ChooseReader(name);

    const int fd = memfd_create("picture", 0);
    if (fd < 0) return 0;
    if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
        try {
            (void)wirolit::LoadByContent("/proc/self/fd/" + std::to_string(fd));
        } catch (const wirolit::Exception&) {
        }
    }
    close(fd);
    return 0;
}
