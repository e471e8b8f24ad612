// Qt Gui's application object, which its fonts need (the printable sheet's text, the annotated
// pictures' legends), for a program or a module that shows no window.
#pragma once

namespace wirolit {

// Makes one application object for the process on the offscreen platform, which needs no
// display, unless the process has one already; call it on the main thread before any other
// thread draws. Qt's own notes on it (a runtime folder it would like, fonts it looked for) are
// not shown, and the C library's locale is left as it was before: the application would take
// the environment's, and with it a decimal comma into every number the C library writes.
void EnsureOffscreenGui();

}  // namespace wirolit
