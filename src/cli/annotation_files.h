// The annotated pictures of a batch as PNG files in the folder that --annotate names.
#pragma once

#include <string>
#include <vector>

#include "measure/measurement.h"

namespace wirolit::cli {

// The annotated picture of each of `files` in `folder`: <folder>/<file name>.png, so that
// part.bmp and part.jpg stay apart; a name that an earlier picture of another folder took gets
// "-2", "-3" ... before ".png". The same file given twice has one annotated picture.
std::vector<std::string> AnnotationPaths(const std::string& folder,
                                         const std::vector<std::string>& files);

// Writes `picture` to `path` as PNG. Throws Exception with "Cannot write file <path>" when the
// file cannot be written.
void SaveAnnotation(const AnnotatedPicture& picture, const std::string& path);

}  // namespace wirolit::cli
