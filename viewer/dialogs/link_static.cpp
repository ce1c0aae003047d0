/*
 * Shows a label as a link and hands its target to a replaceable opener on a left click. Hover and
 * visited flags feed text_colour(), and restyle() must follow each change of them to put the
 * colour into the palette.
 */
#include "viewer/dialogs/link_static.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace vuelix {

Link_Opener default_link_opener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// Schemes are matched without regard to case. A mailto address has no host, so its path is tested
// instead.
bool is_openable_link(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent), opener_(default_link_opener()) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  restyle();
}

void CLinkStatic::SetURL(const QString& url) {
  url_ = url;
  if (text().isEmpty()) setText(url_);
  // Runs after the label is filled, so an empty target falls back to the text.
  if (url_.isEmpty()) url_ = text();
  setToolTip(url_);
  adjustSize();
}

QColor CLinkStatic::text_colour() const {
  return QColor::fromRgb(hover_ ? kHoverColour : visited_ ? kVisitedColour : kLinkColour);
}

void CLinkStatic::restyle() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, text_colour());
  setPalette(p);
}

bool CLinkStatic::open() {
  visited_ = true;
  restyle();
  // The link counts as visited even if this check or the opener then refuses it.
  const QUrl url(url_.isEmpty() ? text() : url_, QUrl::StrictMode);
  return is_openable_link(url) && opener_ && opener_(url);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the label cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  QLabel::mouseReleaseEvent(event);
}

void CLinkStatic::enterEvent(QEnterEvent* event) {
  hover_ = true;
  restyle();
  QLabel::enterEvent(event);
}

void CLinkStatic::leaveEvent(QEvent* event) {
  hover_ = false;
  restyle();
  QLabel::leaveEvent(event);
}

}  // namespace vuelix
