/*
 * Settles the PNG paths of a whole batch in one call, so that the numbering of clashing names
 * follows the order of the list and not the order of saving, and encodes each annotated picture
 * through Qt.
 */
#include "cli/annotation_files.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <map>
#include <set>

#include "platform/errors.h"

namespace wirolit::cli {

namespace {

// A photo's grain compresses slowly: at zlib's default level the PNG takes twice as long to
// write as here, for a file a fifth smaller.
constexpr int kPhotoPngQuality = 50;

}  // namespace

std::vector<std::string> AnnotationPaths(const std::string& folder,
                                         const std::vector<std::string>& files) {
    // `folder` must not be empty: back() needs a last character.
    const std::string prefix = folder + (folder.back() == '/' ? "" : "/");
    std::map<std::string, std::string> pathOfFile;
    std::set<std::string> taken;
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::string& file : files) {
        auto [known, added] = pathOfFile.try_emplace(file);
        if (added) {
            const std::size_t slash = file.find_last_of('/');
            const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
            std::string path = prefix + name + ".png";
            // With folder out, a/p.bmp and b/p.bmp give out/p.bmp.png and out/p.bmp-2.png.
            for (int n = 2; taken.contains(path); ++n)
                path = prefix + name + "-" + std::to_string(n) + ".png";
            taken.insert(path);
            known->second = path;
        }
        paths.push_back(known->second);
    }
    return paths;
}

void SaveAnnotation(const AnnotatedPicture& picture, const std::string& path) {
    const Bitmap& pixels = picture.pixels;
    // The image borrows the pixels without copying them, so `picture` must stay unchanged until
    // save returns; the stride tells Qt where each row begins.
    const QImage image(pixels.Bits(), pixels.Width(), pixels.Height(),
                       static_cast<qsizetype>(pixels.Stride()), QImage::Format_BGR888);
    if (!image.save(QFile::decodeName(QByteArray::fromStdString(path)), "PNG",
                    picture.photographic ? kPhotoPngQuality : -1))
        throw Exception("Cannot write file " + path);
}

}  // namespace wirolit::cli
