#pragma once

// One widgets application for every shell test in the program (the dialogs need widgets).

#include "tests/support/widgets_app.h"

inline QApplication& shell_test_app() { return test_widgets_app("shell_tests"); }
