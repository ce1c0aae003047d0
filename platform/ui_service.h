#pragma once

// The one way the libraries below the user interface ask the user something.
//
// MessageBoxA goes to the installed UiService. The default service shows a Qt message box
// when a widgets application runs on a real display, and otherwise writes one line
// "caption: text" to stderr and answers with the default button. Tests install a
// UiRecorder, which records every box exactly and answers from a script.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

// Button sets (low 4 bits of the flags).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement (accepted; a Qt box is always application-modal).
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box: `text` and `caption` are CP936 (null caption: "Error", null text: "").
// Returns the answer, IDOK..IDNO.
ZYPLATFORM_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);
// The same with a technical detail the user may unfold ("" none); a service that cannot show
// it apart appends it to the text after a blank line.
ZYPLATFORM_API int MessageBoxDetailsA(HWND owner, const char* text, const char* details,
                                      const char* caption, UINT flags);

namespace zy {

// The buttons a box with these flags shows, in order, as answers (IDOK...).
ZYPLATFORM_API std::vector<int> message_box_buttons(UINT flags);
// The answer of the default button (MB_DEFBUTTONn; the first button when n is out of range).
ZYPLATFORM_API int message_box_default(UINT flags);
// The answer of a box closed without a button: Cancel where there is one, the only button of
// a one-button box, else the default.
ZYPLATFORM_API int message_box_close_answer(UINT flags);

class ZYPLATFORM_API UiService {
 public:
  virtual ~UiService();
  // Texts are CP936. Returns one of the answers message_box_buttons(flags) allows.
  virtual int message_box(HWND owner, std::string_view text, std::string_view caption,
                          UINT flags) = 0;
  virtual int message_box_details(HWND owner, std::string_view text, std::string_view details,
                                  std::string_view caption, UINT flags);
};

// Whether the user interface runs in English; the libraries below it word the messages they
// show to match. The viewer sets it when it picks its texts; false (Chinese) until then.
ZYPLATFORM_API bool ui_english();
ZYPLATFORM_API void set_ui_english(bool english);
// The text of the language in use: `chinese` and `english` are UTF-8.
inline const char* ui_pick(const char* chinese, const char* english) {
  return ui_english() ? english : chinese;
}

// The service in use (never null). Thread-safe.
ZYPLATFORM_API UiService& ui_service();

// True when a Qt dialog can be shown: a widgets application runs on a real display (not the
// "offscreen" or "minimal" platform).
ZYPLATFORM_API bool dialogs_possible();

// Installs `service` (borrowed; it must outlive the guard) and puts the previous one back
// when the guard goes.
class ZYPLATFORM_API UiServiceOverride {
 public:
  explicit UiServiceOverride(UiService& service);
  ~UiServiceOverride();
  UiServiceOverride(const UiServiceOverride&) = delete;
  UiServiceOverride& operator=(const UiServiceOverride&) = delete;

 private:
  UiService* previous_;
};

// The headless behaviour on its own: one stderr line, the default answer.
class ZYPLATFORM_API HeadlessUi : public UiService {
 public:
  int message_box(HWND owner, std::string_view text, std::string_view caption,
                  UINT flags) override;
};

// Records every box and answers from a script (first in, first out); with the script used
// up it answers the default button. An answer the box does not offer is a test error and
// is replaced by the default. Installs itself for its lifetime.
class ZYPLATFORM_API UiRecorder : public UiService {
 public:
  struct Entry {
    std::string caption;  // CP936, exactly as passed
    std::string text;
    UINT flags = 0;
    int answer = 0;
  };

  UiRecorder();
  ~UiRecorder() override;
  UiRecorder(const UiRecorder&) = delete;
  UiRecorder& operator=(const UiRecorder&) = delete;

  void answer_next(int answer);
  std::vector<Entry> entries() const;
  size_t count() const;
  void clear();

  int message_box(HWND owner, std::string_view text, std::string_view caption,
                  UINT flags) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::deque<int> script_;
  UiService* previous_;
};

}  // namespace zy
