/*
 * Copies a link's two texts between objects, while reading or processing its record does nothing
 * and reports success.
 */
#include "kernel/core/gx_url.h"

GX_URL::GX_URL(const GX_URL& other)
    : GX_Attribute(other),
      current_address_(other.current_address_),
      display_name_(other.display_name_) {}

GX_URL::~GX_URL() = default;

GX_Result GX_URL::materialize(const GX_Opcode&, GX_File_IO&) { return gx_result::ok; }
GX_Result GX_URL::process(GX_File_IO&) { return gx_result::ok; }

bool GX_URL::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_URL(*this);
    return true;
  }
  // A target of another type is refused and left untouched.
  auto* url = dynamic_cast<GX_URL*>(target);
  if (!url) return false;
  url->current_address_ = current_address_;
  url->display_name_ = display_name_;
  return true;
}
