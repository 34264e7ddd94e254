/*
 * Routes every message box through one function: when SetMessageBoxHandler has set a handler, it
 * answers the request and no window appears; otherwise a modal QMessageBox is built from the
 * request. Both functions share the handler kept in a function-local static.
 */
#include "controls/MessageBox.h"

#include <QMessageBox>

namespace controls {
namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageResult ShowMessageBox(const MessageRequest& request)
{
    if (Handler())
        return Handler()(request);
    const bool yesNo = request.buttons == MessageButtons::YesNo;
    QMessageBox box(ToQt(request.icon), request.caption, request.text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, request.owner);
    const int answer = box.exec();
    // An Ok box reports Ok however it was closed; on a Yes/No box any answer but Yes, such as
    // closing it, counts as No.
    if (!yesNo)
        return MessageResult::Ok;
    return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is moved out before the new one is assigned, so the caller gets it back
    // intact.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace controls
