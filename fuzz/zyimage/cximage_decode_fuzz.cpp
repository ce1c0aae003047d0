// Pictures reach CxImage from drawings, the clipboard and the web, named by a type code that
// may not match the bytes. The first byte picks the type code (0 detects by content), the
// second the frame and whether the picture comes from memory or from a file; decoding must
// fail cleanly, and a decoded picture must be whole.

#include <QImage>

#include <cstddef>
#include <string>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "zyimage/cx_image.h"

// fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const DWORD type = data[0] % 17;  // 16: a code no format has
  // Mostly the first frame; sometimes a later one, to exercise the frame walk.
  const LONG frame = (data[1] & 0xF0) == 0xF0 ? LONG(data[1] & 0x0F) : 0;
  CxImage img;
  img.SetFrame(frame);
  bool ok;
  if (data[1] & 0x08) {
    static const std::string path = zyfuzz::scratch_file("cximage_fuzz");
    zyfuzz::write_file(path, data + 2, size - 2);
    ok = img.Load(path.c_str(), type);
  } else {
    ok = img.Decode(data + 2, DWORD(size - 2), type);
  }
  if (!ok) return 0;
  if (!img.GetDIB() || img.GetWidth() == 0 || img.GetHeight() == 0) abort();
  // Touch the corners: a short pixel block would show here.
  const LONG w = LONG(img.GetWidth()), h = LONG(img.GetHeight());
  (void)img.GetPixelColor(0, 0);
  (void)img.GetPixelColor(w - 1, h - 1);
  // Pictures up to the size caps decode; converting the largest again only costs time.
  if (uint64_t(w) * uint64_t(h) <= (1u << 22)) (void)img.ToQImage();
  return 0;
}
