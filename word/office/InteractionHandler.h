// Answers the office's questions during a load so that no load ever waits
// for a person: package repair is approved, everything else aborted.
#pragma once

#include <com/sun/star/task/XInteractionHandler.hpp>

namespace office {

css::uno::Reference<css::task::XInteractionHandler> MakeRepairApprovingHandler();

}  // namespace office
