#include "kernel/core/krx/gx_krx_stream.h"

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/krx/gx_file_framing.h"
#include "platform/cancel.h"

std::atomic<int> g_opening_object_index{0};

GX_Krx_Stream::GX_Krx_Stream() {
  fifo_.file_io(this);
  set_fifo_rendition(&fifo_);
  set_opcode(&opcode_);
}

GX_Krx_Stream::~GX_Krx_Stream() {
  // Close while the rendition state and opcode the base points at still exist.
  close();
  set_fifo_rendition(nullptr);
  set_opcode(nullptr);
}

void GX_Krx_Stream::begin_file() {
  fifo_.drawing(drawing());
  fifo_.reset();
  opcode_.reset();
  version_read_ = 0;
}

int32_t GX_Krx_Stream::version_of(GX_File_IO& io) {
  auto* krx = dynamic_cast<GX_Krx_Stream*>(&io);
  if (!krx || io.file_mode() != File_Read || krx->version_read_ <= 0) return KRX_FORMAT_VERSION;
  return krx->version_read_;
}

GX_Result GX_Krx_Stream::get_next_object_shell() {
  set_object(nullptr);
  set_opcode_start(logical_position());
  GX_TRY(opcode_.get_opcode(*this, 0));
  // Past the object budget the file reads as damaged from here: what came before is kept.
  if (object_count() >= max_objects_) return gx_result::corrupt_data;
  if (zy::work_cancelled()) return gx_result::read_error;  // the user stopped the read
  increment_object_count();
  std::unique_ptr<GX_Object> obj;
  GX_Result r = opcode_.object_shell(*this, obj);
  set_object(std::move(obj));
  return r;
}

GX_Result GX_Krx_Stream::get_next_object() {
  GX_TRY(get_next_object_shell());
  if (GX_Drawing* d = drawing()) d->progress().run_callback_fun(current_object());
  return current_object()->materialize(opcode_, *this);
}

GX_Result GX_Krx_Stream::process_next_object() {
  g_opening_object_index.fetch_add(1, std::memory_order_relaxed);
  GX_TRY(get_next_object());
  GX_Object* obj = current_object();
  GX_Result r = obj->process(*this);
  // An object its processing filed into a list belongs to that list's owner now. Anything
  // else (attribute records, framing, an extension object nobody took) is deleted with the
  // next object.
  if (current_object() == obj && obj->owner_list()) (void)release_object().release();
  return r;
}

GX_Result GX_Krx_Stream::begin_save(const char* path) {
  close();
  set_file_name(path ? path : "");
  set_file_position(Zy_Pt());
  begin_file();
  set_file_mode(File_Write);
  heuristics().set_allow_data_compression(false);
  GX_Result r = open();
  heuristics().set_allow_data_compression(compression_);
  return r;
}

GX_Result GX_Krx_Stream::end_save() {
  // A file always has its compressed section, even when nothing was written into it: an
  // empty write starts the compressor, which writes the marker.
  if (file_mode() == File_Write && heuristics().allow_data_compression()) write("");
  GX_Result r = close();
  heuristics().set_allow_data_compression(false);
  return r;
}

GX_Result GX_Krx_Stream::begin_load(const char* path) {
  close();
  set_file_name(path ? path : "");
  set_file_position(Zy_Pt());
  begin_file();
  set_file_mode(File_Read);
  heuristics().set_allow_data_compression(false);
  GX_Result r = open();
  if (r) set_file_mode(File_Closed);
  return r;
}

GX_Result GX_Krx_Stream::read_to_end() {
  header_read_ = false;
  for (;;) {
    GX_Result r = process_next_object();
    // The first object is always the header: the opcode reader refuses anything else.
    if (!r) header_read_ = true;
    if (r == gx_result::end_of_file_record) return gx_result::ok;
    // Running out of data before the end record means the file was cut short.
    if (r == gx_result::waiting_for_data || r == gx_result::end_of_file)
      return gx_result::corrupt_data;
    if (r) return r;
  }
}

void GX_Krx_Stream::end_load() { close(); }
