#pragma once

// TFrmMain: the shell's one window. A frameless frame with its own title bar, the portal in a
// web view (with the control bridge for the portal's origin), a status panel with the
// installed version and the update link, a tray icon with its menu (the main-menu button pops
// up the same menu, so it is there when no tray exists), the close prompt and the settings.

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

#include "client/settings.h"
#include "shell/core/close_flow.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

namespace morvik {

class ControlProvider;
class ControlWidgetFactory;
class PageBridge;

struct MainWindowOptions {
  QString program_folder;  // with a trailing '/'
  Environment environment;
  ClientSettings client;
  QUrl portal_base;  // ends in '/'; empty: nothing is shown
  QUrl maker_site;   // help, feedback and about pages; empty: those items do nothing
  ControlProvider* controls = nullptr;        // borrowed; null: the viewer control
  ControlWidgetFactory* widgets = nullptr;    // borrowed; null: the control's own window
  ClosePrompter* prompter = nullptr;          // borrowed; null: the close dialog
  QWebEngineProfile* profile = nullptr;       // borrowed; null: the shell's own profile
  std::function<bool()> check_for_update;     // the status panel's link; true ends the window
  std::function<void(const QUrl&)> open_page;  // null: the desktop's browser
};

class TFrmMain : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinWidth = 657;
  static constexpr int kMinHeight = 190;

  explicit TFrmMain(MainWindowOptions options, QWidget* parent = nullptr);
  ~TFrmMain() override;

  QWebEngineView* browser() const { return browser_; }
  PageBridge* bridge() const { return bridge_.get(); }
  CloseState& close_state() { return close_; }
  QMenu* tray_menu() const { return menu_; }
  QSystemTrayIcon* tray_icon() const { return tray_; }
  QLabel* version_label() const { return version_; }
  QLabel* update_link() const { return update_; }
  QLabel* environment_caption() const { return caption_; }
  // The address the show handler navigates to.
  QUrl portal_address() const;
  bool maximised_by_button() const { return maximised_; }

  void toggle_maximised();
  // Back from the tray or the taskbar in the state the window had: maximised stays maximised.
  void restore_from_tray();
  // The status panel's link: one check at a time, the link disabled while it runs.
  void check_for_update();
  bool checking_for_update() const { return checking_; }
  // The menu's help and about items.
  void show_help();
  void show_about();
  void open_settings();
  // The " 退  出" item: ends without a prompt.
  void exit_from_menu();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* make_title_bar();
  QWidget* make_status_panel();
  void make_menu();
  void open_maker_page(const QString& page);
  void show_maximised_buttons();
  void to_tray();

  MainWindowOptions opt_;
  CloseState close_;
  bool maximised_ = false;
  bool checking_ = false;
  bool navigated_ = false;
  std::unique_ptr<ControlProvider> own_controls_;
  std::unique_ptr<ControlWidgetFactory> own_widgets_;
  std::unique_ptr<ClosePrompter> own_prompter_;
  QWebEngineView* browser_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
  QWidget* title_bar_ = nullptr;
  QLabel* caption_ = nullptr;
  QToolButton* menu_button_ = nullptr;
  QToolButton* max_button_ = nullptr;
  QToolButton* restore_button_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* update_ = nullptr;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QPoint drag_from_;
};

}  // namespace morvik
