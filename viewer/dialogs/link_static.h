#pragma once

// CLinkStatic: a text that opens its target when clicked: blue while unvisited, purple once
// clicked, red while the pointer is over it, underlined, with the target as its tooltip and
// a pointing-hand cursor. Only http, https and mailto targets are opened, and only through
// the opener (by default the desktop's handler for the address); nothing else is started.

#include <QLabel>
#include <QUrl>
#include <functional>

#include "viewer/vuelix_export.h"

namespace vuelix {

// Opens an address; true when it was handed over.
using Link_Opener = std::function<bool(const QUrl&)>;
// QDesktopServices::openUrl.
VUELIX_API Link_Opener default_link_opener();
// http, https or mailto with something after the scheme.
VUELIX_API bool is_openable_link(const QUrl& url);

class VUELIX_API CLinkStatic : public QLabel {
  Q_OBJECT
 public:
  static constexpr QRgb kLinkColour = 0x0000FF;
  static constexpr QRgb kVisitedColour = 0x551A8B;
  static constexpr QRgb kHoverColour = 0xFF0000;

  explicit CLinkStatic(const QString& text, QWidget* parent = nullptr);

  // The target; an empty text shows the target and an empty target is the text.
  void SetURL(const QString& url);
  QString url() const { return url_; }
  void set_opener(Link_Opener opener) { opener_ = std::move(opener); }
  bool visited() const { return visited_; }
  bool hovering() const { return hover_; }
  QColor text_colour() const;
  // What a click does: marks the link visited and opens it when its scheme allows; true
  // when the opener took it.
  bool open();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void restyle();

  QString url_;
  Link_Opener opener_;
  bool hover_ = false;
  bool visited_ = false;
};

}  // namespace vuelix
