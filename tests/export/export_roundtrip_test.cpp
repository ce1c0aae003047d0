// Kernel drawing -> file -> import: the same entities come back, in every form the export
// writes; every kind the kernel holds is written; and drawings from files keep their entity
// counts per kind when they are opened, saved and opened again.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include <QJsonArray>
#include <QJsonObject>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/export_acad.h"
#include "exchange/convert/export_entities.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/convert/import_driver.h"
#include "kernel/core/gx_fill.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_fubian.h"
#include "kernel/entities/gx_fun_curver.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_xline.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_tolerance.h"
#include "kernel/text/gx_text.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "tests/export/export_test_util.h"
#include "tests/kit/dxfout/dxf_test_util.h"
#include "zybase/zy_loop.h"

namespace {

// These tests read the import's notes in English.
const bool english_notes = [] {
  zy::set_ui_english(true);
  return true;
}();

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << (std::fabs(v) < 1e-9 ? 0.0 : v);
  return s.str();
}
std::string pt(const Zy_Pt& p) { return num(p.x) + "," + num(p.y); }

// What must survive the trip, per entity: kind, layer, colour, system id, extended text and
// the geometry that defines it.
std::string signature(GX_Object* o) {
  auto* d = static_cast<GX_Drawable*>(o);
  const GX_General& g = d->general();
  // Dimensions: their kind, measure and the points that define them.
  if (o->object_id() == gx_id::id_dimension) {
    auto* dim = static_cast<GX_Dimension*>(o);
    return "22 k" + std::to_string(dim->kind()) + " m" + num(dim->measurement()) + " " +
           pt(dim->definition_pt()) + " " + pt(dim->dim_pt2()) + " " + pt(dim->dim_pt3()) + " " +
           pt(dim->dim_pt4()) + " " + pt(dim->arcdef_pt());
  }
  std::string s = std::to_string(o->object_id()) + " L=" +
                  (g.layer() ? g.layer()->name().to_cp936() : "-") + " C=" +
                  (g.color_by_layer() ? "bylayer" : std::to_string(g.color() & 0xFFFFFF)) +
                  " id=" + std::to_string(d->system_id());
  if (d->xdata().size()) s += " x=" + std::string(d->xdata().buffer());
  if (d->fill()) s += " fill=" + std::to_string(d->fill()->color());
  switch (o->object_id()) {
    case gx_id::id_line: {
      auto* l = static_cast<GX_Line*>(o);
      return s + " " + pt(l->start()) + " " + pt(l->end());
    }
    case gx_id::id_arc: {
      auto* a = static_cast<GX_Arc*>(o);
      return s + " " + pt(a->center()) + " r" + num(a->radius()) + " " + num(a->start_angle()) +
             ".." + num(a->end_angle());
    }
    case gx_id::id_circle: {
      auto* c = static_cast<GX_Circle*>(o);
      return s + " " + pt(c->center()) + " r" + num(c->radius());
    }
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc: {
      auto* e = static_cast<GX_Ellipse*>(o);
      s += " " + pt(e->center()) + " " + num(e->major()) + "/" + num(e->minor()) + "@" +
           num(e->angle());
      if (auto* a = dynamic_cast<GX_Ellipse_Arc*>(e))
        s += " " + num(a->start_angle()) + ".." + num(a->end_angle());
      return s;
    }
    case gx_id::id_polyline: {
      auto* p = static_cast<GX_Polyline*>(o);
      for (uint32_t i = 0; i < p->count(); ++i)
        s += " " + pt(p->pline_pos()[i].pos) + "b" + num(p->pline_pos()[i].bulge);
      return s + (p->closed() ? " closed" : "");
    }
    case gx_id::id_text: {
      auto* t = static_cast<GX_Text*>(o);
      return s + " '" + t->string().to_cp936() + "' " + pt(t->base_pos()) + " h" +
             num(t->text_style().height());
    }
    case gx_id::id_insert: {
      auto* i = static_cast<GX_Insert*>(o);
      std::string atts;
      for (const auto& a : i->attribute_list())
        if (auto* t = dynamic_cast<GX_Text*>(a.get())) atts += " " + t->tag().to_cp936() + "=" + t->string().to_cp936();
      return s + " " + pt(i->point()) + " s" + num(i->scale()[0]) + "," + num(i->scale()[1]) +
             " a" + num(i->angle()) + " n" +
             std::to_string(i->block() ? i->block()->object_list().count() : -1) + atts;
    }
    default:
      return s;
  }
}

std::vector<std::string> signatures(GX_Drawing& d) {
  std::vector<std::string> out;
  for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) out.push_back(signature(o));
  return out;
}

std::map<int, int> kinds(GX_Drawing& d) {
  std::map<int, int> out;
  for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) ++out[o->object_id()];
  return out;
}

// A linear dimension of 10 along the x axis.
GX_Dimension* linear_dimension(uint32_t id) {
  auto* dim = new GX_Dimension();
  dim->dim_pt2(Zy_Pt(0, 0));
  dim->dim_pt3(Zy_Pt(10, 0));
  dim->definition_pt(Zy_Pt(10, 5));
  dim->text_mid(Zy_Pt(5, 5));
  dim->measurement(10);
  dim->dim_style().real_val(gx_dim::DIMTXT, 2.5);
  dim->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
  dim->dim_style().real_val(gx_dim::DIMASZ, 1.0);
  dim->system_id(id);
  return dim;
}

class Export_Roundtrip : public Export_Test {
 protected:
  // Opens `path` into a drawing of its own and hands it to `check`.
  template <class F>
  bool reopen(const std::string& path, F&& check) {
    GX_Operation other;
    other.create_drawing("reopened");
    gx_set_active_operation(&other);
    std::string error;
    const bool ok = zydwg::run_import(
        [&path](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); }, {},
        &error);
    EXPECT_TRUE(ok) << path << ": " << error;
    check(*other.drawing());
    gx_set_active_operation(&op);
    return ok;
  }
  Temp_Dir dir;
};

TEST_F(Export_Roundtrip, EveryFormBringsTheSameEntitiesBack) {
  GX_Layer* walls = add_layer(zy::utf8_to_cp936("墙体").c_str(), 0x0000FF);
  GX_Layer* notes = add_layer("Notes", 0x00FF00);
  uint32_t id = 100;
  auto put = [&](GX_Drawable* e, GX_Layer* l, int32_t colour) {
    e->general().layer(l);
    e->general().color(colour);
    e->system_id(++id);
    e->build_draw();
    add(e);
    return e;
  };
  put(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 5)), walls, 0x0000FF)->xdata().buffer("wall A", 7);
  // True colours need the 2004 forms; an index colour goes everywhere.
  put(new GX_Arc(Zy_Pt(5, 5), 3, 0.25, 2.5), walls, 0xC0C0C0);
  put(new GX_Circle(Zy_Pt(1, 2), 4), notes, 0xFF0000)->create_fill(0x00FF00, 128);
  put(new GX_Ellipse(Zy_Pt(0, 0), 8, 3, 0.5), notes, 0x00FFFF);
  // Elliptic arcs ending on and off the axes (the kernel's ends are angles seen from the
  // centre, the files' are parameters).
  put(new GX_Ellipse_Arc(Zy_Pt(0, 0), 8, 3, 0.0, 0.0, kPi / 2), notes, 0x00FFFF);
  put(new GX_Ellipse_Arc(Zy_Pt(2, 1), 8, 3, 0.5, 0.7, 2.9), notes, 0x00FFFF);
  put(new GX_Ellipse_Arc(Zy_Pt(-2, 1), 5, 4, 4.0, 3.6, 5.5), notes, 0x00FFFF);
  put(new GX_Ellipse_Arc(Zy_Pt(-4, 6), 5, 2, 1.0, 5.9, 1.2), notes, 0x00FFFF);
  put(new GX_Polyline(false, 3, new GX_Pline_Pos[3]{{Zy_Pt(0, 0), 0.5, 0, 0},
                                                    {Zy_Pt(4, 0), 0, 0, 0},
                                                    {Zy_Pt(4, 4), 0, 0, 0}}),
      walls, 0x0000FF);
  put(new GX_Point(Zy_Pt(3, 3)), notes, 0xFF00FF);
  put(new GX_Solid(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)), notes, 0x808080);
  auto* text = new GX_Text(Zy_Pt(2, 8), GX_String(zy::utf8_to_cp936("标高 3.000").c_str()));
  text->text_style().height(2.5);
  put(text, notes, 0x0000FF);
  auto* block = new GX_Block(Zy_Pt(0, 0), GX_String("Door"), GX_String(""));
  block->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  block->object_list().add_tail(new GX_Arc(Zy_Pt(0, 0), 1, 0, kPi / 2));
  drawing().block_list().add_tail(block);
  auto* ins = new GX_Insert(Zy_Pt(20, 20), kPi / 6, 2.0, 2.0, 1.0);
  ins->block(block);
  auto att = std::make_unique<GX_Text>(Zy_Pt(20, 21), GX_String("D1"));
  att->set_tag("NO");
  ins->attribute_list().push_back(std::move(att));
  put(ins, walls, 0x0000FF);
  add(linear_dimension(++id));
  // A radius runs from the definition point, the centre, to the fourth point.
  auto* radius = new GX_Dimension();
  radius->flag(4);
  radius->definition_pt(Zy_Pt(30, 30));
  radius->dim_pt4(Zy_Pt(33, 34));
  radius->text_mid(Zy_Pt(36, 38));
  radius->measurement(5);
  radius->dim_style().real_val(gx_dim::DIMTXT, 2.5);
  radius->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
  radius->dim_style().real_val(gx_dim::DIMASZ, 1.0);
  radius->system_id(++id);
  add(radius);
  // The creation date of a drawing that came from a file.
  drawing().drawing_info().prop_list().add("*TDCREATE", "*TDCREATE", "2451545.25", 0, "", "", "");
  const std::vector<std::string> want = signatures(drawing());

  struct Form {
    int type, version;
    const char* name;
  };
  for (const Form& f : {Form{1, OdDb::vAC23, "a.dxf"}, Form{2, OdDb::vAC23, "b.dxf"},
                        Form{1, OdDb::vAC27, "c.dxf"}, Form{2, OdDb::vAC33, "d.dxf"},
                        Form{0, OdDb::vAC23, "e.dwg"}}) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name);
    ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), f.type, 0, f.version, &op));
    reopen(path, [&](GX_Drawing& d) {
      EXPECT_EQ(signatures(d), want);
      const char* created = d.drawing_info().prop_list().get_val("*TDCREATE");
      ASSERT_TRUE(created);
      EXPECT_NEAR(std::strtod(created, nullptr), 2451545.25, 1e-6);
    });
    ui.clear();
  }
}

// Every kind the DWG form holds comes back from a DWG file as it went: kind, layer, colour,
// the kind's defining values and its extents. Arc-aligned texts, which the 2000 form has no
// record for, come back as their letters.
TEST_F(Export_Roundtrip, EveryKernelKindComesBackFromDwg) {
  GX_Layer* layer = add_layer("Parts", 0x00FF00);
  uint32_t id = 500;
  auto put = [&](auto* e) {
    e->general().layer(layer);
    e->general().color(0x0000FF);
    e->system_id(++id);
    e->build_draw();
    add(e);
    return e;
  };
  put(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 5)));
  put(new GX_Arc(Zy_Pt(5, 5), 3, 0.25, 2.5));
  put(new GX_Circle(Zy_Pt(1, 2), 4));
  put(new GX_Ellipse_Arc(Zy_Pt(2, 1), 8, 3, 0.5, 0.7, 2.9));
  put(new GX_Polyline(true, 3, new GX_Pline_Pos[3]{{Zy_Pt(0, 0), 0.5, 0, 0},
                                                   {Zy_Pt(4, 0), 0, 0, 0},
                                                   {Zy_Pt(4, 4), 0, 0, 0}}));
  put(new GX_Point(Zy_Pt(3, 3)));
  put(new GX_Solid(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)));
  auto* face = new GX_Face(3);
  face->points()[0] = Zy_Pt(0, 0);
  face->points()[1] = Zy_Pt(1, 0);
  face->points()[2] = Zy_Pt(0, 1);
  put(face);
  auto* text = new GX_Text(Zy_Pt(2, 8), GX_String("Level 3.000"));
  text->text_style().height(2.5);
  put(text);
  auto* para = new GX_Mtext(Zy_Pt(1, 20), "line\\Pnext");
  para->set_base_ht(2.5);
  put(para);
  const Zy_Pt path[3] = {Zy_Pt(0, 0), Zy_Pt(5, 5), Zy_Pt(10, 5)};
  auto* leader = new GX_Leader(3, path);
  leader->is_line(false);
  put(leader);
  auto* tol = new GX_Tolerance(Zy_Pt(30, 2), "{\\Fgdt;j}%%v0.1");
  tol->set_height(3.5);
  put(tol);
  auto* hatch = new GX_Hatch();
  hatch->get_hatchtype()->name("ANSI31");
  hatch->get_hatchtype()->patterntype(1);
  hatch->get_hatchtype()->add_define_string("45,0,0,0,3.175");
  auto* loop = new Zy_Loop();
  for (Zy_Pt q : {Zy_Pt(40, 0), Zy_Pt(45, 0), Zy_Pt(45, 5)}) loop->add(q);
  loop->closed(true);
  hatch->loop_list().add(loop);
  put(hatch);
  auto* ole = new GX_Ole();
  std::vector<unsigned char> bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  bytes.resize(512, 0);
  ole->set_data(bytes.data(), int(bytes.size()));
  ole->set_upleft(Zy_Pt(30, -19));
  ole->set_width(5);
  ole->set_height(3);
  put(ole);
  add(linear_dimension(++id));
  auto* arcText = new GX_Arc_Text(Zy_Pt(0, 40), 0.0, kPi, 10.0, "Standard", "arc");
  arcText->height(2.0);
  put(arcText);

  // Per entity: the signature and what the kind keeps beyond it, and the extents.
  auto details = [](GX_Drawing& d) {
    std::vector<std::string> out;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) {
      std::string s = signature(o);
      if (auto* m = dynamic_cast<GX_Mtext*>(o)) s += " '" + m->string() + "' " + pt(m->text_pos());
      if (auto* l = dynamic_cast<GX_Leader*>(o))
        s += std::string(l->is_line() ? " straight" : " spline") + (l->arrow_head() ? " arrow" : "");
      if (auto* t = dynamic_cast<GX_Tolerance*>(o)) s += " '" + t->frame_string() + "' " + pt(t->text_pos());
      if (auto* h = dynamic_cast<GX_Hatch*>(o))
        s += " " + std::string(h->get_hatchtype()->name()) + " loops " +
             std::to_string(h->loop_list().count());
      if (auto* f = dynamic_cast<GX_Ole*>(o))
        s += " " + pt(f->upleft()) + " " + num(f->width()) + "x" + num(f->height());
      // Extents of the geometric kinds (texts and dimensions measure theirs when drawn).
      Zy_Rect r;
      api_gx_get_entity_rect(o, r, &d);
      if (o->object_type() != gx_id::type_annotation && o->object_id() != gx_id::id_text)
        s += " [" + pt(r.lt()) + " " + pt(r.rb()) + "]";
      out.push_back(s);
    }
    return out;
  };
  std::vector<std::string> want = details(drawing());
  ASSERT_EQ(want.size(), 16u);
  want.pop_back();  // the arc text, checked apart
  // An OLE frame comes back by layer from either file type: the import gives it no colour.
  for (std::string& w : want)
    if (w.starts_with("112 ")) w.replace(w.find("C=255"), 5, "C=bylayer");
  const std::string path_ = dir.file("every.dwg");
  ASSERT_TRUE(zydwg::export_acad_file(path_.c_str(), 0, 0, OdDb::vAC23, &op));
  reopen(path_, [&](GX_Drawing& d) {
    std::vector<std::string> got = details(d);
    ASSERT_GE(got.size(), want.size());
    // The arc text's arc, then its letters as single-line texts.
    const std::vector<std::string> rest(got.begin() + std::ptrdiff_t(want.size()), got.end());
    got.resize(want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[0].substr(0, 2), "3 ");
    for (size_t i = 1; i < 4; ++i) EXPECT_NE(rest[i].find(std::string(" '") + "arc"[i - 1] + "'"), std::string::npos) << rest[i];
  });
  ui.clear();
}

std::vector<std::string> files_under(const std::string& dir, const std::string& ext) {
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(dir, ec))
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ext) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// Model space by DXF kind: as the kit reads a saved file, and as ezdxf reads it.
std::map<std::string, int> file_kinds(OdDbDatabase* db) {
  std::map<std::string, int> out;
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (auto it = ms->newIterator(); !it.done(); it.step()) {
    const OdDbEntityKind* k = odDbKindOf(it.entity().get());
    // An entity of a kind kept as it came (a multileader) by its kind.
    const auto* kept = dynamic_cast<const OdDbOpaqueEntity*>(it.entity().get());
    ++out[k && k->dxfName ? k->dxfName : kept ? kept->kind() : "?"];
  }
  return out;
}
std::map<std::string, int> ezdxf_kinds(const QJsonObject& summary) {
  std::map<std::string, int> out;
  for (const QJsonValue& e : summary["entities"].toArray())
    if (e["layout"].toString() == "Model") ++out[e["type"].toString().toStdString()];
  return out;
}

struct Saved_Form {
  int type, version;
  const char* name;
};
constexpr Saved_Form kForms[] = {{1, OdDb::vAC27, "saved.dxf"}, {0, OdDb::vAC23, "saved.dwg"}};

class Export_Kinds : public Export_Roundtrip {
 protected:
  // Saves the active drawing in `form` and returns the save's note ("" when none).
  std::string save(const Saved_Form& f, GX_Operation& from) {
    ui.clear();
    EXPECT_TRUE(zydwg::export_acad_file(dir.file(f.name).c_str(), f.type, 0, f.version, &from));
    std::string note;
    for (const auto& e : ui.entries()) {
      EXPECT_EQ(e.caption, "Note") << e.text;
      note += e.text + "\n";
    }
    ui.clear();
    return note;
  }
  // ezdxf's count of the saved DXF's model space is the kit's.
  void expect_ezdxf_agrees(const std::string& path) {
    if (dxftest::ezdxfPython().empty()) return;
    bool ok = false;
    const QJsonObject summary = dxftest::audit(path, {}, ok);
    EXPECT_TRUE(ok) << path;
    EXPECT_EQ(ezdxf_kinds(summary), file_kinds(read_back(path).get())) << path;
  }
};

int64_t count_of(const std::map<int, int>& m, int kind) {
  auto it = m.find(kind);
  return it == m.end() ? 0 : it->second;
}

// A kernel drawing holding every kind it can hold: each is written as its file kind (or, with
// none, as its outline) and comes back; the file holds the kinds the import does not show.
TEST_F(Export_Kinds, EveryKernelKindIsWrittenAsItsFileKind) {
  g_parser_callback = [](GX_Fun_Curver* c) {
    const Zy_Pt pts[4] = {Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 0), Zy_Pt(3, 1)};
    c->segment_set().init(pts, 4);
  };
  struct Hook_Reset {
    ~Hook_Reset() { g_parser_callback = nullptr; }
  } reset;
  auto put = [&](GX_Drawable* e) {
    e->build_draw();
    add(e);
    return e;
  };
  put(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 5)));
  put(new GX_Circle(Zy_Pt(1, 2), 4));
  auto* block = new GX_Block(Zy_Pt(0, 0), GX_String("Seat"), GX_String(""));
  block->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  drawing().block_list().add_tail(block);
  auto* ins = new GX_Insert(Zy_Pt(20, 20), 0, 1, 1, 1);
  ins->block(block);
  put(ins);
  auto* grid = new GX_Minsert(Zy_Pt(50, 0), 0.25, 1, 1, 1, 3, 2.0, 4, 1.5);
  grid->block(block);
  put(grid);
  auto* mesh = new GX_Polygon_Mesh(3, 3, 0, 0);
  for (int i = 0; i < 9; ++i) mesh->add_point(Zy_Pt(i % 3, i / 3, i == 4 ? 2 : 0), i);
  put(mesh);
  auto* faces = new GX_Polyface_Mesh(4, 2);
  for (int i = 0; i < 4; ++i) faces->add_point(Zy_Pt(i & 1, i >> 1, i), i);
  const int32_t corners[8] = {1, 2, 4, 0, 1, -4, 3, 0};
  for (int i = 0; i < 8; ++i) faces->set_face_pos(corners[i], i);
  put(faces);
  put(new GX_Ray(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  put(new GX_Xline(Zy_Pt(0, 5), Zy_Pt(1, 5)));
  put(new GX_Polygon(Zy_Pt(30, 30), 5, 7));  // six sides: the last corner closes
  auto* fun = new GX_Fun_Curver();
  fun->base_pos(Zy_Pt(40, 40));
  put(fun);
  auto* outline = new GX_Fubian();
  for (Zy_Pt q : {Zy_Pt(60, 0), Zy_Pt(65, 0), Zy_Pt(65, 5)}) outline->max_loop().add(q);
  put(outline);
  auto* ole = new GX_Ole();  // bytes with no compound document in them
  const unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ole->set_data(bytes, 16);
  ole->set_upleft(Zy_Pt(0, 80));
  ole->set_width(5);
  ole->set_height(3);
  put(ole);
  auto* group = new GX_Group();
  group->name("Doors");
  group->add_member(new GX_Line(Zy_Pt(0, 90), Zy_Pt(5, 90)), true);
  group->add_member(new GX_Circle(Zy_Pt(0, 95), 1), true);
  put(group);
  put(new GX_Polyline(false, 3, new GX_Pline_Pos[3]{{Zy_Pt(0, 0, 0), 0, 0, 0},
                                                    {Zy_Pt(4, 0, 5), 0, 0, 0},
                                                    {Zy_Pt(4, 4, 2), 0, 0, 0}}));
  // A reference whose block is gone cannot be written: the note says so.
  put(new GX_Insert(Zy_Pt(0, 0), 0, 1, 1, 1));

  // Group members count with the rest; an array reference is an INSERT with a grid; meshes
  // and the 3-D polyline are POLYLINEs; the polygon, the function curve and the outline lie
  // flat, as light polylines.
  const std::map<std::string, int> want_file = {
      {"LINE", 2},     {"CIRCLE", 2},     {"INSERT", 2},    {"RAY", 1}, {"XLINE", 1},
      {"POLYLINE", 3}, {"LWPOLYLINE", 3}, {"OLE2FRAME", 1}};
  for (const Saved_Form& f : kForms) {
    SCOPED_TRACE(f.name);
    const std::string note = save(f, op);
    EXPECT_EQ(note, "Not everything could be saved:\n1 INSERT not written\n");
    const std::string path = dir.file(f.name);
    OdDbDatabasePtr db = read_back(path);
    EXPECT_EQ(file_kinds(db.get()), want_file);
    auto dict = odOpen<OdDbDictionary>(db->getGroupDictionaryId());
    ASSERT_TRUE(dict);
    auto doors = odOpen<OdDbGroup>(dict->getAt(u"Doors"));
    ASSERT_TRUE(doors);
    EXPECT_EQ(doors->numEntities(), 2u);
    if (f.type == 1) expect_ezdxf_agrees(path);
    reopen(path, [&](GX_Drawing& d) {
      const std::map<int, int> got = kinds(d);
      EXPECT_EQ(count_of(got, gx_id::id_line), 1);
      EXPECT_EQ(count_of(got, gx_id::id_insert), 1);
      EXPECT_EQ(count_of(got, gx_id::id_minsert), 1);
      EXPECT_EQ(count_of(got, gx_id::id_polygon_mesh), 1);
      EXPECT_EQ(count_of(got, gx_id::id_polyface_mesh), 1);
      EXPECT_EQ(count_of(got, gx_id::id_polyline), 4);
      EXPECT_EQ(count_of(got, gx_id::id_ole), 1);
      EXPECT_EQ(count_of(got, gx_id::id_group), 1);
      for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) {
        if (auto* m = dynamic_cast<GX_Minsert*>(o)) {
          EXPECT_EQ(m->columns(), 3u);
          EXPECT_EQ(m->rows(), 4u);
          EXPECT_NEAR(m->column_spacing(), 2.0, 1e-9);
          EXPECT_NEAR(m->row_spacing(), 1.5, 1e-9);
          EXPECT_TRUE(m->block());
        }
        if (auto* g = dynamic_cast<GX_Group*>(o)) {
          EXPECT_EQ(g->name(), "Doors");
          EXPECT_EQ(g->members().size(), 2u);
        }
        if (auto* mm = dynamic_cast<GX_Polygon_Mesh*>(o)) {
          EXPECT_EQ((*mm)[4].z, 2.0);
        }
      }
      // The 3-D polyline came back with its heights.
      bool heights = false;
      for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
        if (auto* p = dynamic_cast<GX_Polyline*>(o); p && p->count() == 3)
          heights |= p->pline_pos()[1].pos.z == 5.0 && p->pline_pos()[2].pos.z == 2.0;
      EXPECT_TRUE(heights);
    });
  }
}

// Drawings from files (the kit's DWG samples of every version, a drawing ezdxf made with the
// kinds the kernel holds, and every librecad-data DXF) keep their entity counts per kind
// through a DXF and a DWG save, or the save's note names the kind that differs.
TEST_F(Export_Kinds, DrawingsFromFilesKeepTheirKinds) {
  std::vector<std::string> files =
      files_under(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures", ".dwg");
  if (!dxftest::ezdxfPython().empty()) {
    const std::string script = dir.write("make.py", R"(import sys, ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
seat = doc.blocks.new("SEAT")
seat.add_line((0, 0), (1, 0))
msp.add_line((0, 0), (10, 5))
msp.add_circle((1, 2), 4)
msp.add_lwpolyline([(0, 0), (4, 0), (4, 4)])
msp.add_polyline3d([(0, 0, 0), (4, 0, 5), (4, 4, 2)])
mesh = msp.add_polymesh((3, 3))
for m in range(3):
    for n in range(3):
        mesh.set_mesh_vertex((m, n), (m, n, 1 if m == n == 1 else 0))
face = msp.add_polyface()
face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 1)])
face.append_face([(0, 0, 0), (1, 1, 1), (0, 1, 2)])
msp.add_blockref("SEAT", (20, 20)).grid(size=(4, 3), spacing=(1.5, 2.0))
msp.add_blockref("SEAT", (30, 20))
msp.add_ray((0, 0), (1, 1))
msp.add_xline((0, 5), (1, 0))
msp.add_text("Level", dxfattribs={"height": 2.5, "insert": (2, 8)})
msp.add_point((3, 3))
msp.add_3dface([(0, 0), (1, 0), (1, 1)])
doors = doc.groups.new("DOORS")
doors.extend([msp.add_line((0, 90), (5, 90)), msp.add_circle((0, 95), 1)])
doc.header["$PSTYLEMODE"] = 0
styles = doc.rootdict["ACAD_PLOTSTYLENAME"]
heavy = doc.objects.add_placeholder(owner=styles.dxf.handle)
styles["Heavy"] = heavy
doc.layers.new("PLOTTED", dxfattribs={"plotstyle_handle": heavy.dxf.handle})
doc.add_xref_def("xref/plan.dwg", "PLAN")
msp.add_blockref("PLAN", (50, 50))
doc.saveas(sys.argv[1])
)");
    const std::string made = dir.file("made.dxf");
    ASSERT_EQ(std::system((dxftest::ezdxfPython() + " " + script + " " + made).c_str()), 0);
    files.push_back(made);
  }
  // ezdxf's reading of a saved file: the external reference with its path, the layer's
  // named plot style.
  const std::string ezdxf_check = dir.write("check.py", R"(import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
plan = doc.blocks.get("PLAN")
layer = doc.layers.get("PLOTTED")
names = {v.dxf.handle: k for k, v in doc.rootdict["ACAD_PLOTSTYLENAME"].items()}
sys.exit(0 if plan is not None and plan.block.is_xref and
         plan.block.dxf.xref_path == "xref/plan.dwg" and layer is not None and
         names.get(layer.dxf.get("plotstyle_handle")) == "Heavy" and
         doc.header["$PSTYLEMODE"] == 0 else 1)
)");
  // What the ezdxf drawing holds beyond kind counts, as the kernel keeps it.
  auto expect_made = [](GX_Drawing& d) {
    int xrefs = 0;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      if (auto* ins = dynamic_cast<GX_Insert*>(o); ins && ins->block()) {
        const char* path = ins->block()->prop_list().get_val(zydwg::kXrefPathProp);
        xrefs += path && std::string(path) == "xref/plan.dwg" && ins->block()->name() == "PLAN";
      }
    EXPECT_EQ(xrefs, 1);
    const GX_Layer* plotted = d.find_layer("PLOTTED");
    ASSERT_TRUE(plotted);
    EXPECT_EQ(plotted->plot_style().to_cp936(), "Heavy");
  };
  const std::vector<std::string> dxf = files_under("/usr/share/librecad", ".dxf");
  files.insert(files.end(), dxf.begin(), dxf.end());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    GX_Operation first;
    first.create_drawing("first");
    gx_set_active_operation(&first);
    std::string error;
    if (!zydwg::run_import(
            [&file](DrawingHostServices& s) { return zydwg::read_drawing_file(s, file); }, {},
            &error)) {
      ADD_FAILURE() << error;
      continue;
    }
    ui.clear();
    const std::map<int, int> before = kinds(*first.drawing());
    const bool made = file.ends_with("made.dxf");
    if (made) {
      // Rays and construction lines are kinds of the drawing, counted with the rest.
      EXPECT_EQ(count_of(before, gx_id::id_ray), 1);
      EXPECT_EQ(count_of(before, gx_id::id_xline), 1);
      expect_made(*first.drawing());
    }
    std::map<int, std::string> names;  // kernel kind -> the file kind the note uses
    for (GX_Object* o = first.drawing()->object_list().get_head(); o; o = o->next())
      names.emplace(o->object_id(), zydwg::dxf_kind_name(*o));
    const bool librecad = file.starts_with("/usr/share/librecad");
    for (const Saved_Form& f : kForms) {
      // librecad-data's many drawings go through DXF only.
      if (librecad && f.type == 0) continue;
      SCOPED_TRACE(f.name);
      const std::string note = save(f, first);
      gx_set_active_operation(&op);
      reopen(dir.file(f.name), [&](GX_Drawing& d) {
        const std::map<int, int> after = kinds(d);
        // Proxies a DWG save writes as what their graphics show bring those kinds, as it says.
        const bool drawn = note.find("written as the lines, arcs, fills and texts") != std::string::npos;
        for (const auto& [kind, n] : before) {
          if (count_of(after, kind) != n && !(drawn && count_of(after, kind) > n)) {
            EXPECT_NE(note.find(" " + names[kind] + " "), std::string::npos)
                << "kind " << kind << ": " << n << " -> " << count_of(after, kind);
          }
        }
        for (const auto& [kind, n] : after)
          EXPECT_TRUE(before.count(kind) || drawn) << "kind " << kind << " appeared " << n << " times";
        if (made) {
          expect_made(d);
          // Nothing of the drawing went unwritten; a DWG names the file's objects it cannot
          // hold, no entity among them.
          const std::string objects_only = "Not everything could be saved:\nNot kept in this form: ";
          // Header settings of a later form than the DWG's (the making program's own values
          // among them) are named on a line of their own.
          std::string told = note;
          if (size_t h = told.find(" header variables not kept in this form: "); h != std::string::npos) {
            const size_t from = told.rfind('\n', h) + 1, to = told.find('\n', h);
            told.erase(from, to == std::string::npos ? std::string::npos : to - from + 1);
            if (told.rfind("Not everything could be saved:", 0) == 0 && told.find('\n') + 1 >= told.size())
              told.clear();
          }
          EXPECT_TRUE(told.empty() || (f.type == 0 && told.rfind(objects_only, 0) == 0 &&
                                       std::count(told.begin(), told.end(), '\n') == 2))
              << note;
          for (const auto& [kind, name] : names) EXPECT_EQ(note.find(" " + name), std::string::npos) << note;
          bool doors = false;
          for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
            if (auto* g = dynamic_cast<GX_Group*>(o)) doors |= g->name() == "DOORS" && g->members().size() == 2;
          EXPECT_TRUE(doors);
        }
      });
      ui.clear();
      gx_set_active_operation(&first);
      // ezdxf's reading is checked on the drawings of our own table (librecad-data's are many).
      if (f.type == 1 && !librecad) expect_ezdxf_agrees(dir.file(f.name));
      if (f.type == 1 && made && !dxftest::ezdxfPython().empty()) {
        const std::string cmd = dxftest::ezdxfPython() + " " + ezdxf_check + " " + dir.file(f.name);
        EXPECT_EQ(std::system(cmd.c_str()), 0);
      }
    }
    gx_set_active_operation(&op);
  }
}

}  // namespace
