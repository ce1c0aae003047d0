#pragma once

// GX_Layout: a named paper space with its own entity list. Ownership: the drawing's layout
// list owns the layout; the layout owns the entities of its list and deletes them with
// itself (nothing else would, and they must not outlive their drawing).

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Layout : public GX_Attribute {
 public:
  GX_Layout() = default;
  explicit GX_Layout(const GX_String& name) : name_(name) {}
  ~GX_Layout() override;
  GX_Layout(const GX_Layout&) = delete;
  GX_Layout& operator=(const GX_Layout&) = delete;

  GX_ID object_id() const override { return gx_id::id_layout; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  GX_Object_List& object_list() { return objects_; }

 private:
  GX_String name_;
  GX_Object_List objects_;
};
