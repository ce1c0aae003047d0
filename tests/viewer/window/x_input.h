#pragma once

// Key presses and mouse moves as the X server makes them for a user (the XTest extension),
// so that a window test goes through everything a real press goes through: the server's key
// repeat, the window system's events, Qt's shortcut map and event filters. The X library and
// its XTest extension are loaded when first asked for; without them (or without a display)
// available() is false and the tests that need it skip.

#include <dlfcn.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QTest>

namespace x_input {

// The X server's application, or null without a display.
inline QApplication* application() {
  static QApplication* app = []() -> QApplication* {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "viewer_window_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

struct Api {
  using Display = void;
  void* x11 = nullptr;
  void* xtst = nullptr;
  Display* (*open)(const char*) = nullptr;
  int (*flush)(Display*) = nullptr;
  unsigned long (*string_to_keysym)(const char*) = nullptr;
  unsigned char (*keysym_to_keycode)(Display*, unsigned long) = nullptr;
  int (*fake_key)(Display*, unsigned, int, unsigned long) = nullptr;
  int (*fake_button)(Display*, unsigned, int, unsigned long) = nullptr;
  int (*fake_motion)(Display*, int, int, int, unsigned long) = nullptr;
  Display* display = nullptr;

  Api() {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtst) return;
    open = reinterpret_cast<decltype(open)>(dlsym(x11, "XOpenDisplay"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(x11, "XFlush"));
    string_to_keysym = reinterpret_cast<decltype(string_to_keysym)>(dlsym(x11, "XStringToKeysym"));
    keysym_to_keycode =
        reinterpret_cast<decltype(keysym_to_keycode)>(dlsym(x11, "XKeysymToKeycode"));
    fake_key = reinterpret_cast<decltype(fake_key)>(dlsym(xtst, "XTestFakeKeyEvent"));
    fake_button = reinterpret_cast<decltype(fake_button)>(dlsym(xtst, "XTestFakeButtonEvent"));
    fake_motion = reinterpret_cast<decltype(fake_motion)>(dlsym(xtst, "XTestFakeMotionEvent"));
    if (open && flush && string_to_keysym && keysym_to_keycode && fake_key && fake_button &&
        fake_motion)
      display = open(nullptr);
  }
};

inline Api& api() {
  static Api a;
  return a;
}

inline bool available() { return api().display != nullptr; }

// Lets the window system's events reach the application for `ms` milliseconds.
inline void settle(int ms) { QTest::qWait(ms); }

// A key by its X name ("space", "Escape", "Control_L", "w"), down or up.
inline void key(const char* name, bool down) {
  Api& a = api();
  const unsigned char code = a.keysym_to_keycode(a.display, a.string_to_keysym(name));
  a.fake_key(a.display, code, down ? 1 : 0, 0);
  a.flush(a.display);
}

inline void tap(const char* name) {
  key(name, true);
  key(name, false);
}

// The pointer to a point of the screen.
inline void move_to(QPoint global) {
  Api& a = api();
  a.fake_motion(a.display, -1, global.x(), global.y(), 0);
  a.flush(a.display);
}

// The left button (1), down or up.
inline void button(bool down, unsigned which = 1) {
  Api& a = api();
  a.fake_button(a.display, which, down ? 1 : 0, 0);
  a.flush(a.display);
}

}  // namespace x_input
