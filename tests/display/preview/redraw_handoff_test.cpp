// The picture loader's hand-off: redraw_object from a worker thread queues the entity and,
// with a Qt application, asks the renderer's own thread to take it in and invalidate the
// window at the next turn of its event loop; a request left behind by a destroyed renderer
// is dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "tests/display/test_line_entity.h"

namespace {

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "display_preview_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void redraw_from_worker(GX_Draw_Render& r, GX_Drawable* e) {
  std::thread worker([&] { r.redraw_object(e); });
  worker.join();
}

TEST(RedrawHandOff, WorkerRequestReachesTheWindowAtTheNextEventLoopTurn) {
  application();
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 80, 60});
  {
    GX_Operation op;
    op.init(wnd, "handoff");
    auto* line = new Test_Line(Zy_Pt(1, 1), Zy_Pt(5, 5), 0xFF);
    op.drawing()->add_object(line);
    GX_Draw_Render& r = *op.draw_render();
    QCoreApplication::processEvents();
    zy_take_window_invalid_rect(wnd);
    r.display_array().clear();

    // Two requests before the loop runs: one queue, one hand-off.
    redraw_from_worker(r, line);
    redraw_from_worker(r, line);
    EXPECT_TRUE(empty(zy_take_window_invalid_rect(wnd)));
    EXPECT_LT(r.display_array().find(line), 0);

    QCoreApplication::processEvents();
    EXPECT_FALSE(empty(zy_take_window_invalid_rect(wnd)));
    EXPECT_EQ(r.display_array().count(), 1);
    EXPECT_GE(r.display_array().find(line), 0);

    // A frame that already took the queue in leaves the request nothing to do.
    redraw_from_worker(r, line);
    r.draw(nullptr);
    zy_take_window_invalid_rect(wnd);
    QCoreApplication::processEvents();
    EXPECT_TRUE(empty(zy_take_window_invalid_rect(wnd)));

    // The renderer goes while its request is still posted.
    redraw_from_worker(r, line);
    op.close_drawing();
  }
  QCoreApplication::processEvents();
  DestroyWindow(wnd);
}

}  // namespace
