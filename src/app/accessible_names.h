// What a screen reader says of the window: the accessible name of each control, named by what it
// holds rather than by its group box, a description where one helps, the window presented as a
// window and the picture view as a picture.
#pragma once

namespace wirolit {

class TForm1;

// Gives the controls of `form` their names and descriptions in the window's language: the texts
// are written in Polish and come from the installed translation under an English locale, as the
// window's visible texts do.
void NameControls(TForm1& form);

}  // namespace wirolit
