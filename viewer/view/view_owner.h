#pragma once

// What a view tells its owner (the control) and asks of it. The view knows its owner only
// through this: the control sits above the view and implements it.

#include <cstdint>
#include <string>

class CVuelixView;

namespace vuelix {

class View_Owner {
 public:
  // The view is going: the owner forgets it.
  virtual void view_gone(CVuelixView& view) = 0;
  // Input as the page hears of it (button: the mouse message, flags: its key flags).
  virtual void view_mouse_down(int16_t button, int16_t flags, int32_t x, int32_t y) = 0;
  virtual void view_mouse_up(int16_t button, int16_t flags, int32_t x, int32_t y) = 0;
  virtual void view_mouse_move(int16_t button, int16_t flags, int32_t x, int32_t y) = 0;
  // The page may change the key code.
  virtual void view_key_down(int16_t& key, int16_t flags) = 0;
  virtual void view_key_up(int16_t& key, int16_t flags) = 0;
  // A key with Ctrl ("ctrl") or Shift ("shift").
  virtual void view_accelerator_key(const std::string& which, int32_t key, int32_t flags) = 0;
  // Whether the owner's modify switch lets the tools change the drawing.
  virtual bool view_modify_allowed() const = 0;
  // The document name the owner's page gave (CP936).
  virtual std::string view_document_name() = 0;

 protected:
  ~View_Owner() = default;
};

}  // namespace vuelix
