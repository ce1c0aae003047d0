// Boxes of work on other threads and inside paints: a worker's question waits for the
// application's thread until its work is cancelled (a quit), then gives up and is dropped; a
// thread's own service takes only that thread's boxes; boxes asked inside BoxesLater come
// once the event loop turns. And the cancel token the readers answer to.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/cancel.h"
#include "platform/ui_scopes.h"
#include "platform/ui_service.h"

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

TEST(Cancel, ScopesNestAndOnlyTheirThreadSeesTheCancel) {
  zy::Cancel_Token outer, inner;
  EXPECT_FALSE(zy::work_cancelled());
  zy::Cancel_Scope a(outer);
  {
    zy::Cancel_Scope b(inner);
    inner.cancel();
    EXPECT_TRUE(zy::work_cancelled());
    EXPECT_THROW(zy::stop_if_cancelled(), zy::Work_Cancelled);
    bool elsewhere = true;
    std::thread([&] { elsewhere = zy::work_cancelled(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(zy::work_cancelled());
  EXPECT_NO_THROW(zy::stop_if_cancelled());
}

// The application's thread does not turn its loop (it waits for the worker, as a quit leaves
// it): only the cancel ends the worker's wait, and the question is never asked afterwards.
TEST(UiScopes, AWorkersQuestionGivesUpWhenItsWorkIsCancelled) {
  app();
  zy::Cancel_Token token;
  std::atomic<int> asked{0};
  std::atomic<int> answer{0};
  std::thread worker([&] {
    zy::Cancel_Scope scope(token);
    answer = zy::ask_on_app_thread([&asked] { return ++asked, IDYES; }, IDCANCEL);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(answer, 0);
  token.cancel();
  worker.join();
  EXPECT_EQ(answer, IDCANCEL);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 0);

  // Not cancelled: the application's thread answers.
  std::atomic<bool> done{false};
  std::thread asker([&] {
    answer = zy::ask_on_app_thread([&asked] { return ++asked, IDNO; }, IDCANCEL);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  asker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(asked, 1);
}

// While a worker has a service of its own, a box of this thread still goes to the shared one.
TEST(UiScopes, AThreadsOwnServiceTakesOnlyItsBoxes) {
  struct Counting : zy::UiService {
    std::atomic<int> boxes{0};
    int message_box(HWND, std::string_view, std::string_view, UINT) override {
      return ++boxes, IDOK;
    }
  } mine;
  zy::UiRecorder shared;
  std::atomic<bool> installed{false}, shown{false};
  std::thread worker([&] {
    zy::ThreadUiOverride scope(mine);
    MessageBoxA(nullptr, "the worker's", "t", MB_OK);
    installed = true;
    while (!shown) std::this_thread::yield();
  });
  while (!installed) std::this_thread::yield();
  MessageBoxA(nullptr, "this thread's", "t", MB_OK);
  shown = true;
  worker.join();
  EXPECT_EQ(mine.boxes, 1);
  ASSERT_EQ(shared.count(), 1u);
  EXPECT_EQ(shared.entries()[0].text, "this thread's");
}

TEST(UiScopes, BoxesAskedInsideBoxesLaterComeWithTheEventLoop) {
  app();
  zy::UiRecorder boxes;
  {
    zy::BoxesLater later;
    EXPECT_EQ(MessageBoxA(nullptr, "walk cut", "t", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(boxes.count(), 0u);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.entries()[0].text, "walk cut");
}

}  // namespace
