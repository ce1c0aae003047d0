#include "kernel/core/gx_draw_node.h"

GX_Draw_Node::~GX_Draw_Node() = default;
void GX_Draw_Node::translate(const Zy_Tran&) {}
void GX_Draw_Node::build_color() {}
