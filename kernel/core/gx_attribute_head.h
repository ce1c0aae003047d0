#pragma once

// GX_Attribute_Head: a named attribute with a per-process serial number (16 bits, wrapping).
// Owns its name; a copy carries its source's name and number.

#include <cstdint>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"

class ZYKERN_API GX_Attribute_Head : public GX_Attribute {
 public:
  GX_Type object_type() const override { return gx_id::type_attribute_head; }
  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  uint16_t& id() { return id_; }
  uint16_t id() const { return id_; }

  // The number the next head will take.
  static uint16_t m_static_no;

 protected:
  // Name "jxn"; takes the next serial number.
  GX_Attribute_Head();
  GX_Attribute_Head(const GX_Attribute_Head& other);
  GX_Attribute_Head& operator=(const GX_Attribute_Head& other);

 private:
  GX_String name_;
  uint16_t id_;
};
