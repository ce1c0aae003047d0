#pragma once

// Operation limits: switches a page sets to forbid parts of one control's work (saving and
// exporting, printing, editing with the mouse), guarded by an access password.
//
// Each control has its own switches, all on ("allowed") when it is created; a second control
// of the same page is not affected. Every save, export and print path of the control asks
// its switch first.
//
// The access password is a setting, never a literal in the code: the viewer profile's
// "VUELIX SETTING"/"ACCESS" holds a salted PBKDF2-SHA256 digest of it (see make_setting), so
// the password is not stored in the clear. A password has two letters followed by six digits
// and is compared without regard to letter case. After a wrong password, further attempts are
// refused until a delay has passed that doubles with each failure (1 s up to 60 s), so a page
// cannot try the passwords one after another; the delay is process-wide, so creating another
// control does not escape it. Time comes from the platform clock (tests install their own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/ground/vuelix_profile.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

enum class Limit : int32_t { read = 1, display = 2, modify = 3, add = 4, save = 5, print = 6 };

class VUELIX_API Operation_Limits {
 public:
  bool allowed(Limit l) const { return on_[index(l)]; }
  void set(Limit l, bool allowed) { on_[index(l)] = allowed; }

 private:
  static int index(Limit l) { return static_cast<int>(l) - 1; }
  bool on_[6] = {true, true, true, true, true, true};
};

// The profile key that holds the digest.
inline constexpr const char* kAccessSection = kSettingSection;
inline constexpr const char* kAccessKey = "ACCESS";

class VUELIX_API Access_Password {
 public:
  static constexpr uint32_t kIterations = 20000;
  static constexpr uint64_t kFirstDelayMs = 1000;
  static constexpr uint64_t kMaxDelayMs = 60000;

  // True when `password` has the form: two ASCII letters, then six digits.
  static bool well_formed(std::string_view password);
  // The setting's text for a password ("pbkdf2-sha256$<iterations>$<salt>$<digest>", salt
  // and digest in hex, a fresh random salt); nullopt when the password is not well formed.
  static std::optional<std::string> make_setting(std::string_view password,
                                                 uint32_t iterations = kIterations);
  // Writes the setting into the viewer profile; false when malformed or not written.
  static bool store(std::string_view password, uint32_t iterations = kIterations);

  // Checks `password` (CP936 text from the page) against the setting. False when no valid
  // setting exists, while the delay after a failure runs (not counted as another try), or
  // when the password differs; a success clears the failures.
  bool check(std::string_view password);
  // Milliseconds until the next attempt is looked at (0 when none is pending).
  uint64_t wait_ms() const;
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
  uint64_t not_before_ms_ = 0;
};

// The one password guard of the process.
VUELIX_API Access_Password& access_password();

// SetOperationLimit: 0 (nothing changed) unless the password is right; then item 1 to 6
// takes `value` != 0 and the result is 1, also for items outside 1 to 6, which change
// nothing.
VUELIX_API int16_t set_operation_limit(Operation_Limits& limits, int32_t item, int32_t value,
                                       std::string_view password);

}  // namespace vuelix
