#pragma once
// Helpers of the view's open path: the reader choice by a path's or address's extension, and
// the blocking download of an address into a private temporary file.
//
// The open path's steps (CVuelixView::open_source): fetch (download an address), check (look
// at the local file), choose the reader, read apart, adopt (show the drawing and its notes, or
// put the old one back). Thread rule: every step runs on the window thread but the download
// and the read, which run on a worker while the window thread waits in an event loop. That
// loop paints and runs timers, but draws no frame of a drawing being read and lets no input
// reach the view; the worker touches only its own operation and the drawing it reads into (a
// new one, or the view's own for a reader that adds, which the window leaves alone meanwhile),
// and asks the window thread for boxes only through the UI service. Without an application's
// event loop (a control in a plain host) the read runs on the calling thread.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

// Trailing white space removed.
VUELIX_API std::string trim_right(const std::string& s);
// True for http://, https:// and ftp:// in any letter case.
VUELIX_API bool is_remote_address(const std::string& s);
// The lower-cased extension (no dot) of the path part: for an address the query and fragment
// are dropped first. Empty when the last path segment has none.
VUELIX_API std::string path_extension(const std::string& path_or_address);

// What a download may do; the defaults suit pages, tests shorten them.
struct Download_Rules {
  std::size_t max_bytes = std::size_t(512) << 20;
  long connect_timeout_s = 15;
  long total_timeout_s = 300;
  long max_redirects = 5;
};
VUELIX_API Download_Rules& download_rules();

// A file in the temporary folder that only this user can read, removed when this goes.
class VUELIX_API Temp_File {
 public:
  Temp_File() = default;
  ~Temp_File();
  Temp_File(const Temp_File&) = delete;
  Temp_File& operator=(const Temp_File&) = delete;
  // Creates a new empty file ending in "." + ext (ext must be [A-Za-z0-9]{0,8}).
  bool create(const std::string& ext);
  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
};

// What a download on another thread shares with the thread that waits for it: a cancel
// request, and how many bytes came of how many (-1 while unknown).
struct Download_Watch {
  std::atomic<bool> cancel{false};
  std::atomic<long long> received{0};
  std::atomic<long long> total{-1};
};

// Downloads the address into `into` (created here with the extension). Certificates are
// checked; a redirect is followed only to the same origin or to https; the body is capped
// and timed. On failure returns false with a short reason in *error; a cancel through
// `watch` aborts the transfer and fails with "cancelled".
VUELIX_API bool download(const std::string& address, Temp_File& into, std::string* error,
                         const std::string& user = {}, const std::string& password = {},
                         Download_Watch* watch = nullptr);

// [A-Za-z0-9]{1,8}.
VUELIX_API bool is_plain_file_type(const std::string& type);

// True while some view waits for a drawing read on a worker thread (its event loop turns).
VUELIX_API bool open_read_active();

}  // namespace vuelix

namespace vuelix {

// Why a local file cannot be opened, and the text the user is told (an id of the viewer's
// texts; none has no text): name and text id, one line each.
#define VUELIX_OPEN_PROBLEMS(X)                                              \
  X(none, 0)                                                                 \
  X(missing, res::msg_file_missing)                                          \
  X(folder, res::msg_open_folder)                                            \
  X(unreadable, res::msg_open_unreadable)                                    \
  X(empty, res::msg_open_empty)                                              \
  X(not_drawing, res::msg_open_not_drawing)                                  \
  X(old_version, res::msg_open_version)                                      \
  /* found by the reader, not by the look at the file */                     \
  X(damaged, res::msg_open_damaged)

enum class Open_Problem {
#define VUELIX_OPEN_PROBLEM_NAME(name, text) name,
  VUELIX_OPEN_PROBLEMS(VUELIX_OPEN_PROBLEM_NAME)
#undef VUELIX_OPEN_PROBLEM_NAME
};

// The text id of a problem (%1: the file as given; %2: the DWG release); 0 for none.
constexpr UINT open_problem_text(Open_Problem p) {
  switch (p) {
#define VUELIX_OPEN_PROBLEM_TEXT(name, text) \
  case Open_Problem::name: return text;
    VUELIX_OPEN_PROBLEMS(VUELIX_OPEN_PROBLEM_TEXT)
#undef VUELIX_OPEN_PROBLEM_TEXT
  }
  return 0;
}

struct File_Check {
  Open_Problem problem = Open_Problem::none;
  std::string version;  // the DWG release, for old_version ("R12")
};

// Looks at a local file (UTF-8 path) before a reader gets it: that it exists, is a file that
// can be read and holds something, and for DWG and DXF (`ext` lower case) that its first
// bytes are those of such a drawing, of a DWG release the reader reads.
VUELIX_API File_Check check_drawing_file(const std::string& utf8_path, const std::string& ext);

// The release a DWG file's first six bytes name ("R14", "2018"), "" when they are no DWG
// version; `readable` tells whether the reader reads that release.
VUELIX_API std::string dwg_release(const std::string& magic, bool* readable = nullptr);

// True when a saved view (corners in drawing units) shows a drawing's extents well enough to
// open at it: nearly all of the drawing inside, and not lost in a view many times its size.
VUELIX_API bool view_shows_extents(double view_x0, double view_y0, double view_x1,
                                   double view_y1, double ext_x0, double ext_y0, double ext_x1,
                                   double ext_y1);

// ftp://host:port/path with the path escaped; empty for a host that is not a plain name or
// address, or a port outside 1..65535 (0 means 21).
VUELIX_API std::string ftp_address(const std::string& host, long port, const std::string& path);
// The whole file, at most max_bytes; false when it cannot be read or is larger.
VUELIX_API bool read_file_bytes(const std::string& path, std::vector<unsigned char>& out,
                                std::size_t max_bytes);
}  // namespace vuelix
