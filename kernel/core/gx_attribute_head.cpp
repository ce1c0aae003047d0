/*
 * Numbers each default-built head from one shared counter; copying and assignment carry the
 * source's number and use up none.
 */
#include "kernel/core/gx_attribute_head.h"

uint16_t GX_Attribute_Head::m_static_no = 0;

GX_Attribute_Head::GX_Attribute_Head() : name_("jxn"), id_(m_static_no++) {}

GX_Attribute_Head::GX_Attribute_Head(const GX_Attribute_Head& other)
    : GX_Attribute(other), name_(other.name_), id_(other.id_) {}

GX_Attribute_Head& GX_Attribute_Head::operator=(const GX_Attribute_Head& other) {
  name_ = other.name_;
  id_ = other.id_;
  return *this;
}
