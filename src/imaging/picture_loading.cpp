#include "imaging/picture_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "imaging/bmp_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/picture_formats.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Only a regular file holds a picture: a folder opens for reading here but holds none, and a
// named pipe or a terminal would wait for a writer. Each counts as a file that cannot be opened.
// The open itself does not wait, so that a pipe is refused at once.
OpenFile OpenForReading(const std::string& fileName) {
    const int descriptor = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw EFOpenError(fileName);
    struct stat info {};
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* stream = nullptr;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 &&
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        stream = fdopen(descriptor, "rb");
    }
    if (stream == nullptr) {
        close(descriptor);
        throw EFOpenError(fileName);
    }
    return OpenFile(stream);
}

}  // namespace

ReaderChoice ChooseReader(std::string_view fileName) {
    const std::size_t dot = fileName.find('.');
    if (dot == std::string_view::npos) return ReaderChoice::ByContent;
    const std::string_view extension = fileName.substr(dot);
    if (extension == ".bmp" || extension == ".BMP") return ReaderChoice::Bmp;
    if (extension == ".jpg" || extension == ".JPG") return ReaderChoice::Jpeg;
    return ReaderChoice::ByContent;
}

Bitmap LoadBmpFile(const std::string& fileName) {
    const OpenFile file = OpenForReading(fileName);
    return ReadBmp(file.get());
}

Bitmap LoadJpegFile(const std::string& fileName, ColourOutput colours) {
    const OpenFile file = OpenForReading(fileName);
    return ReadJpeg(file.get(), colours);
}

Bitmap LoadByContent(const std::string& fileName, ColourOutput colours) {
    const OpenFile file = OpenForReading(fileName);
    std::uint8_t start[kSignatureBytes] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file.get());
    if (std::ferror(file.get())) throw EReadError();
    std::rewind(file.get());
    const PictureFormat* format = FormatOfContent(std::span(start, got));
    if (format == nullptr)
        throw EInvalidGraphic(fileName + " is not a " + FormatNames() + " picture");
    return format->read(file.get(), colours);
}

Bitmap LoadPicture(const std::string& fileName, ColourOutput colours) {
    switch (ChooseReader(fileName)) {
        case ReaderChoice::Bmp:
            return LoadBmpFile(fileName);
        case ReaderChoice::Jpeg:
            return LoadJpegFile(fileName, colours);
        case ReaderChoice::ByContent:
            break;
    }
    return LoadByContent(fileName, colours);
}

}  // namespace wirolit
