#!/usr/bin/python3
# Writes the drawings the import tests open, with python3-ezdxf, into the folder given as the
# first argument: kinds_<version>.dxf holds one or a few entities of every kind the import
# converts, with the values the tests check; the others hold one case each.
import math
import os
import sys

import ezdxf
from ezdxf.math import Vec3

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def kinds(version):
    doc = ezdxf.new(version, setup=False)
    doc.header['$LTSCALE'] = 2.0
    doc.header['$USERR1'] = 1234.9
    if version != 'R12':
        doc.header['$MEASUREMENT'] = 1
    doc.linetypes.add('DASHED', pattern=[0.75, 0.5, -0.25], description='Dashed __ __')
    doc.layers.add('WALLS', color=1, linetype='DASHED')
    doc.layers.add('OFF', color=3).off()
    doc.layers.add('TXT', color=5)
    doc.styles.add('ROMANS', font='romans.shx')
    if version != 'R12':
        doc.appids.new('KADREL')
    msp = doc.modelspace()

    msp.add_line((0, 0), (10, 0), dxfattribs={'layer': 'WALLS'})
    msp.add_circle((5, 5), 2, dxfattribs={'color': 7, 'linetype': 'dashed'})
    msp.add_arc((20, 0), 3, 0, 90, dxfattribs={'layer': 'OFF', 'color': 2})
    # A mirrored arc: extrusion -Z, OCS centre (-30, 0) is world (30, 0).
    msp.add_arc((-30, 0), 3, 0, 90, dxfattribs={'extrusion': (0, 0, -1)})
    if version != 'R12':
        msp.add_lwpolyline([(0, 20, 0, 0, 1.0), (10, 20, 0.5, 0.5, 0), (10, 30, 0, 0, 0)],
                           format='xyseb', close=True, dxfattribs={'elevation': 4.0})
        msp.add_ellipse((40, 0), major_axis=(0, 4), ratio=0.5, start_param=0,
                        end_param=math.pi)
        # Ends off the axes, where parameters and angles seen from the centre differ.
        msp.add_ellipse((60, 0), major_axis=(6, 0), ratio=0.5, start_param=0.5, end_param=2.0)
        msp.add_ellipse((80, 0), major_axis=(4, 0), ratio=0.5, start_param=0,
                        end_param=2 * math.pi)
        msp.add_spline(fit_points=[(0, 40), (5, 45), (10, 40), (15, 45)])
        sp = msp.add_open_spline([(20, 40), (25, 45), (30, 40), (35, 45)], degree=3)
        t = msp.add_text('ROMAN', dxfattribs={'style': 'ROMANS', 'height': 2.5,
                                               'insert': (0, 60), 'rotation': 30,
                                               'layer': 'TXT'})
        t.dxf.text_generation_flag = 2  # backwards
        msp.add_mtext('first\\Psecond', dxfattribs={'insert': (0, 80), 'char_height': 2.0,
                                                     'style': 'ROMANS'})
        e = msp.add_line((100, 100), (110, 100), dxfattribs={'true_color': 0x123456})
        e.set_xdata('KADREL', [(1071, 500)])
        e2 = msp.add_point((50, 50))
        e2.set_xdata('KADREL', [(1071, 600), (1000, 'KADREL_FILL'), (1071, 255), (1071, 128)])
    pl = msp.add_polyline2d([(0, 100), (5, 105), (10, 100)])
    msp.add_polyline3d([(0, 110, 1), (5, 115, 2), (10, 110, 3)])
    msp.add_solid([(0, 120), (4, 120), (0, 124), (4, 124)])
    msp.add_trace([(10, 120), (14, 120), (10, 124), (14, 124)])
    msp.add_3dface([(20, 120, 0), (24, 120, 0), (24, 124, 1), (20, 124, 1)],
                   dxfattribs={'invisible': 2})
    msp.add_text('   ')  # blank: nothing

    # Block A references block C, defined after it; block B has an attribute definition.
    a = doc.blocks.new('A')
    a.add_blockref('C', (1, 1))
    b = doc.blocks.new('B', base_point=(1, 1))
    b.add_line((0, 0), (2, 0))
    b.add_attdef('TAG', (0, 1), dxfattribs={'height': 0.5})
    c = doc.blocks.new('C')
    c.add_circle((0, 0), 1)
    msp.add_blockref('A', (200, 0))
    ref = msp.add_blockref('B', (210, 0), dxfattribs={'xscale': 2, 'rotation': 45})
    ref.add_attrib('TAG', 'value', (210, 2), dxfattribs={'height': 0.5})
    msp.add_blockref('C', (220, 0), dxfattribs={'extrusion': (0, 0, -1), 'xscale': 2,
                                                 'rotation': 0.5 * 180 / math.pi})
    if version != 'R12':
        m = msp.add_blockref('C', (10, 20))
        m.grid(size=(2, 3), spacing=(6, 4))  # rows, columns; row and column spacing
    doc.saveas(os.path.join(out, 'kinds_%s.dxf' % version))


for v in ('R12', 'R2000', 'R2018'):
    kinds(v)


# A solid hatch bounded by four loose edges in any order and direction, a style-1 hatch with
# an island, and a patterned hatch.
def hatches():
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    h = msp.add_hatch(color=1)
    edges = h.paths.add_edge_path()
    edges.add_line((0, 0), (10, 0))
    edges.add_line((10, 10), (0, 10))
    edges.add_line((10, 10), (10, 0))
    edges.add_line((0, 0), (0, 10))
    h2 = msp.add_hatch(color=2)
    h2.dxf.hatch_style = 1
    h2.paths.add_polyline_path([(20, 0), (30, 0), (30, 10), (20, 10)], is_closed=True, flags=1)
    h2.paths.add_polyline_path([(22, 2), (28, 2), (28, 8), (22, 8)], is_closed=True, flags=0)
    h3 = msp.add_hatch(color=3)
    h3.set_pattern_fill('ANSI31', scale=2)
    h3.paths.add_polyline_path([(40, 0), (50, 0), (50, 10), (40, 10)], is_closed=True)
    h4 = msp.add_hatch(color=4)
    ep = h4.paths.add_edge_path()
    ep.add_arc((65, 5), 5, 0, 360)
    # A quarter disc whose arc is a rational spline edge: weights make it exact.
    h5 = msp.add_hatch(color=5)
    ep5 = h5.paths.add_edge_path()
    ep5.add_line((80, 0), (90, 0))
    ep5.add_spline(control_points=[(90, 0), (90, 10), (80, 10)], knot_values=[0, 0, 0, 1, 1, 1],
                   weights=[1, math.sqrt(0.5), 1], degree=2)
    ep5.add_line((80, 10), (80, 0))
    doc.saveas(os.path.join(out, 'hatches.dxf'))
    # Gradients exist from 2004 on.
    doc = ezdxf.new('R2004')
    g = doc.modelspace().add_hatch()
    g.set_gradient(color1=(255, 0, 0), color2=(0, 0, 255), rotation=30, name='LINEAR')
    g.paths.add_polyline_path([(100, 0), (110, 0), (110, 10)], is_closed=True)
    doc.saveas(os.path.join(out, 'gradient.dxf'))


hatches()


def dims():
    doc = ezdxf.new('R2000', setup=True)
    msp = doc.modelspace()
    d = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0))
    d.render()
    a = msp.add_aligned_dim(p1=(20, 0), p2=(30, 10), distance=2)
    a.render()
    r = msp.add_radius_dim(center=(50, 0), radius=5, angle=45)
    r.render()
    msp.add_leader([(60, 0), (65, 5), (70, 5)])
    doc.saveas(os.path.join(out, 'dims.dxf'))
    # Texts over the measured value, with no block of drawn geometry: the import rebuilds them.
    doc = ezdxf.new('R2000', setup=True)
    msp = doc.modelspace()
    msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(12, 0), text='platewidth')
    msp.add_linear_dim(base=(0, 25), p1=(0, 20), p2=(12, 20), text='<> mm')
    msp.add_linear_dim(base=(0, 45), p1=(0, 40), p2=(12, 40))
    doc.saveas(os.path.join(out, 'dims_override.dxf'))
    # Blocks that show more than the dimension's own geometry, or that a reference shows too,
    # stay: a suppressed extension line, a block inserted in model space as well, ticks sized
    # by DIMTSZ, and an arrow block (dots). The next one, closed filled arrows and nothing
    # else, the kernel draws itself, as the last two: ezdxf's own style's architectural ticks
    # and oblique ticks.
    doc = ezdxf.new('R2000', setup=True)
    msp = doc.modelspace()
    std = {'dimstyle': 'Standard'}
    msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0), override={'dimse1': 1}, **std).render()
    shared = msp.add_linear_dim(base=(0, 25), p1=(0, 20), p2=(10, 20), **std)
    shared.render()
    msp.add_blockref(shared.dimension.dxf.geometry, (100, 0))
    msp.add_linear_dim(base=(0, 65), p1=(0, 60), p2=(10, 60), override={'dimtsz': 0.5},
                       **std).render()
    ticked = msp.add_linear_dim(base=(0, 85), p1=(0, 80), p2=(10, 80), dimstyle='EZDXF',
                                override={'dimblk': 'DOT'})
    ticked.render()
    msp.add_linear_dim(base=(0, 45), p1=(0, 40), p2=(10, 40), **std).render()
    # A block that stays (the ticked one's) shows another dimension's block, which stays too.
    nested = msp.add_linear_dim(base=(0, 105), p1=(0, 100), p2=(10, 100), **std)
    nested.render()
    doc.blocks.get(ticked.dimension.dxf.geometry).add_blockref(nested.dimension.dxf.geometry,
                                                               (0, 0))
    msp.add_linear_dim(base=(0, 125), p1=(0, 120), p2=(10, 120), dimstyle='EZDXF',
                       override={'dimasz': 1}).render()
    msp.add_linear_dim(base=(0, 145), p1=(0, 140), p2=(10, 140), dimstyle='EZDXF',
                       override={'dimblk': 'OBLIQUE', 'dimasz': 1}).render()
    # The same architectural ticks drawn from their block, which a reference far off keeps.
    kept = msp.add_linear_dim(base=(20, 125), p1=(20, 120), p2=(30, 120), dimstyle='EZDXF',
                              override={'dimasz': 1})
    kept.render()
    msp.add_blockref(kept.dimension.dxf.geometry, (0, 1000))
    # Ticks on a dimension too short for them keep their block: the kernel would move them out.
    msp.add_linear_dim(base=(0, 165), p1=(0, 160), p2=(2, 160), dimstyle='EZDXF',
                       override={'dimasz': 1}).render()
    doc.saveas(os.path.join(out, 'dims_blocks.dxf'))


dims()


# Model space of kinds the import leaves out, and the same beside a line.
def left_out():
    for name, with_line in (('left_out.dxf', False), ('left_out_line.dxf', True)):
        doc = ezdxf.new('R2000')
        msp = doc.modelspace()
        msp.add_ray((0, 0), (1, 0))
        msp.add_xline((0, 0), (0, 1))
        msp.add_xline((0, 0), (1, 1))
        msp.add_mline([(0, 0), (10, 0), (10, 5)])
        if with_line:
            msp.add_line((0, 0), (5, 5))
        doc.saveas(os.path.join(out, name))


left_out()


# Blocks that reach themselves through references.
def cyclic():
    doc = ezdxf.new('R2000')
    a = doc.blocks.new('LOOP_A')
    a.add_blockref('LOOP_B', (0, 0))
    a.add_line((0, 0), (1, 1))
    b = doc.blocks.new('LOOP_B')
    b.add_blockref('LOOP_A', (1, 0))
    doc.modelspace().add_blockref('LOOP_A', (0, 0))
    doc.saveas(os.path.join(out, 'cyclic.dxf'))


cyclic()


# Pictures: one beside the drawing (written by the test), one named by another machine's
# Windows path, one naming a device; the first turned by 30 degrees and clipped.
def images():
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    near = doc.add_image_def(filename='pic.png', size_in_pixel=(4, 2))
    img = msp.add_image(near, insert=(0, 0), size_in_units=(8, 4), rotation=30)
    img.set_boundary_path([(0, 0), (2, 1)])
    far = doc.add_image_def(filename='C:\\Drawings\\pic.png', size_in_pixel=(4, 2))
    msp.add_image(far, insert=(20, 0), size_in_units=(8, 4))
    dev = doc.add_image_def(filename='/dev/zero', size_in_pixel=(4, 2))
    msp.add_image(dev, insert=(40, 0), size_in_units=(8, 4))
    doc.saveas(os.path.join(out, 'images.dxf'))


images()


# Drawings of one case each that the import cannot show whole, each beside a line: what is
# left out must be named whatever else the drawing holds.
def open_cases():
    def new():
        doc = ezdxf.new('R2018')
        doc.modelspace().add_line((0, 0), (10, 10))
        return doc, doc.modelspace()

    doc, msp = new()
    mesh = msp.add_mesh()
    with mesh.edit_data() as d:
        d.vertices = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        d.faces = [(0, 1, 2, 3)]
    pm = msp.add_polymesh((3, 3))
    for m in range(3):
        for n in range(3):
            pm.set_mesh_vertex((m, n), (20 + m * 5, n * 5, m * n))
    doc.saveas(os.path.join(out, 'case_mesh.dxf'))

    doc, msp = new()
    gone = doc.add_image_def(filename='absent_picture.png', size_in_pixel=(4, 2))
    msp.add_image(gone, insert=(20, 0), size_in_units=(8, 4))
    doc.saveas(os.path.join(out, 'case_image.dxf'))

    doc, msp = new()
    ml = msp.add_multileader_mtext('Standard')
    ml.set_content('NOTE', char_height=1.0)
    ml.add_leader_line(ezdxf.render.ConnectionSide.left, [(0, 20)])
    ml.build(insert=ezdxf.math.Vec2(5, 25))
    doc.saveas(os.path.join(out, 'case_multileader.dxf'))

    doc, msp = new()
    msp.add_helix(radius=5, pitch=1, turns=3)
    doc.saveas(os.path.join(out, 'case_helix.dxf'))

    doc, msp = new()
    underlay = doc.add_underlay_def(filename='plan.pdf', fmt='pdf', name='1')
    msp.add_underlay(underlay, insert=(0, 0), scale=1.0)
    doc.saveas(os.path.join(out, 'case_underlay.dxf'))

    # A table draws as its anonymous block; ezdxf writes no tables, so a reference to the
    # block is written and turned into one.
    doc, msp = new()
    block = doc.blocks.new('*T1')
    for y in (30, 35, 40):
        block.add_line((0, y), (20, y))
    for x in (0, 20):
        block.add_line((x, 30), (x, 40))
    block.add_text('CELL', dxfattribs={'insert': (2, 36), 'height': 2})
    ref = msp.add_blockref('*T1', (0, 0))
    path = os.path.join(out, 'case_table.dxf')
    doc.saveas(path)
    text = open(path).read()
    handle = ref.dxf.handle
    head = '  0\nINSERT\n  5\n%s\n' % handle
    at = text.index(head)
    body_end = text.index('\n  0\n', at + len(head))
    record = text[at:body_end].replace('INSERT', 'ACAD_TABLE', 1)
    record += ('\n100\nAcDbTable\n280\n0\n342\n0\n343\n0\n 11\n1.0\n 21\n0.0\n 31\n0.0\n'
               ' 90\n22\n 91\n2\n 92\n1\n 93\n0\n 94\n0\n 95\n0\n 96\n0\n141\n5.0\n141\n5.0\n'
               '142\n20.0\n171\n1\n172\n0\n173\n0\n174\n0\n175\n1\n176\n1\n 91\n0\n178\n0\n'
               '145\n0.0\n 92\n0\n301\nCELL_VALUE\n 93\n0\n 90\n4\n  1\nCELL\n 94\n0\n300\n\n302\nCELL\n'
               '304\nACVALUE_END')
    open(path, 'w').write(text[:at] + record + text[body_end:])


open_cases()
