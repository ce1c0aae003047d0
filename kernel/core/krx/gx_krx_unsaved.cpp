/*
 * Keeps a tally, on the stream being saved, of objects left out by kind name, then turns it into
 * one warning box.
 */
#include "kernel/core/krx/gx_krx_unsaved.h"

#include <string>

#include "kernel/core/krx/gx_krx_stream.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

void GX_Krx_Stream::note_dropped(const char* kind) {
  const std::string name = kind ? kind : "object";
  // Kinds stay in the order first met: a, b, a ends as a 2, b 1.
  for (auto& d : dropped_)
    if (d.first == name) {
      ++d.second;
      return;
    }
  dropped_.emplace_back(name, 1);
}

GX_Result gx_krx_drop(GX_File_IO& io, const char* kind) {
  // Other streams count nothing; ok lets the save go on either way.
  if (auto* krx = dynamic_cast<GX_Krx_Stream*>(&io)) krx->note_dropped(kind);
  return gx_result::ok;
}

void gx_krx_report_dropped(const GX_Krx_Stream& stream) {
  if (stream.dropped().empty()) return;
  std::string text = "A KRX file cannot hold these objects; they were not saved:";
  for (const auto& d : stream.dropped()) text += "\r\n" + d.first + ": " + std::to_string(d.second);
  MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_OK | MB_ICONWARNING);
}
