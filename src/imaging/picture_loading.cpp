#include "imaging/picture_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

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

// The format of an open file by its first bytes; the stream is back at its start.
const PictureFormat& FormatOfFile(const std::string& fileName, std::FILE* file) {
    std::uint8_t start[kSignatureBytes] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    if (std::ferror(file)) throw EReadError();
    std::rewind(file);
    const PictureFormat* format = FormatOfContent(std::span(start, got));
    if (format == nullptr)
        throw EInvalidGraphic(fileName + " is not a " + FormatNames() + " picture");
    return *format;
}

// The bytes a stream reads from memory, or none for a file.
using MemoryBytes = std::optional<std::span<const std::uint8_t>>;

// A JPEG from the stream into `sink`, read from `memory` where the stream reads memory.
void ReadJpegFromInto(std::FILE* file, const MemoryBytes& memory, ColourOutput colours,
                      PictureSink& sink) {
    if (memory) {
        ReadJpegBytesInto(file, *memory, colours, sink);
    } else {
        ReadJpegInto(file, colours, sink);
    }
}

// The picture of an open file, by its content, into `sink`: the JPEG reader decodes row by row,
// the other readers give their pictures whole.
void ReadByContentInto(const std::string& fileName, std::FILE* file, const MemoryBytes& memory,
                       ColourOutput colours, PictureSink& sink) {
    const PictureFormat& format = FormatOfFile(fileName, file);
    if (format.read == ReadJpeg) {
        ReadJpegFromInto(file, memory, colours, sink);
    } else {
        sink.Take(format.read(file, colours));
    }
}

// The picture of an open file called `fileName` into `sink`, read by the reader that ChooseReader
// names for the name, or by content.
void ReadChosenInto(const std::string& fileName, std::FILE* file, const MemoryBytes& memory,
                    ColourOutput colours, PictureSink& sink) {
    switch (ChooseReader(fileName)) {
        case ReaderChoice::Bmp:
            sink.Take(ReadBmp(file));
            return;
        case ReaderChoice::Jpeg:
            ReadJpegFromInto(file, memory, colours, sink);
            return;
        case ReaderChoice::ByContent:
            break;
    }
    ReadByContentInto(fileName, file, memory, colours, sink);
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
    return FormatOfFile(fileName, file.get()).read(file.get(), colours);
}

Bitmap LoadPicture(const std::string& fileName, ColourOutput colours) {
    BitmapSink sink;
    LoadPictureInto(fileName, sink, colours);
    return std::move(sink.Picture());
}

void LoadPictureInto(const std::string& fileName, PictureSink& sink, ColourOutput colours) {
    const OpenFile file = OpenForReading(fileName);
    ReadChosenInto(fileName, file.get(), std::nullopt, colours, sink);
}

void LoadBytesInto(std::span<const std::uint8_t> bytes, const std::string& name, PictureSink& sink,
                   ColourOutput colours) {
    // fmemopen refuses an empty buffer; an empty temporary file reads as an empty file does.
    const OpenFile file(
        bytes.empty() ? std::tmpfile()
                      : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::bad_alloc();
    ReadChosenInto(name, file.get(), bytes.empty() ? MemoryBytes() : MemoryBytes(bytes), colours,
                   sink);
}

}  // namespace wirolit
