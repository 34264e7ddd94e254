// The local UNO runtime of this program: bootstrapped once, used to reach
// every office of ours through its pipe.
#pragma once

#include <com/sun/star/uno/XComponentContext.hpp>

namespace office {

// The local component context; null when the UNO runtime cannot start.
css::uno::Reference<css::uno::XComponentContext> LocalContext();

}  // namespace office
