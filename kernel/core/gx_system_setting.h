#pragma once

// GX_System_Setting: the indexed settings tables every operation owns (ten default points;
// long, short, real and flag values; the on/off state of the snap kinds). Every indexed
// accessor is bounds-checked: the tables are reachable from page script through the viewer,
// so an index outside a table reads as 0 (or the origin, or off) and writes nothing.
// The object owns only values; copies are member-wise.

#include <array>
#include <cstdint>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class ZYKERN_API GX_System_Setting {
 public:
  static constexpr int kPoints = 10;
  static constexpr int kLongs = 60;
  static constexpr int kShorts = 20;
  static constexpr int kReals = 30;
  static constexpr int kFlags = 50;
  static constexpr int kSnaps = 120;

  struct Snap {
    int32_t kind = 0;
    bool on = false;
  };

  // Every table filled with its defaults.
  GX_System_Setting();
  virtual ~GX_System_Setting();
  GX_System_Setting(const GX_System_Setting&) = default;
  GX_System_Setting& operator=(const GX_System_Setting&) = default;

  int32_t get_long_val(int i) const;
  void set_long_val(int i, int32_t v);
  uint16_t get_short_val(int i) const;
  void set_short_val(int i, uint16_t v);
  double get_real_val(int i) const;
  void set_real_val(int i, double v);
  uint16_t get_bool_val(int i) const;
  void set_bool_val(int i, uint16_t v);
  Zy_Pt get_def_pos(int32_t i) const;
  void set_def_pos(int32_t i, const Zy_Pt& p);
  // The state of the first entry with that kind id; false when none has it.
  bool get_snap_val(int32_t kind) const;
  // Sets the first entry with that kind id; an id not in the table changes nothing.
  void set_snap_val(int32_t kind, bool on);
  const Snap& snap_entry(int i) const;
  bool explode_text() const { return explode_text_; }
  void explode_text(bool v) { explode_text_ = v; }

 private:
  std::array<Zy_Pt, kPoints> points_{};
  std::array<int32_t, kLongs> longs_{};
  std::array<uint16_t, kShorts> shorts_{};
  std::array<double, kReals> reals_{};
  std::array<uint16_t, kFlags> flags_{};
  std::array<Snap, kSnaps> snaps_{};
  bool explode_text_ = false;
};
