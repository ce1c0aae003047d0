#pragma once

// The control's profile: an INI file in the user's configuration folder (a bare name, see
// platform/profile.h) holding the language choice, the access password's digest and, later,
// the print settings.

namespace vuelix {

inline constexpr const char* kProfileFile = "Vuelix.ini";
inline constexpr const char* kSettingSection = "VUELIX SETTING";

}  // namespace vuelix
