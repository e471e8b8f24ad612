// The error box: how an error that leaves a handler is put in front of the user.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

class QWidget;

namespace wirolit {

// Puts a finished box (caption and text) in front of the user and returns when it is closed.
using ErrorBoxPresenter = std::function<void(const QString& caption, const QString& text)>;

// The system's modal message box over `parent`: the error icon and a single OK button.
ErrorBoxPresenter ModalErrorBox(QWidget* parent);

// The box for `message`: its text with the full stop rule, the application title as caption.
void ShowErrorBox(std::string_view message, const ErrorBoxPresenter& present);

}  // namespace wirolit
