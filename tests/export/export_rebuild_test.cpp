// A drawing opened from a file and saved again by rebuilding it from the kernel's model: what
// the file held comes back as ezdxf reads it, row by row (units, page setups, elevations,
// attribute prompts, names of any character, groups, text alignments, true colours, circles
// of radius 0, polyface meshes), in DXF and DWG of the file's version and of an older one;
// what the open changes or leaves out is named in its note; and one entity that cannot be
// written does not sink the save.

#include <cmath>
#include <cstdio>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/import_driver.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "platform/codec.h"
#include "tests/export/opened_drawing.h"

namespace {

using namespace save_test;

// argv: output path, DXF version. One row of each thing a rebuild used to lose.
const char kMakeDrawing[] = R"PY(
import ezdxf, sys
from ezdxf.enums import TextEntityAlignment as A
from ezdxf.entities import dxfgroups
# ezdxf writes no group across layouts or inside a block; files from other programs hold them.
dxfgroups.DXFGroup.preprocess_export = lambda self, tagwriter: True
d = ezdxf.new(sys.argv[2])
h = d.header
h['$INSUNITS'] = 6; h['$MEASUREMENT'] = 0; h['$LUNITS'] = 4; h['$LUPREC'] = 2
h['$AUNITS'] = 1; h['$AUPREC'] = 3
m = d.modelspace()
d.layers.add('LAYERSLASH', color=3)  # ezdxf makes no such name: renamed in the file below
d.layers.add('Straße Ω', color=4)
d.layers.add('TRUERED').rgb = (255, 0, 0)
d.layers.add('BLACK').rgb = (0, 0, 0)
lines = [m.add_line((0, 0), (i + 1, 1), dxfattribs={'layer': n})
         for i, n in enumerate(['LAYERSLASH', 'Straße Ω', 'TRUERED', 'BLACK'])]
lines[0].transparency = 0.5
b = d.blocks.new('BLOCKSLASH')
b.add_circle((0, 0), 1)
b.add_attdef('TAG1', (0, 0), 'value', dxfattribs={'prompt': 'Enter it', 'flags': 2, 'height': 1})
b.add_attdef('TAG2', (0, 2), 'other', dxfattribs={'prompt': 'Second', 'flags': 8, 'height': 1})
m.add_blockref('BLOCKSLASH', (10, 0))
m.add_polyline2d([(0, 0), (5, 0), (5, 5)], dxfattribs={'elevation': (0, 0, 7.5)})
m.add_polyline3d([(0, 0, 1155.25), (5, 0, 1155.25), (5, 5, 1155.25)])
m.add_text('MID', dxfattribs={'height': 2}).set_placement((20, 20), align=A.MIDDLE)
m.add_text('ALN', dxfattribs={'height': 2}).set_placement((0, 30), (10, 30), align=A.ALIGNED)
m.add_text('FIT', dxfattribs={'height': 2}).set_placement((0, 35), (12, 35), align=A.FIT)
m.add_mtext('wrap me please', dxfattribs={'width': 100, 'char_height': 2.5, 'insert': (0, 40)})
m.add_circle((50, 50), 0)
m.add_arc((60, 60), 0, 0, 90)
pf = m.add_polyface()
pf.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
pf.append_face([(0, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1)])
g = d.groups.new('G1', description='the first', selectable=False)
g.extend(lines[:2])
d.layouts.rename('Layout1', 'LAYOUTLOWER')
p = d.layouts.get('LAYOUTLOWER').add_line((0, 0), (10, 10))
d.groups.new('SPAN').extend([lines[2], p])
gb = d.blocks.new('GB')
d.groups.new('INBLOCK').extend([gb.add_line((0, 0), (1, 0)), gb.add_line((0, 0), (0, 1))])
m.add_blockref('GB', (30, 0))
a1 = d.layouts.new('A1 Sheet')
a1.page_setup(size=(841, 594), margins=(10, 12, 14, 20), rotation=1, scale=(1, 50),
              name='ISO_A1', device='DWG To PDF.pc3')
a1.add_line((0, 0), (800, 500))
d.saveas(sys.argv[1])
text = open(sys.argv[1], encoding='utf8').read()
text = text.replace('LAYERSLASH', 'A/B:C').replace('BLOCKSLASH', 'Blöck/1')
text = text.replace('LAYOUTLOWER', 'layout1')
open(sys.argv[1], 'w', encoding='utf8').write(text)
)PY";

// What ezdxf reads of those rows, in an order that does not depend on the file's.
const char kReport[] = R"PY(
import ezdxf, sys
from ezdxf.entities import dxfgroups
# ezdxf empties a group across layouts or inside a block as it reads it: it is kept here.
dxfgroups.all_entities_on_same_layout = lambda entities: True
d = ezdxf.readfile(sys.argv[1])
out = []
for v in ['$INSUNITS', '$MEASUREMENT', '$LUNITS', '$LUPREC', '$AUNITS', '$AUPREC']:
    out.append('%s=%s' % (v, d.header.get(v)))
for l in d.layers:
    if l.dxf.name == 'VIEWPORTS':
        continue  # the layer a save gives the viewports it adds
    out.append('layer %s %s' % (l.dxf.name, 'rgb%s' % (l.rgb,) if l.rgb else 'c%d' % abs(l.dxf.color)))
def r(v): return round(v, 6) + 0.0
def owner(e):
    o = d.entitydb.get(e.dxf.owner)
    return o.dxf.name if o else '?'
for e in d.entitydb.values():
    if e.is_virtual or not e.dxf.hasattr('owner') or e.dxftype() in ('VIEWPORT',):
        continue
    t = e.dxftype()
    if t == 'LINE':
        out.append('LINE in %s on %s t%x' % (owner(e), e.dxf.layer, e.dxf.get('transparency', 0)))
    elif t in ('POLYLINE', 'LWPOLYLINE'):
        if t == 'POLYLINE' and e.is_poly_face_mesh:
            out.append('POLYFACE %d vertices %d faces' % (
                len([v for v in e.vertices if v.is_poly_face_mesh_vertex]),
                len([v for v in e.vertices if v.is_face_record])))
        elif t == 'POLYLINE' and e.is_3d_polyline:
            out.append('3D POLYLINE z %s' % sorted({r(v.dxf.location.z) for v in e.vertices}))
        else:
            z = e.dxf.elevation if t == 'LWPOLYLINE' else e.dxf.elevation.z
            out.append('2D POLYLINE elevation %s' % r(z))
    elif t == 'TEXT':
        out.append('TEXT %s h%d v%d at %s,%s to %s,%s' % (
            e.dxf.text, e.dxf.halign, e.dxf.valign, r(e.dxf.insert.x), r(e.dxf.insert.y),
            r(e.dxf.align_point.x), r(e.dxf.align_point.y)))
    elif t == 'MTEXT':
        out.append('MTEXT width %s' % r(e.dxf.width))
    elif t in ('CIRCLE', 'ARC'):
        out.append('%s radius %s in %s' % (t, r(e.dxf.radius), owner(e)))
    elif t == 'ATTDEF':
        out.append('ATTDEF %s prompt %s flags %d' % (e.dxf.tag, e.dxf.prompt, e.dxf.flags))
    elif t == 'INSERT':
        out.append('INSERT %s' % e.dxf.name)
for name, g in d.groups:
    out.append('GROUP %s [%s] selectable %d: %s' % (
        name, g.dxf.description, g.dxf.selectable,
        ' '.join(sorted('%s@%s' % (e.dxftype(), owner(e)) for e in g))))
for l in d.layouts:
    if l.name == 'Model':
        continue
    x = l.dxf_layout.dxf
    out.append('LAYOUT %s' % l.name)
    if l.name == 'A1 Sheet':
        out.append('  %s %s %s %gx%g margins %g %g %g %g rotation %d scale %g:%g flags %d' % (
            x.page_setup_name, x.plot_configuration_file, x.paper_size, x.paper_width,
            x.paper_height, x.left_margin, x.bottom_margin, x.right_margin, x.top_margin,
            x.plot_rotation, x.scale_numerator, x.scale_denominator, x.plot_layout_flags))
# A form before 2007 holds what its code page lacks as \U+XXXX, which its readers resolve.
import re
out = [re.sub(r'\\U\+([0-9A-Fa-f]{4})', lambda m: chr(int(m.group(1), 16)), o) for o in out]
print('\n'.join(sorted(out)))
)PY";

class Rebuild_Save : public Opened_Drawing {
 protected:
  std::string report(const std::string& dxf) {
    return run(dxftest::ezdxfPython() + " '" + dir.write("report.py", kReport) + "' '" + dxf + "'");
  }
  // The saved file as DXF: a DWG is turned into one by the kit alone.
  std::string as_dxf(const std::string& path, int type) {
    if (type == OdDb::kDxf) return path;
    const std::string dxf = path + ".dxf";
    EXPECT_GE(zydwg::convert_acad_file(path.c_str(), dxf.c_str(), OdDb::kDxf, OdDb::vAC33), 0);
    return dxf;
  }
};

TEST_F(Rebuild_Save, WhatTheKernelHoldsComesBackInEveryForm) {
  DXF_REQUIRE_EZDXF();
  const std::string source = dir.file("source.dxf");
  ASSERT_EQ(run(dxftest::ezdxfPython() + " '" + dir.write("make.py", kMakeDrawing) + "' '" +
                source + "' R2018"),
            "");
  const std::string expected = report(source);
  ASSERT_EQ(expected.find("failed"), std::string::npos) << expected;
  ASSERT_TRUE(open_into(op, source));
  ui.clear();

  struct Form {
    int type, version;
    const char* name;
  };
  // DWG is written in the 2000 form only.
  for (const Form& f : {Form{OdDb::kDxf, OdDb::vAC33, "a.dxf"}, Form{OdDb::kDxf, OdDb::vAC23, "c.dxf"},
                        Form{OdDb::kDwg, OdDb::vAC23, "d.dwg"}}) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name);
    ui.clear();
    ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), f.type, 0, f.version, &op));
    // Only the 2000 forms have something to say: the layers' true colours, the transparency.
    const std::string note = ui.count() ? ui.entries()[0].text : "";
    if (f.version == OdDb::vAC23) {
      EXPECT_NE(note.find("2 layer true colours"), std::string::npos) << note;
      EXPECT_NE(note.find("1 entity transparency left out"), std::string::npos)
          << note;
    } else {
      EXPECT_EQ(note, "");
    }
    std::string got = report(as_dxf(path, f.type)), want = expected;
    if (f.version == OdDb::vAC23) {
      // The forms without layer true colours hold the nearest index.
      for (auto [from, to] : {std::pair<std::string, std::string>{"layer BLACK rgb(0, 0, 0)",
                                                                  "layer BLACK c18"},
                              {"layer TRUERED rgb(255, 0, 0)", "layer TRUERED c1"},
                              {"on A/B:C t200007f", "on A/B:C t0"}})
        if (size_t at = want.find(from); at != std::string::npos) want.replace(at, from.size(), to);
    }
    EXPECT_EQ(got, want);
  }
}

// argv: output path. What an open cannot keep as it is, one of each.
const char kMakeChanged[] = R"PY(
import ezdxf, sys
d = ezdxf.new('R2018')
m = d.modelspace()
m.add_trace([(0, 0), (1, 0), (0, 1), (1, 1)])
m.add_attdef('LOOSE', (0, 5), 'v', dxfattribs={'height': 1})
m.add_attdef(' ', (0, 8), 'v', dxfattribs={'height': 1})
m.add_rational_spline([(0, 0), (1, 1), (2, 0)], [1, 2, 1], degree=2)
d.appids.new('OTHERAPP')
m.add_line((0, 0), (1, 0)).set_xdata('OTHERAPP', [(1000, 'theirs')])
m.add_ray((0, 0, 0), (0.6, 0.8, 0))
m.add_xline((0, 0, 0), (0.8, 0.6, 0))
pf = m.add_polyface()
pf.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
pf.append_face([(5, 0, 0), (6, 0, 0), (6, 1, 0)])
faces = [v for v in pf.vertices if v.is_face_record]
faces[1].dxf.vtx2 = 40
faces[0].dxf.color = 1
d.saveas(sys.argv[1])
# ezdxf writes no direction that is zero or tiny: the ray's becomes zero, the xline's tiny.
text = open(sys.argv[1]).read()
text = text.replace(' 11\n0.6\n 21\n0.8\n', ' 11\n0.0\n 21\n0.0\n')
text = text.replace(' 11\n0.8\n 21\n0.6\n', ' 11\n1e-320\n 21\n0.0\n')
open(sys.argv[1], 'w').write(text)
)PY";

TEST_F(Rebuild_Save, AnOpenNamesWhatItChangesOrCannotDraw) {
  DXF_REQUIRE_EZDXF();
  const std::string source = dir.file("changed.dxf");
  ASSERT_EQ(run(dxftest::ezdxfPython() + " '" + dir.write("make.py", kMakeChanged) + "' '" +
                source + "'"),
            "");
  ui.clear();
  ASSERT_TRUE(open_into(op, source));
  ASSERT_EQ(ui.count(), 1u);
  const std::string note = ui.entries()[0].text;
  for (const char* line :
       {"1 TRACE as SOLID", "1 ATTDEF outside a block as TEXT of its tag",
        "1 SPLINE with weights as POLYLINE",
        "1 entity without other applications' extended data",
        "1 RAY without a direction or base point",
        "1 face of a polyface mesh naming missing vertices", "1 ATTDEF with a blank tag",
        "1 polyface mesh face of its own colour in the mesh's"})
    EXPECT_NE(note.find(line), std::string::npos) << line << "\n" << note;
  // A direction of tiny parts keeps its way.
  EXPECT_EQ(note.find("XLINE"), std::string::npos) << note;
}

// argv: output path. A named and an anonymous group, each with a line in model space and one
// on a paper layout.
const char kMakeSpanning[] = R"PY(
import ezdxf, sys
from ezdxf.entities import dxfgroups
dxfgroups.DXFGroup.preprocess_export = lambda self, tagwriter: True
d = ezdxf.new('R2018')
m, p = d.modelspace(), d.layouts.get('Layout1')
d.groups.new('SPAN').extend([m.add_line((0, 0), (1, 0)), p.add_line((0, 0), (2, 0))])
d.groups.new().extend([m.add_line((0, 5), (1, 5)), p.add_line((0, 5), (2, 5))])
d.groups.new().extend([m.add_line((0, 9), (1, 9))])
d.saveas(sys.argv[1])
)PY";

// argv: a DXF. Its groups as "name:members" by member count, anonymous names as "*".
const char kGroups[] = R"PY(
import ezdxf, sys
from ezdxf.entities import dxfgroups
dxfgroups.all_entities_on_same_layout = lambda entities: True
d = ezdxf.readfile(sys.argv[1])
print(' '.join(sorted(('*' if n.startswith('*') else n) + ':' + str(len(g)) for n, g in d.groups)))
)PY";

// The open makes one kernel group per space a group's members lie in; a save makes them one
// file group again, named or not.
TEST_F(Rebuild_Save, AGroupAcrossSpacesStaysOneGroup) {
  DXF_REQUIRE_EZDXF();
  const std::string source = dir.file("spanning.dxf");
  ASSERT_EQ(run(dxftest::ezdxfPython() + " '" + dir.write("make.py", kMakeSpanning) + "' '" +
                source + "'"),
            "");
  GX_Operation opened;
  opened.create_drawing("opened");
  ASSERT_TRUE(open_into(opened, source));
  for (int type : {int(OdDb::kDxf), int(OdDb::kDwg)}) {
    SCOPED_TRACE(type);
    const std::string path = dir.file(type == OdDb::kDxf ? "groups.dxf" : "groups.dwg");
    ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), type, 0, OdDb::vAC23, &opened));
    EXPECT_EQ(run(dxftest::ezdxfPython() + " '" + dir.write("groups.py", kGroups) + "' '" +
                  as_dxf(path, type) + "'"),
              "*:1 *:2 SPAN:2\n");
  }
}

// An entity whose extents run past the doubles is saved with the rest: the file's extents
// leave it out.
TEST_F(Rebuild_Save, AnEntityBeyondTheDoublesDoesNotSinkTheSave) {
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 10)));
  add(new GX_Circle(Zy_Pt(1e308, -1e308), 1e308));
  for (int type : {int(OdDb::kDxf), int(OdDb::kDwg)}) {
    SCOPED_TRACE(type);
    const std::string path = dir.file(type == OdDb::kDxf ? "huge.dxf" : "huge.dwg");
    ui.clear();
    const bool saved = zydwg::export_acad_file(path.c_str(), type, 0, OdDb::vAC23, &op);
    ASSERT_TRUE(saved) << (ui.count() ? ui.entries()[0].text : "");
    EXPECT_EQ(ui.count(), 0u);
    GX_Operation again;
    again.create_drawing("again");
    ASSERT_TRUE(open_into(again, path));
    std::string kinds;
    for (GX_Object* o = again.drawing()->object_list().get_head(); o; o = o->next())
      kinds += std::to_string(o->object_id()) + " ";
    EXPECT_EQ(kinds, std::to_string(gx_id::id_line) + " " + std::to_string(gx_id::id_circle) + " ");
  }
}

}  // namespace
