#pragma once

// Runs the application's event loop as a window does between user actions: events are
// handled and the loop waits for more, so what the window does when it turns idle happens.
// QTest::qWait only polls and never lets the loop wait.

#include <QEventLoop>
#include <QTimer>

inline void run_event_loop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
