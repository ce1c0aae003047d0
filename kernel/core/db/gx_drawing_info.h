#pragma once

// The descriptive record every drawing embeds (texts, revisions, how the file was written,
// the drawing's property list, the saved view), and two small records beside it. Ownership:
// the record owns its texts and property list; the drawing embeds the record by value.

#include <cstdint>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class ZYKERN_API GX_Drawing_Info : public GX_Attribute {
 public:
  enum Flag : uint8_t {
    flag_explode_text = 0x02,
    flag_save_display_node = 0x04,
  };
  GX_Drawing_Info();
  ~GX_Drawing_Info() override;
  GX_Drawing_Info(const GX_Drawing_Info&) = delete;
  GX_Drawing_Info& operator=(const GX_Drawing_Info&) = delete;

  GX_ID object_id() const override { return gx_id::id_drawing_info; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // The six named texts, prop_info_title to prop_info_copyright.
  const char* get_string(int n, int sub) override;
  // Replaces one of those texts; a null text or another code changes nothing.
  void set_string(int32_t n, const char* value, int32_t sub) override;

  uint16_t major_revision() const { return major_; }
  void set_major_revision(int v) { major_ = uint16_t(v); }
  uint16_t minor_revision() const { return minor_; }
  void set_minor_revision(int v) { minor_ = uint16_t(v); }
  int decimal_revision() const { return int(major_) * 100 + int(minor_); }
  // The eight texts in file order: title ... copyright, then two unnamed ones.
  GX_String& text(int i) { return texts_[i < 0 ? 0 : (i > 7 ? 7 : i)]; }
  uint8_t flag() const { return flag_; }
  void flag(uint8_t f) { flag_ = f; }
  bool is_expore_text() const { return flag_ & flag_explode_text; }
  bool is_save_display_node() const { return flag_ & flag_save_display_node; }
  void is_save_display_node(bool on) {
    flag_ = on ? uint8_t(flag_ | flag_save_display_node) : uint8_t(flag_ & ~flag_save_display_node);
  }
  GX_Prop_List& prop_list() { return props_; }
  const Zy_Pt& max_lt() const { return max_lt_; }
  void max_lt(const Zy_Pt& p) { max_lt_ = p; }
  const Zy_Pt& max_rb() const { return max_rb_; }
  void max_rb(const Zy_Pt& p) { max_rb_ = p; }
  const Zy_Pt& draw_lt() const { return draw_lt_; }
  void draw_lt(const Zy_Pt& p) { draw_lt_ = p; }
  const Zy_Pt& draw_rb() const { return draw_rb_; }
  void draw_rb(const Zy_Pt& p) { draw_rb_ = p; }

 private:
  uint16_t major_ = 0;
  uint16_t minor_ = 0;
  GX_String texts_[8];
  uint8_t flag_ = flag_save_display_node;
  GX_Prop_List props_;
  Zy_Pt max_lt_, max_rb_, draw_lt_, draw_rb_;
};

// Abstract holder of one text written in parenthesised form "(tag text)".
class ZYKERN_API GX_Informational : public GX_Object {
 public:
  const GX_String& string() const { return text_; }
  void set(const char* text) { text_ = text ? text : ""; }
  void set(const char16_t* text) { text_ = text; }
  void set(const GX_String& text) { text_ = text; }
  using GX_Object::serialize;
  // Writes nothing for an empty text.
  GX_Result serialize(GX_File_IO& io, const char* tag) const;
  // Ok when the opcode's nesting value is 1, corrupt otherwise.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;

 protected:
  GX_Informational() = default;
  explicit GX_Informational(const char* text) : text_(text ? text : "") {}
  explicit GX_Informational(const char16_t* text) : text_(text) {}
  GX_Informational(const GX_Informational& other) : GX_Object(other), text_(other.text_) {}

 private:
  GX_String text_;
};

// A placeholder record carrying a number of seconds; it writes and reads nothing.
class ZYKERN_API GX_Timestamp : public GX_Object {
 public:
  GX_Timestamp() = default;
  GX_Timestamp(const GX_Timestamp& other) : GX_Object(other), seconds_(other.seconds_) {}
  GX_ID object_id() const override { return gx_id::id_timestamp; }
  GX_Type object_type() const override { return gx_id::type_record; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  int32_t seconds() const { return seconds_; }
  void seconds(int32_t s) { seconds_ = s; }

 private:
  int32_t seconds_ = 0;
};
