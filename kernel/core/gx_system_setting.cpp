/*
 * Holds the built-in defaults and the indexed reads and writes of the settings tables. The
 * constructor lays sparse default tables over zero-filled arrays, so an index that no table lists
 * starts at 0, and then assigns kind ids to the snap slots. After that the value accessors go
 * straight to a slot by index, while get_snap_val and set_snap_val search for a kind id.
 */
#include "kernel/core/gx_system_setting.h"

#include <cstddef>

namespace {

struct Long_Default {
  int index;
  int32_t value;
};

// Each index must stay below kLongs (60), because the constructor writes these entries without a
// bounds check; the highest here is 48.
constexpr Long_Default kLongDefaults[] = {
    {0, 0x000000}, {1, 0xFFFFFF},  {2, 0x00FF00},  {3, 0x0000FF},  {4, 0x0000FF},
    {5, 0x0000FF}, {6, 0xFFFFFF},  {7, 0xFF0000},  {8, 0xFF00FF},  {9, 0xFFFF00},
    {11, 0x00FFFF}, {13, 0},       {14, 30},       {15, 60},       {16, 80},
    {17, 60},      {18, 100},      {19, 10},       {20, 0xAAAAAA}, {23, 2},
    {24, 4},       {26, -1},       {27, 0xABABAB}, {28, -1},
    // Integer defaults of new dimension styles.
    {30, 2}, {31, 2}, {32, 2}, {33, 0}, {34, 4}, {35, 3}, {36, 0}, {37, 1}, {38, 4}, {39, 1},
    {40, 1}, {41, 2}, {42, 0},
    {43, 250}, {44, -1}, {45, 0x0000FF}, {46, 4}, {48, 4},
};

constexpr struct {
  int index;
  uint16_t value;
} kShortDefaults[] = {{2, 2}, {11, 1}};

constexpr struct {
  int index;
  double value;
} kRealDefaults[] = {
    {1, 1.0}, {2, 0.3}, {5, 4.0}, {6, 1.0}, {7, -1.0}, {8, 1.3},
    // Real defaults of new dimension styles.
    {10, 25.4}, {11, 3.0}, {12, 0.09}, {15, 2.0}, {16, 0.0625}, {17, 2.0}, {18, 1.0},
    {20, 1.0}, {25, 3.0},
    {26, 40.0}, {27, 210.0}, {28, 297.0},
};

constexpr int kFlagsOn[] = {9, 16, 17, 19, 24, 26, 27, 28, 30, 33, 34, 35, 36, 37, 39, 41, 47};

// The array is passed only so that N is deduced from it. With the 60 longs, 59 passes while 60 and
// -1 do not.
template <typename T, size_t N>
bool in_range(const std::array<T, N>&, int i) {
  return i >= 0 && size_t(i) < N;
}

}  // namespace

GX_System_Setting::GX_System_Setting() {
  for (const auto& d : kLongDefaults) longs_[d.index] = d.value;
  for (const auto& d : kShortDefaults) shorts_[d.index] = d.value;
  for (const auto& d : kRealDefaults) reals_[d.index] = d.value;
  for (int i : kFlagsOn) flags_[i] = 1;
  // Snap kinds, all off.
  int e = 0;
  // The ids fill slots 0 to 57 in this order: 31 here, 14 from 2050, three single ids, then 3 and
  // 7 more. The slot index is unchecked, so the total must stay within kSnaps (120).
  for (int32_t id = 1010; id <= 1040; ++id) snaps_[e++].kind = id;
  for (int32_t id = 2050; id <= 2063; ++id) snaps_[e++].kind = id;
  snaps_[e++].kind = 1050;
  snaps_[e++].kind = 3080;
  // This is slot 47, the first with kind 0, so a search for kind 0 stops here and never reaches
  // the unused tail.
  snaps_[e++].kind = 0;
  for (int32_t id = 3082; id <= 3084; ++id) snaps_[e++].kind = id;
  for (int32_t id = 4100; id <= 4106; ++id) snaps_[e++].kind = id;
  // The remaining entries keep kind 0.
}

GX_System_Setting::~GX_System_Setting() = default;

int32_t GX_System_Setting::get_long_val(int i) const { return in_range(longs_, i) ? longs_[i] : 0; }
void GX_System_Setting::set_long_val(int i, int32_t v) {
  if (in_range(longs_, i)) longs_[i] = v;
}
uint16_t GX_System_Setting::get_short_val(int i) const {
  return in_range(shorts_, i) ? shorts_[i] : 0;
}
void GX_System_Setting::set_short_val(int i, uint16_t v) {
  if (in_range(shorts_, i)) shorts_[i] = v;
}
double GX_System_Setting::get_real_val(int i) const { return in_range(reals_, i) ? reals_[i] : 0.0; }
void GX_System_Setting::set_real_val(int i, double v) {
  if (in_range(reals_, i)) reals_[i] = v;
}
uint16_t GX_System_Setting::get_bool_val(int i) const {
  return in_range(flags_, i) ? flags_[i] : 0;
}
void GX_System_Setting::set_bool_val(int i, uint16_t v) {
  if (in_range(flags_, i)) flags_[i] = v;
}
Zy_Pt GX_System_Setting::get_def_pos(int32_t i) const {
  return in_range(points_, i) ? points_[i] : Zy_Pt();
}
void GX_System_Setting::set_def_pos(int32_t i, const Zy_Pt& p) {
  if (in_range(points_, i)) points_[i] = p;
}

bool GX_System_Setting::get_snap_val(int32_t kind) const {
  for (const Snap& s : snaps_)
    if (s.kind == kind) return s.on;
  return false;
}

void GX_System_Setting::set_snap_val(int32_t kind, bool on) {
  for (Snap& s : snaps_)
    if (s.kind == kind) {
      s.on = on;
      return;
    }
}

// The reference points into the table, so later set_snap_val calls show through it and it lives no
// longer than this object. A bad index gives one shared entry, kind 0 and off.
const GX_System_Setting::Snap& GX_System_Setting::snap_entry(int i) const {
  static const Snap kNone;
  return in_range(snaps_, i) ? snaps_[i] : kNone;
}
