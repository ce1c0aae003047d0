#pragma once

// What the main window's close button leads to: the close prompt when it is due, the tray or
// the end of the program, and what the prompt's answer leaves in the settings.

#include <optional>

namespace morvik {

struct CloseState {
  bool tray_close = false;    // the exit menu item was used: end without asking
  bool show_prompt = true;    // ask before closing
  bool close_to_tray = true;  // the close button hides the window in the tray
};

// The prompt's answer when the user pressed OK.
struct CloseAnswer {
  bool to_tray = true;
  bool dont_show_again = false;
};

class ClosePrompter {
 public:
  virtual ~ClosePrompter() = default;
  // Shows the prompt with the tray option preselected when `to_tray`, the box clear; nullopt
  // when the user cancelled or closed it.
  virtual std::optional<CloseAnswer> ask(bool to_tray) = 0;
  // Stores an accepted answer (the prompt's OK writes it); false when it cannot be written.
  virtual bool store(const CloseAnswer& answer) = 0;
};

enum class CloseAction {
  close,    // end the program
  refuse,   // stay as it is
  to_tray,  // hide in the tray (or minimise where there is none)
};

// Runs one close request over `state`, updating it from the prompt's answer.
CloseAction decide_close(CloseState& state, ClosePrompter& prompter);

}  // namespace morvik
