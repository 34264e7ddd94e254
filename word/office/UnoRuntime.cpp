#include "word/office/UnoRuntime.h"

#include <cstdlib>
#include <mutex>

#include <cppuhelper/bootstrap.hxx>

namespace office {

css::uno::Reference<css::uno::XComponentContext> LocalContext()
{
    static std::once_flag once;
    static css::uno::Reference<css::uno::XComponentContext> context;
    std::call_once(once, [] {
        // Without it the runtime looks for its types beside our program and
        // creating the desktop later crashes.
        setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" QUORVEL_LO_PROGRAM_DIR "/fundamentalrc", 1);
        try {
            context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const css::uno::Exception&) {
            context.clear();
        }
    });
    return context;
}

}  // namespace office
