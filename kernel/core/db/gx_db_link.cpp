// The drawing layer's side of the object model's drawing link: entities find layers and line
// types of their own drawing through it. Installed when the library loads.

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawing_link.h"

namespace {

class Db_Link final : public GX_Drawing_Link {
 public:
  GX_Layer* current_layer(GX_Drawing& d) override { return d.current_layer(); }
  // Names compare without regard to case, as every table lookup of the drawing does.
  GX_Layer* find_layer(GX_Drawing& d, const GX_String& name) override {
    if (name.empty()) return nullptr;
    std::string n = name.to_cp936();
    return d.find_layer(n.c_str());
  }
  GX_Layer* find_layer(GX_Drawing& d, uint16_t id) override {
    for (GX_Object* o = d.layer_list().get_head(); o; o = o->next())
      if (static_cast<GX_Layer*>(o)->id() == id) return static_cast<GX_Layer*>(o);
    return nullptr;
  }
  GX_Line_Type* find_line_type(GX_Drawing& d, const char* name) override {
    return d.find_or_adopt_line_type(name);
  }
  const char* layer_name(const GX_Layer& l) override {
    return l.name().ascii() ? l.name().ascii() : "";
  }
  bool layer_visible(const GX_Layer& l) override { return l.visibility(); }
  bool layer_locked(const GX_Layer& l) override { return l.lock(); }
  bool layer_frozen(const GX_Layer& l) override { return l.freeze(); }
  const char* line_type_name(const GX_Line_Type& t) override { return t.name(); }
  const char* line_type_desc(const GX_Line_Type& t) override { return t.desc(); }
  int32_t read_version(const GX_Drawing& d) override { return d.read_version(); }
};

struct Installer {
  Db_Link link;
  Installer() { GX_Drawing_Link::install(&link); }
  ~Installer() {
    if (GX_Drawing_Link::get() == &link) GX_Drawing_Link::install(nullptr);
  }
} g_installer;

}  // namespace
