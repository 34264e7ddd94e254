// The one QApplication of a test program, made on first use (the test main
// is GoogleTest's own).
#pragma once

#include <QApplication>

namespace testsupport {

inline QApplication& GuiApp()
{
    static int argc = 1;
    static char name[] = "quorvel-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace testsupport

namespace testsupport {

// As the first member of a fixture: the application exists before any
// widget member is made.
struct GuiAppFirst {
    GuiAppFirst() { GuiApp(); }
};

}  // namespace testsupport
