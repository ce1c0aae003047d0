#pragma once

// One widgets application for every shell test in the program (the dialogs need widgets),
// on the offscreen platform unless another was chosen.

#include <QApplication>

inline QApplication& shell_test_app() {
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
