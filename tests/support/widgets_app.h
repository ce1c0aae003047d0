#pragma once

// One widgets application for a whole test program (dialogs and windows need one), on the
// offscreen platform unless another was chosen. The first call makes it, with `name` as the
// program's name; an application made before is used as it is.

#include <QApplication>

#include <string>

inline QApplication& test_widgets_app(const char* name) {
  static QApplication* app = [](const char* program_name) {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return made;
    static std::string program = program_name;
    static char* argv[] = {program.data(), nullptr};
    static int argc = 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }(name);
  return *app;
}
