#pragma once

#include <QString>

namespace morvik {

// The page half of the bridge for pages of `origin`: it gives every <object> placeholder with
// a class id the control's members, and follows the placeholders' geometry.
QString bridge_script(const QString& origin);

}  // namespace morvik
