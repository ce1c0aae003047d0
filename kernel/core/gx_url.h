#pragma once

// GX_URL: the hyperlink an entity may carry: an address and the text shown for it. Owned by
// the entity's display attributes; owns its two texts.

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"

class ZYKERN_API GX_URL : public GX_Attribute {
 public:
  GX_URL() = default;
  GX_URL(const GX_URL& other);
  // Assignment would let the stream's own link state lose its texts; copies are explicit.
  GX_URL& operator=(const GX_URL&) = delete;
  ~GX_URL() override;

  GX_ID object_id() const override { return gx_id::id_url; }
  // The record carries no data: an entity's link texts travel in its extension block.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  bool copy_to(GX_Object*& target) override;

  GX_String& current_address() { return current_address_; }
  const GX_String& current_address() const { return current_address_; }
  GX_String& display_name() { return display_name_; }
  const GX_String& display_name() const { return display_name_; }
  void current_address(const char* s) { current_address_ = s; }
  void display_name(const char* s) { display_name_ = s; }
  bool operator==(const GX_Attribute&) const { return false; }

 private:
  GX_String current_address_;
  GX_String display_name_;
};
