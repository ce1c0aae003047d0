// The KRX file forms of the drawing-database records. Reading and writing the records belongs
// to the KRX layer, which fills the serialize/materialize bodies; what a record does to the
// drawing being read (process) is here.

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/file/gx_file_io.h"

GX_Result GX_Layer::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Layer::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Layer::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (d->layer_list().get_tail() != this) d->layer_list().add_tail(this);
  return gx_result::ok;
}

GX_Result GX_Layer_Name::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Layer_Name::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Layer_Name::process(GX_File_IO&) { return gx_result::internal_error; }

GX_Result GX_Line_Type::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Line_Type::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Line_Type::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (d->line_type_list().get_tail() != this) d->line_type_list().add_tail(this);
  return gx_result::ok;
}

GX_Result GX_Ltype_Name::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Ltype_Name::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Ltype_Name::process(GX_File_IO&) { return gx_result::internal_error; }

GX_Result GX_Drawing_Info::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Drawing_Info::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Drawing_Info::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (&d->drawing_info() != this) prop_list().copy_to(d->drawing_info().prop_list());
  return gx_result::ok;
}

GX_Result GX_Informational::serialize(GX_File_IO&, const char*) const {
  return gx_result::internal_error;
}
GX_Result GX_Informational::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}

GX_Result GX_Layout::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Layout::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Layout::process(GX_File_IO&) { return gx_result::internal_error; }
