// Why a picture of the sheet cannot be measured: one kind per fault, each with its own text.
#pragma once

#include <string>

#include "platform/errors.h"

namespace wirolit {

enum class SheetFault {
    TooFewMarkers,      // fewer than three of the paper's markers found
    OtherPaper,         // markers of another paper's sheet, none of this one's
    DuplicatedMarkers,  // an ID of the paper seen more than once
    MarkersOnOneLine,   // the markers found cannot fix a plane
    HorizonInPicture,   // the fitted plane reaches infinity inside the picture or working area
    PoorFit,            // the corners do not lie on one plane as printed
    GrainyPaper,        // the paper is not even from pixel to pixel, as off a screen
};

class SheetError : public Exception {
  public:
    SheetError(SheetFault fault, const std::string& message) : Exception(message), fault_(fault) {}
    SheetFault Fault() const { return fault_; }

  private:
    SheetFault fault_;
};

}  // namespace wirolit
