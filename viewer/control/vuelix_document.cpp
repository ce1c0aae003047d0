#include "viewer/control/vuelix_document.h"

namespace vuelix {
namespace {

// Everything runs on the window thread, so a plain pointer serves.
CVuelixDocument* g_ole_doc = nullptr;

}  // namespace

CVuelixDocument::CVuelixDocument() : previous_(g_ole_doc) { g_ole_doc = this; }

// A document that goes hands the place back, so the pointer never names a deleted one.
CVuelixDocument::~CVuelixDocument() {
  if (g_ole_doc == this) g_ole_doc = previous_;
  for (CVuelixDocument* d = g_ole_doc; d; d = d->previous_)
    if (d->previous_ == this) d->previous_ = previous_;
}

bool CVuelixDocument::OnNewDocument() {
  modified_ = false;
  return true;
}

CVuelixDocument* container_document() { return g_ole_doc; }

}  // namespace vuelix
