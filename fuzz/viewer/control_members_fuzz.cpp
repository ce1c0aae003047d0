// The control's automation members driven by the fuzz bytes. Each input is a short script of
// calls on a fresh control whose view holds a few lines and a text: each call names a member
// of the control's table by position and gives it arguments decoded from the bytes (short and
// long integers, doubles, strings, truth values, handles of live entities, the selection
// codes, arrays of any length and byte arrays), whatever types the member declares. Every
// call must return, with a failure value or an error code where the arguments are bad.
//
// Members that print, write files the page names, reach the network, read files the page
// names into the drawing or run modal dialogs are left out; their argument checks are tested
// in tests/viewer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "platform/com/variant.h"
#include "platform/ui_service.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/vuelix_view.h"

using zy::com::Variant;

namespace {

// OpenFile, PrintFile, SetTool (runs print and dialog commands), SaveFile, PrintScreen,
// ExportImage, PrintRect, ExportRectImage, PrintAll, ExportHpgl, ExportAcadFile, ExportWmf,
// SetOperationLimit (its failure delay), PrintSetup, PrintDirect, OpenFtpFile,
// OpenFileByBytes, OpenFileWithFileDlg, PrintFileWithFileName, PrintPreview, SetCurPrinter.
constexpr DISPID kLeftOut[] = {9,  10, 12, 15, 17, 20, 21, 28, 31, 32, 38,
                               40, 41, 44, 45, 68, 70, 73, 78, 88, 89};

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  double f64() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string str() {
    size_t len = byte();
    if (len == 255) len = 40000;  // now and then a long one
    std::string s;
    for (size_t i = 0; i < len && n; ++i) s += char(byte());
    if (len == 40000) s.resize(len, 'A');
    return s;
  }
};

Variant scalar(Bytes& b, const std::vector<int32_t>& handles) {
  static const int32_t codes[] = {0, -1, -2, -3, -4, -11, -12, 1, 0x7fffffff, INT32_MIN};
  switch (b.byte() % 8) {
    case 0: return Variant(int16_t(b.u32()));
    case 1: return Variant(int32_t(b.u32()));
    case 2: return Variant(b.f64());
    case 3: return Variant::from_cp936(b.str());
    case 4: return Variant(bool(b.byte() & 1));
    case 5: return Variant(handles[b.byte() % handles.size()]);
    case 6: return Variant(codes[b.byte() % std::size(codes)]);
    default: return Variant::from_utf8(b.str());
  }
}

Variant argument(Bytes& b, const std::vector<int32_t>& handles) {
  const uint8_t kind = b.byte();
  if (kind % 8 == 7) {
    std::vector<Variant> items(kind / 8 % 7);
    for (Variant& v : items) v = scalar(b, handles);
    return Variant(std::move(items));
  }
  if (kind % 16 == 6) {
    std::vector<uint8_t> bytes(b.byte());
    for (uint8_t& c : bytes) c = b.byte();
    return Variant(std::move(bytes));
  }
  return scalar(b, handles);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings the members write (the language) go to a private folder.
  setenv("ZY_CONFIG_DIR", zyfuzz::scratch_dir("vuelix_fuzz").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zy::UiRecorder* boxes = new zy::UiRecorder;
  boxes->clear();
  Bytes b{data, size};
  CVuelixCtrl ctrl;
  CVuelixView view(320, 240);
  ctrl.attach(&view, nullptr);
  gx_set_active_operation(&view.operation());
  std::vector<int32_t> handles;
  for (int i = 0; i < 5; ++i) {
    GX_Line* line = nullptr;
    if (api_gx_create_line(line, Zy_Pt(i, 0, 0), Zy_Pt(i + 3, 7, 0)))
      handles.push_back(int32_t(line->handle()));
  }
  GX_Text* text = nullptr;
  const double at[3] = {2, 2, 0};
  if (api_gx_create_text(text, "Fuzz", "", at, 1, 1, 0)) handles.push_back(int32_t(text->handle()));
  ctrl.ZoomAll();

  std::vector<zy::com::MemberInfo> members;
  for (zy::com::MemberInfo& m : ctrl.dispatch().members())
    if (std::find(std::begin(kLeftOut), std::end(kLeftOut), m.id) == std::end(kLeftOut))
      members.push_back(std::move(m));
  for (int call = 0; call < 24 && b.n; ++call) {
    // A call: the member, the shape of its argument list, and a block of argument bytes of
    // its own, so that a change to one call's arguments leaves the next call where it was.
    const zy::com::MemberInfo& m = members[b.byte() % members.size()];
    const uint8_t shape = b.byte();
    const size_t block = std::min<size_t>(b.byte(), b.n);
    Bytes a{b.p, block};
    b.p += block;
    b.n -= block;
    std::vector<Variant> args;
    if (m.kind == zy::com::MemberInfo::method) {
      // Mostly the declared count, now and then one more or one less.
      size_t count = m.params.size();
      if (shape == 1 && count) --count;
      if (shape == 2) ++count;
      for (size_t i = 0; i < count; ++i) args.push_back(argument(a, handles));
    }
    Variant result;
    zy::com::ExcepInfo err;
    ctrl.dispatch().invoke(m.id, zy::com::DISPATCH_METHOD | zy::com::DISPATCH_PROPERTYGET, args,
                           &result, &err);
  }
  return 0;
}
