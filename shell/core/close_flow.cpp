#include "shell/core/close_flow.h"

#include "shell/core/shell_texts.h"
#include "shell/core/window_settings.h"

namespace morvik {

CloseAction decide_close(CloseState& state, ClosePrompter& prompter) {
  if (state.tray_close) return CloseAction::close;
  if (state.show_prompt) {
    const std::optional<CloseAnswer> answer = prompter.ask(state.close_to_tray);
    if (!answer) return CloseAction::refuse;
    // An answer that cannot be kept still decides this close, and the user is told that it
    // will be asked again next run.
    if (!prompter.store(*answer))
      shell_message(shell_text(ShellText::settings_not_saved) + window_settings_path(),
                    shell_text(ShellText::close_caption), true);
    state.close_to_tray = answer->to_tray;
    state.show_prompt = !answer->dont_show_again;
  }
  return state.close_to_tray ? CloseAction::to_tray : CloseAction::close;
}

}  // namespace morvik
