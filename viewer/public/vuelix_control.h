#pragma once

// The control's public header: what a host needs to find, create and embed the viewer
// control (the module's entry points and ids, the control, its window). Hosts outside the
// viewer include this and nothing else of it.

#include "viewer/control/vuelix_app.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"
