#include "app/font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

namespace wirolit {

FontWarmUp::FontWarmUp()
    : thread_([ready = application_.get_future()]() mutable {
          // The configuration and its caches, which the toolkit reads the first time it needs a
          // font; read once, they are the library's for the whole process.
          FcInit();
          // The toolkit's own list of every font, built once for all of its threads.
          if (ready.get()) QFontDatabase::families();
      }) {}

FontWarmUp::~FontWarmUp() {
    Finish();
}

void FontWarmUp::ApplicationReady() {
    if (told_) return;
    told_ = true;
    application_.set_value(true);
}

void FontWarmUp::Finish() {
    if (!told_) {
        told_ = true;
        application_.set_value(false);
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace wirolit
