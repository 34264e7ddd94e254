// The office's progress of a load or a save, as its filters report it to
// the status indicator the call is given, passed on as the figure of the
// office's work (word/OfficeActivity.h). It is called on the connection's
// own thread while the job waits in the call, so it only stores the figure
// and never blocks the office.
#pragma once

#include <com/sun/star/task/XStatusIndicator.hpp>

namespace office {

css::uno::Reference<css::task::XStatusIndicator> MakeProgressIndicator();

}  // namespace office
