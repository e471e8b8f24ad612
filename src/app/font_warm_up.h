// Readies the desktop's fonts on a thread of their own while the program starts, so that the
// window's first text does not wait for them: the font configuration is read at once, and the
// toolkit's list of fonts is filled as soon as the application exists.
#pragma once

#include <future>
#include <thread>

namespace wirolit {

class FontWarmUp {
  public:
    // Starts reading the font configuration.
    FontWarmUp();
    // Waits for the thread, which fills no list of fonts unless the application was ready.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The QGuiApplication exists and outlives Finish: the toolkit's list of fonts may be filled.
    void ApplicationReady();
    // Waits until the fonts are ready (or, without ApplicationReady, until the thread has
    // stopped).
    void Finish();

  private:
    std::promise<bool> application_;
    std::thread thread_;
    bool told_ = false;
};

}  // namespace wirolit
