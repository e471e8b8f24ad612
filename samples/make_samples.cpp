// Writes the demo pictures into a folder:
//
//   wirolit_make_samples <folder>
#include <cstdio>
#include <string>

#include "sample_pictures.h"
#include "sheet_photo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& sample : wirolit::samples::SamplePictures()) {
        if (!wirolit::samples::WriteSampleFiles(argv[1], sample)) {
            std::fprintf(stderr, "cannot write %s/%s\n", argv[1], sample.name.c_str());
            return 1;
        }
    }
    if (!wirolit::samples::WriteCoinsPhoto(argv[1])) {
        std::fprintf(stderr, "cannot write %s/coins.jpg\n", argv[1]);
        return 1;
    }
    // The sheet's worked example: the A4 sheet photographed 20 degrees from straight down.
    if (!wirolit::samples::WriteSheetPhoto(std::string(argv[1]) + "/sheet-photo.jpg", {})) {
        std::fprintf(stderr, "cannot write %s/sheet-photo.jpg\n", argv[1]);
        return 1;
    }
    return 0;
}
