// Message boxes: every message the program shows goes through here, so tests
// can answer them and see what was asked.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace controls {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

struct MessageRequest {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessageBoxHandler = std::function<MessageResult(const MessageRequest&)>;

// Shows the box modally (owner may be null) and returns the button pressed.
MessageResult ShowMessageBox(const MessageRequest& request);

// Answers every box with handler instead of showing it; an empty handler
// shows real boxes again. Returns the handler it replaced.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace controls
