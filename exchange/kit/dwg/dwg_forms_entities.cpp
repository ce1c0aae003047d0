// The field tables of entity kinds the kit keeps as records and DXF holds as groups of their
// own: their fields past the common entity part.

#include <string_view>

#include "exchange/kit/dwg/dwg_form_table.h"

namespace dwg_form {
namespace {

// A light: its class version, name, type (distant, point, spot), whether it is on, its colour,
// whether it plots its glyph, intensity, position and target, attenuation (type, whether the
// limits apply, the limits), the hotspot and falloff angles and its shadows (whether it casts
// them, their type, map size and softness). AutoCAD's DXF gives the colour, which the DXF
// reference leaves out, where the record has it. The photometric fields of the 2010 form
// follow these there: such a record does not read as this form and is left as it was.
constexpr Field kLight[] = {
    {Bit::Sub, 100, "AcDbLight"}, {Bit::BL, 90},    {Bit::Text, 1},   {Bit::BL, 70},  {Bit::B, 290},
    {Bit::Color, 63},             {Bit::B, 291},    {Bit::BD, 40},    {Bit::Point, 10}, {Bit::Point, 11},
    {Bit::BL, 72},                {Bit::B, 292},    {Bit::BD, 41},    {Bit::BD, 42},  {Bit::BD, 50},
    {Bit::BD, 51},                {Bit::B, 293},    {Bit::BL, 73},    {Bit::BS, 91},  {Bit::RC, 280},
};

}  // namespace

const Form* entityForm(std::string_view kind) {
  static const Form kLightForm{.cls = {"LIGHT", "AcDbLight", "SCENEOE", 1025, true}, .fields = kLight};
  return kind == kLightForm.cls.dxfName ? &kLightForm : nullptr;
}

}  // namespace dwg_form
