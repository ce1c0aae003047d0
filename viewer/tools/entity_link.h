#pragma once

// Opening the address an entity carries, on a double click in the view: only http, https and
// mailto addresses, only after the user agreed, and only through the link opener (the
// desktop's handler by default); a local program or file is never started.

#include <QString>
#include <functional>

#include "viewer/dialogs/link_static.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

// Asks whether to open the address; true to go on.
using Link_Question = std::function<bool(const QString& url)>;

// True when the address was handed to the opener. False for an empty or other address (the
// question is then not asked), when the answer is no, or when the opener refused.
VUELIX_API bool open_entity_link(const QString& url, const Link_Question& ask,
                                 const Link_Opener& opener = default_link_opener());

}  // namespace vuelix
