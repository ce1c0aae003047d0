// The block references the pen rule opens: single inserts and dimensions drawn through a
// block. Array inserts draw themselves.

#include "kernel/display/gx_pen_rule.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dimension.h"

namespace {

class Reference_Opener final : public GX_Pen_Opener {
 public:
  // Building the one static object below registers it through install(), so no other call is
  // needed.
  Reference_Opener() { install(this); }

  bool open(GX_Drawable& e, const Zy_Tran& view, const Each& each) override {
    const int id = int(e.object_id());
    GX_Insert* ins = nullptr;
    bool attributes = false;
    if (id == gx_id::id_insert) {
      ins = dynamic_cast<GX_Insert*>(&e);
      attributes = true;
    } else if (id == gx_id::id_dimension) {
      if (auto* dim = dynamic_cast<GX_Dimension*>(&e)) ins = dim->insert();
    }
    // False tells the caller that this entity was not opened, as for any other id or a reference
    // without a block.
    if (!ins || !ins->block()) return false;
    GX_Block::Visit visit(ins->block());
    // A refused visit still answers true: the reference counts as opened, with no members passed
    // on.
    if (!visit) return true;
    const Zy_Tran m = ins->block()->tran() * ins->trans() * view;
    for (GX_Object* o = ins->block()->object_list().get_head(); o; o = o->next())
      if (auto* member = dynamic_cast<GX_Drawable*>(o)) each(*member, m);
    // Attributes take the bare view, since the block and insert transforms in m are for block
    // members.
    if (attributes)
      for (auto& a : ins->attribute_list()) each(*a, view);
    return true;
  }
};

Reference_Opener opener;

}  // namespace
