// Metafiles arrive inside drawings, on the clipboard and as picture files. The first byte
// picks enhanced or Windows form, bytes or a file, and the target: a small raster DC, a
// recording DC or another metafile. Reading and playing must fail cleanly on damage and stay
// inside the target.

#include <cstddef>
#include <string>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/gdi/gdi.h"

namespace {

void play(HENHMETAFILE emf, int target) {
  RECT area{2, 3, 61, 45};
  if (target == 0) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -48;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    PlayEnhMetaFile(dc, emf, &area);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  } else if (target == 1) {
    HDC dc = zy_create_recording_dc(64, 48);
    PlayEnhMetaFile(dc, emf, &area);
    DeleteDC(dc);
  } else {
    // Played into a new metafile, whose bytes must read back.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    PlayEnhMetaFile(dc, emf, &area);
    HENHMETAFILE copy = CloseEnhMetaFile(dc);
    if (!copy) return;
    const UINT n = GetEnhMetaFileBits(copy, 0, nullptr);
    std::vector<BYTE> bytes(n);
    GetEnhMetaFileBits(copy, n, bytes.data());
    HENHMETAFILE again = SetEnhMetaFileBits(n, bytes.data());
    if (again) DeleteEnhMetaFile(again);
    DeleteEnhMetaFile(copy);
  }
}

}  // namespace

// fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const BYTE* body = data + 1;
  const UINT n = UINT(size - 1);
  HENHMETAFILE emf = nullptr;
  if (mode & 1) {
    METAFILEPICT pict{};
    pict.mm = MM_ANISOTROPIC;
    pict.xExt = 2000;
    pict.yExt = 1500;
    emf = SetWinMetaFileBits(n, body, nullptr, (mode & 2) ? &pict : nullptr);
  } else if (mode & 2) {
    static const std::string path = zyfuzz::scratch_file("metafile_fuzz");
    zyfuzz::write_file(path, body, n);
    emf = GetEnhMetaFileA(path.c_str());
  } else {
    emf = SetEnhMetaFileBits(n, body);
  }
  if (!emf) return 0;
  ENHMETAHEADER header;
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  play(emf, (mode >> 2) % 3);
  DeleteEnhMetaFile(emf);
  return 0;
}
