/*
 * Builds the frameless main window around a web view that shows the portal, and handles its title
 * bar, menu, tray icon, update link and closing. The constructor fills in missing collaborators,
 * then creates the view, the bridge on top of it, the menu and the tray icon; the portal is loaded
 * at the first show. Mouse input for dragging, the update link and right-button blocking all comes
 * through one event filter. Every way of closing ends in closeEvent(), where decide_close() picks
 * the outcome from the shared close_ state, which the settings dialog, the exit command and a
 * started upgrader change beforehand.
 */
#include "shell/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include "shell/bridge/control_host.h"
#include "shell/bridge/page_bridge.h"
#include "shell/core/shell_texts.h"
#include "shell/core/window_settings.h"
#include "shell/window/dialogs.h"

namespace morvik {

namespace {

QToolButton* title_button(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setFixedSize(25, 22);
  return b;
}

// The cast is valid only for the three mouse event types, so the type is tested first. A
// context-menu event counts whatever caused it, the keyboard's menu key included.
bool right_button(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return static_cast<const QMouseEvent*>(e)->button() == Qt::RightButton;
    case QEvent::ContextMenu: return true;
    default: return false;
  }
}

}  // namespace

TFrmMain::TFrmMain(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), opt_(std::move(options)) {
  // Replaced before anything reads it, so the titles, the tray tip and the about box all use the
  // same adjusted environment.
  opt_.environment = shown_environment(opt_.environment);
  QApplication::setApplicationDisplayName(opt_.environment.app_title);
  // Without the system frame, the window must supply its own caption, buttons and dragging. The
  // flags are set before the first show because changing them hides a visible window.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(985, 738);
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // Centred, then raised by 15 pixels: on a 1920 by 1080 screen the 985 by 738 window lands at x
    // 467 and y 171 - 15 = 156.
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2 - 15);
  }

  const WindowSettings saved = read_window_settings();
  close_.close_to_tray = saved.close_to_tray;
  close_.show_prompt = saved.show_prompt;

  // A collaborator supplied in the options is used as it is and stays the caller's; it must
  // outlive the window. Otherwise the window creates one and holds it in an own_ member, with opt_
  // keeping just the plain pointer. Code further down can therefore use opt_ without null checks.
  if (!opt_.controls) {
    own_controls_ = std::make_unique<VuelixProvider>();
    opt_.controls = own_controls_.get();
  }
  if (!opt_.widgets) {
    own_widgets_ = std::make_unique<VuelixWidgetFactory>();
    opt_.widgets = own_widgets_.get();
  }
  if (!opt_.prompter) {
    own_prompter_ = std::make_unique<DialogClosePrompter>(this);
    opt_.prompter = own_prompter_.get();
  }
  // A default profile is a child of the window, so it is destroyed by the base class after the
  // destructor body has run.
  if (!opt_.profile) opt_.profile = new QWebEngineProfile(QStringLiteral("Morvik"), this);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(make_title_bar());
  browser_ = new QWebEngineView(central);
  // Installed before the page is set, so that the ChildAdded event of a render widget created from
  // then on is seen. The loop below covers children that exist already; installing the same filter
  // twice on one widget does not make it run twice.
  browser_->installEventFilter(this);
  browser_->setPage(new QWebEnginePage(opt_.profile, browser_));
  browser_->setContextMenuPolicy(Qt::NoContextMenu);
  for (QWidget* child : browser_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->installEventFilter(this);
  layout->addWidget(browser_, 1);
  layout->addWidget(make_status_panel());
  setCentralWidget(central);

  // The bridge needs the finished view and keeps working with the controls and widgets chosen
  // above. Its origin is set here, ahead of the first load in showEvent().
  bridge_ = std::make_unique<PageBridge>(browser_, *opt_.controls, *opt_.widgets);
  bridge_->set_origin(bridge_origin(opt_.portal_base));

  // The menu comes before the tray icon, which shares it. setContextMenu() takes no ownership; the
  // menu belongs to the window.
  make_menu();
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    tray_->setContextMenu(menu_);
    tray_->setToolTip(opt_.environment.app_title);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      // A context click already opens the menu. Any other activation brings the window back.
      if (r == QSystemTrayIcon::Context) return;
      restore_from_tray();
    });
    tray_->show();
  }
}

TFrmMain::~TFrmMain() {
  // The bridge and the page go before the profile they use.
  bridge_.reset();
  // Deleting the view also deletes the page, its child, and takes the view out of the central
  // widget, so it is not deleted a second time.
  delete browser_;
}

QWidget* TFrmMain::make_title_bar() {
  title_bar_ = new QWidget(this);
  title_bar_->setFixedHeight(25);
  title_bar_->installEventFilter(this);
  auto* l = new QHBoxLayout(title_bar_);
  l->setContentsMargins(6, 0, 0, 0);
  l->setSpacing(2);
  auto* product = new QLabel(shell_text(ShellText::product), title_bar_);
  // Clicks on the label fall through to the title bar, so the window can be dragged by its text as
  // well.
  product->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(product);
  caption_ = new QLabel(title_bar_);
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(caption_);
  l->addStretch(1);
  menu_button_ = title_button(title_bar_, QStyle::SP_TitleBarMenuButton,
                              shell_text(ShellText::hint_main_menu));
  auto* min =
      title_button(title_bar_, QStyle::SP_TitleBarMinButton, shell_text(ShellText::hint_minimise));
  max_button_ =
      title_button(title_bar_, QStyle::SP_TitleBarMaxButton, shell_text(ShellText::hint_maximise));
  restore_button_ = title_button(title_bar_, QStyle::SP_TitleBarNormalButton,
                                 shell_text(ShellText::hint_restore));
  // Just one of the maximise and restore buttons is visible at a time; the window starts
  // unmaximised, and show_maximised_buttons() swaps them later.
  restore_button_->hide();
  auto* close =
      title_button(title_bar_, QStyle::SP_TitleBarCloseButton, shell_text(ShellText::hint_close));
  for (QToolButton* b : {menu_button_, min, max_button_, restore_button_, close}) l->addWidget(b);
  connect(menu_button_, &QToolButton::clicked, this, [this] {
    menu_->popup(menu_button_->mapToGlobal(QPoint(0, menu_button_->height())));
  });
  connect(min, &QToolButton::clicked, this, &QWidget::showMinimized);
  connect(max_button_, &QToolButton::clicked, this, &TFrmMain::toggle_maximised);
  connect(restore_button_, &QToolButton::clicked, this, &TFrmMain::toggle_maximised);
  connect(close, &QToolButton::clicked, this, &QWidget::close);
  return title_bar_;
}

QWidget* TFrmMain::make_status_panel() {
  auto* panel = new QWidget(this);
  panel->setFixedHeight(23);
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(6, 0, 6, 0);
  version_ = new QLabel(panel);
  update_ = new QLabel(shell_text(ShellText::check_update), panel);
  update_->setCursor(Qt::PointingHandCursor);
  update_->setStyleSheet(QStringLiteral("color: rgb(17, 17, 17);"));
  // A plain label has no click signal, so eventFilter() supplies the hover colours and starts the
  // check.
  update_->installEventFilter(this);
  l->addWidget(version_);
  l->addWidget(update_);
  l->addStretch(1);
  l->addWidget(new QLabel(QStringLiteral("Tovira"), panel));
  return panel;
}

void TFrmMain::make_menu() {
  menu_ = new QMenu(this);
  menu_->addAction(shell_text(ShellText::menu_settings), this, &TFrmMain::open_settings);
  menu_->addSeparator();
  menu_->addAction(shell_text(ShellText::menu_help), this, &TFrmMain::show_help);
  menu_->addAction(shell_text(ShellText::menu_feedback), this,
                   [this] { open_maker_page(QStringLiteral("zxkf.php")); });
  menu_->addAction(shell_text(ShellText::menu_about), this, &TFrmMain::show_about);
  QAction* logout = menu_->addAction(shell_text(ShellText::menu_logout), this, [this] {
    if (!opt_.portal_base.isEmpty())
      browser_->load(opt_.portal_base.resolved(QUrl(QStringLiteral("logout.php"))));
  });
  logout->setVisible(false);
  menu_->addSeparator();
  menu_->addAction(shell_text(ShellText::menu_exit), this, &TFrmMain::exit_from_menu);
}

// Does nothing without a maker site, so a caller that owes the user an explanation must test for
// that itself, as show_help() does. An open_page function in the options replaces the desktop's
// browser.
void TFrmMain::open_maker_page(const QString& page) {
  if (opt_.maker_site.isEmpty()) return;
  const QUrl url = opt_.maker_site.resolved(QUrl(page));
  if (opt_.open_page) opt_.open_page(url);
  else QDesktopServices::openUrl(url);
}

void TFrmMain::show_help() {
  if (opt_.maker_site.isEmpty()) {
    shell_message(shell_text(ShellText::no_help_page), shell_text(ShellText::message_caption));
    return;
  }
  open_maker_page(QStringLiteral("gr-bz.php?id=69"));
}

void TFrmMain::show_about() {
  // The maker's about page cannot know which version is installed here: the box says it.
  QString text = opt_.environment.app_title + u'\n' + shell_text(ShellText::current_version) +
                 opt_.client.local_version;
  if (!opt_.maker_site.isEmpty())
    text += u'\n' + opt_.maker_site.resolved(QUrl(QStringLiteral("gywm.php?id=35&gid=8")))
                        .toString();
  shell_message(text, shell_text(ShellText::menu_about));
}

void TFrmMain::check_for_update() {
  // A second check while one runs (its dialogs spin the event loop) would delete the first
  // one's archive and start a second upgrader.
  if (checking_ || !opt_.check_for_update) return;
  checking_ = true;
  update_->setEnabled(false);
  const bool handed_over = opt_.check_for_update();
  // Reset before close() and on every outcome, so that a declined or failed check can be repeated.
  checking_ = false;
  update_->setEnabled(true);
  if (handed_over) {
    close_.tray_close = true;  // the upgrader takes over: end without asking
    close();
  }
}

// showNormal() would undo a maximised state, so the remembered flag decides which form comes back.
void TFrmMain::restore_from_tray() {
  if (maximised_) showMaximized();
  else showNormal();
  raise();
  activateWindow();
}

void TFrmMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The title bar follows the window's real state, whoever changed it, so dragging is never
  // refused for a window that is not maximised.
  if (e->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) &&
      isVisible()) {
    // Minimising is skipped above so that this flag keeps the earlier state: a maximised window
    // sent to the taskbar still has it true, and restore_from_tray() brings it back maximised.
    maximised_ = (windowState() & Qt::WindowMaximized) != 0;
    show_maximised_buttons();
  }
}

void TFrmMain::show_maximised_buttons() {
  max_button_->setVisible(!maximised_);
  restore_button_->setVisible(maximised_);
}

// An empty result means that no portal is configured; showEvent() then loads nothing and leaves
// navigated_ false.
QUrl TFrmMain::portal_address() const {
  if (opt_.portal_base.isEmpty()) return {};
  return portal_url(opt_.portal_base, opt_.client.group_id, opt_.client.local_version);
}

void TFrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  setWindowTitle(opt_.environment.instance_title);
  caption_->setText(opt_.environment.top_panel);
  // Only the first show opens the portal: coming back from the tray keeps the page and the
  // drawings open in its controls.
  const QUrl address = portal_address();
  if (!navigated_ && !address.isEmpty()) {
    browser_->load(address);
    navigated_ = true;
  }
  version_->setText(shell_text(ShellText::current_version) + opt_.client.local_version +
                    QStringLiteral("  "));
}

void TFrmMain::toggle_maximised() {
  if (!maximised_) {
    showMaximized();
    // Set here as well as in changeEvent(), so the buttons are right at once even if the window
    // system reports the new state later.
    maximised_ = true;
  } else {
    showNormal();
    maximised_ = false;
  }
  show_maximised_buttons();
}

// The flag must be set before close(), because closeEvent() runs inside that call and passes
// close_ to decide_close(). It marks a deliberate exit, which is not asked about.
void TFrmMain::exit_from_menu() {
  close_.tray_close = true;
  close();
}

void TFrmMain::to_tray() {
  // Without a tray the window would be lost when hidden: it goes to the taskbar instead.
  if (tray_ && tray_->isVisible()) hide();
  else showMinimized();
}

void TFrmMain::closeEvent(QCloseEvent* e) {
  switch (decide_close(close_, *opt_.prompter)) {
    case CloseAction::close:
      // The icon goes first, so none is left behind for a window that is closed.
      if (tray_) tray_->hide();
      e->accept();
      return;
    case CloseAction::refuse: e->ignore(); return;
    case CloseAction::to_tray:
      // Accepting would close the window. The event is ignored and to_tray() hides or minimises it
      // instead, which keeps the page alive.
      e->ignore();
      to_tray();
      return;
  }
}

void TFrmMain::open_settings() {
  // Mapped to screen coordinates because the overlay is a window of its own; it covers the web
  // view and leaves the title bar and status panel clear.
  const QRect area(browser_->mapToGlobal(QPoint(0, 0)), browser_->size());
  Tfrmconfig overlay(area, opt_.program_folder, this);
  overlay.exec();
  // Filled only after a successful save, so memory follows the file and the next close uses the
  // new choice without a restart. Cancel leaves close_ unchanged.
  if (overlay.saved_close_to_tray) close_.close_to_tray = *overlay.saved_close_to_tray;
}

// Returning true swallows an event, which happens only for right-button input on the view's direct
// children. Everything else goes on to its widget, so the title bar and the update label still
// handle their own events after the work done here.
bool TFrmMain::eventFilter(QObject* watched, QEvent* e) {
  if (watched == browser_ && e->type() == QEvent::ChildAdded) {
    // The page's render widget: right-button clicks never reach the page.
    if (auto* child = static_cast<QChildEvent*>(e)->child(); child->isWidgetType())
      child->installEventFilter(this);
    return false;
  }
  if (watched != browser_ && watched != title_bar_ && watched != update_ &&
      watched->parent() == browser_ && right_button(e))
    return true;
  const bool mouse = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove;
  if (watched == title_bar_ && !maximised_ && mouse) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
      // The offset from the window's corner to the pointer. With the window at (200, 200) and a
      // press at (300, 210) it is (100, 10); moving the pointer to (350, 260) then puts the window
      // at (250, 250).
      drag_from_ = m->globalPosition().toPoint() - frameGeometry().topLeft();
      // The window system moves the window when it can; otherwise it follows the mouse.
      if (windowHandle() && windowHandle()->startSystemMove()) drag_from_ = QPoint(-1, -1);
    } else if (e->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton) &&
               drag_from_ != QPoint(-1, -1)) {
      move(m->globalPosition().toPoint() - drag_from_);
    }
  }
  if (watched == update_) {
    if (e->type() == QEvent::Enter)
      update_->setStyleSheet(QStringLiteral("color: rgb(251, 0, 0);"));
    else if (e->type() == QEvent::Leave)
      update_->setStyleSheet(QStringLiteral("color: rgb(17, 17, 17);"));
    else if (e->type() == QEvent::MouseButtonRelease)
      check_for_update();
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace morvik
