/*
 * Gets a drawing from a path or an address to a point where it can be opened. An address is
 * fetched by download into a Temp_File, which owns the file on disk and deletes it when it goes;
 * redirects are followed one by one here rather than by libcurl. check_drawing_file then judges a
 * local file by its first bytes and names the problem, using the DWG release table or the DXF
 * test. The remaining helpers take paths and addresses apart, read whole files and decide whether
 * a view still suits a drawing's extents.
 */
#include "viewer/view/open_path.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vuelix {

namespace {

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values, which bytes of UTF-8
  // text can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_ci(const std::string& s, const char* prefix) {
  const std::string p(prefix);
  return s.size() >= p.size() && lower(s.substr(0, p.size())) == p;
}

struct Curl_Global {
  Curl_Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~Curl_Global() { curl_global_cleanup(); }
};

struct Url_Deleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct Curl_Deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct Char_Deleter {
  void operator()(char* p) const { curl_free(p); }
};

// scheme://host:port, lower case; empty when the address does not parse.
std::string origin_of(const std::string& address) {
  std::unique_ptr<CURLU, Url_Deleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  std::string out;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* raw = nullptr;
    const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    if (curl_url_get(u.get(), part, &raw, flags) != CURLUE_OK) return {};
    std::unique_ptr<char, Char_Deleter> p(raw);
    out += lower(raw) + "|";
  }
  return out;
}

// Where write_body puts the data and how much it may still take. The too_big mark tells a body
// over the limit from a failed write, since libcurl reports both as the same write error.
struct Sink {
  FILE* file = nullptr;
  std::size_t written = 0;
  std::size_t cap = 0;
  bool too_big = false;
};

// Aborts the transfer once a cancel is asked for; tells how far it came.
int transfer_info(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* w = static_cast<Download_Watch*>(user);
  w->received = now;
  // A total of 0 means the size is not known, so the last known one is kept.
  if (total > 0) w->total = total;
  return w->cancel ? 1 : 0;
}

size_t write_body(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  const size_t len = size * n;
  // Tested before writing, so the file never grows past the cap, even when the server announced no
  // size.
  if (s->written + len > s->cap) {
    s->too_big = true;
    return 0;  // aborts the transfer
  }
  if (std::fwrite(data, 1, len, s->file) != len) return 0;
  s->written += len;
  return len;
}

}  // namespace

std::string trim_right(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(0, end);
}

bool is_remote_address(const std::string& s) {
  return starts_with_ci(s, "http://") || starts_with_ci(s, "https://") ||
         starts_with_ci(s, "ftp://");
}

std::string path_extension(const std::string& path_or_address) {
  std::string p = path_or_address;
  if (is_remote_address(p)) p = p.substr(0, p.find_first_of("?#"));
  const size_t slash = p.find_last_of("/\\");
  const size_t dot = p.rfind('.');
  // A dot before the last slash belongs to a folder, so "/plans.old/house" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return lower(p.substr(dot + 1));
}

Download_Rules& download_rules() {
  static Download_Rules rules;
  return rules;
}

// One to eight ASCII letters or digits. That rules out dots and slashes, so a type can be put into
// a file name without changing its folder.
bool is_plain_file_type(const std::string& type) {
  if (type.empty() || type.size() > 8) return false;
  for (char c : type)
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
      return false;
  return true;
}

Temp_File::~Temp_File() { remove(); }

void Temp_File::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // The overload with an error code does not throw on failure, which matters because the
  // destructor comes through here.
  std::filesystem::remove(path_, ec);
  path_.clear();
}

bool Temp_File::create(const std::string& ext) {
  // An object holds one file at a time, so an earlier one is deleted first, even if the creation
  // then fails.
  remove();
  if (!ext.empty() && !is_plain_file_type(ext)) return false;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return false;
  std::string name = (dir / "vuelix-XXXXXX").string();
  // mkstemps must know how many characters follow the XXXXXX: for "dwg" it is 4, the dot included.
  const int suffix = ext.empty() ? 0 : int(ext.size() + 1);
  if (!ext.empty()) name += "." + ext;
  // mkstemps creates the file with mode 0600 and a name nobody else holds.
  const int fd = mkstemps(name.data(), suffix);
  if (fd < 0) return false;
  ::close(fd);
  path_ = name;
  return true;
}

// On success the body is in the temporary file; on every failure the file is removed and the
// reason goes to error, if given. Each pass of the loop is one request with a fresh handle.
bool download(const std::string& address, Temp_File& into, std::string* error,
              const std::string& user, const std::string& password, Download_Watch* watch) {
  static Curl_Global global;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    into.remove();
    return false;
  };
  if (!is_remote_address(address)) return fail("not an address");
  const std::string ext = path_extension(address);
  if (!into.create(is_plain_file_type(ext) ? ext : std::string())) return fail("no temp file");
  // A copy, so that one set of limits holds for the whole download.
  const Download_Rules rules = download_rules();
  const std::string first_origin = origin_of(address);
  if (first_origin.empty()) return fail("bad address");
  std::string url = address;
  for (long hop = 0;; ++hop) {
    std::unique_ptr<CURL, Curl_Deleter> c(curl_easy_init());
    if (!c) return fail("no transfer");
    // Opening with "wb" empties the file on each pass, so the body of a redirect does not end up
    // in front of the drawing.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(into.path().c_str(), "wb"), &std::fclose);
    if (!f) return fail("cannot write");
    Sink sink{f.get(), 0, rules.max_bytes, false};
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Left off so that each redirect target comes back to the check at the end of the loop.
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, rules.connect_timeout_s);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, rules.total_timeout_s);
    // This works on a size announced in advance; write_body catches the rest by counting.
    curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(rules.max_bytes));
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
    if (!user.empty()) curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.c_str());
    if (!password.empty()) curl_easy_setopt(c.get(), CURLOPT_PASSWORD, password.c_str());
    if (watch) {
      curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &transfer_info);
      curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, watch);
      // libcurl calls the progress function only when this is switched off.
      curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc == CURLE_ABORTED_BY_CALLBACK) return fail("cancelled");
    // Buffered data may fail to reach the disk only now, so success is not reported before the
    // flush.
    if (std::fflush(f.get()) != 0) return fail("cannot write");
    if (sink.too_big || rc == CURLE_FILESIZE_EXCEEDED) return fail("too large");
    if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status >= 400) return true;
    // A redirect: only within the origin, or up to https.
    char* next = nullptr;
    curl_easy_getinfo(c.get(), CURLINFO_REDIRECT_URL, &next);
    // With max_redirects at 3, passes 0 to 2 may redirect and pass 3 may not, which makes four
    // requests at most.
    if (!next || hop >= rules.max_redirects) return fail("redirect refused");
    // The address belongs to the handle, which is freed at the end of this pass, so it is copied.
    const std::string target = next;
    if (origin_of(target) != first_origin && !starts_with_ci(target, "https://"))
      return fail("redirect refused");
    url = target;
  }
}

std::string ftp_address(const std::string& host, long port, const std::string& path) {
  if (host.empty() || host.size() > 253 || path.empty()) return {};
  // Only letters, digits, dots and hyphens pass, so the host cannot bring in a user name, a port
  // or a path of its own.
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return {};
  if (port == 0) port = 21;
  if (port < 1 || port > 65535) return {};
  std::unique_ptr<CURLU, Url_Deleter> u(curl_url());
  if (!u) return {};
  // The path is made absolute and then encoded: "my plan.dwg" becomes "/my%20plan.dwg".
  std::string p = path[0] == '/' ? path : "/" + path;
  if (curl_url_set(u.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PATH, p.c_str(), CURLU_URLENCODE) != CURLUE_OK)
    return {};
  char* raw = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, Char_Deleter> out(raw);
  return raw;
}

bool read_file_bytes(const std::string& path, std::vector<unsigned char>& out,
                     std::size_t max_bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The limit is checked before the buffer is made, so a huge file costs no memory.
  if (ec || size > max_bytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(size);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
  // A file that shrank since its size was taken gives fewer bytes and counts as a failure; an
  // empty file succeeds.
  return in.gcount() == std::streamsize(size);
}

namespace {

// What a DXF file starts with: the binary form's sentinel, or group-code lines of which one of
// the first is a section or the end of the file.
bool looks_like_dxf(const std::string& head) {
  if (head.rfind("AutoCAD Binary DXF", 0) == 0) return true;
  // Past the binary sentinel only text is left, and text has no zero bytes.
  if (head.find('\0') != std::string::npos) return false;
  size_t pos = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (int line = 0; line < 64 && pos < head.size(); ++line) {
    size_t end = head.find('\n', pos);
    if (end == std::string::npos) end = head.size();
    // Trimming also takes the carriage return of Windows line ends, so "SECTION\r" still matches.
    std::string text = trim_right(head.substr(pos, end - pos));
    text.erase(0, text.find_first_not_of(" \t"));
    if (text == "SECTION" || text == "EOF") return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

std::string dwg_release(const std::string& magic, bool* readable) {
  static const struct {
    const char* magic;
    const char* release;
    bool read;
  } kReleases[] = {
      {"AC1.2", "R1.2", false},    {"AC1.40", "R1.40", false},  {"AC1.50", "R2.05", false},
      {"AC2.10", "R2.10", false},  {"AC1001", "R2.22", false},  {"AC1002", "R2.5", false},
      {"AC1003", "R2.6", false},   {"AC1004", "R9", false},     {"AC1006", "R10", false},
      {"AC1009", "R11/R12", false}, {"AC1012", "R13", true},    {"AC1014", "R14", true},
      {"AC1015", "2000", true},    {"AC1018", "2004", true},    {"AC1021", "2007", true},
      {"AC1024", "2010", true},    {"AC1027", "2013", true},    {"AC1032", "2018", true},
  };
  // Set first, so that an unknown code and a release missing from the table both leave it false.
  if (readable) *readable = false;
  for (const auto& r : kReleases)
    if (magic.rfind(r.magic, 0) == 0) {
      if (readable) *readable = r.read;
      return r.release;
    }
  // A later release than the reader knows: named by its code.
  if (magic.size() >= 6 && magic.rfind("AC10", 0) == 0 &&
      std::all_of(magic.begin() + 4, magic.begin() + 6,
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return magic.substr(0, 6);
  return {};
}

File_Check check_drawing_file(const std::string& utf8_path, const std::string& ext) {
  namespace fs = std::filesystem;
  auto problem = [](Open_Problem p, std::string version = {}) {
    File_Check c;
    c.problem = p;
    c.version = std::move(version);
    return c;
  };
  std::error_code ec;
  const fs::file_status st = fs::status(utf8_path, ec);
  // A file that is not there is told apart from one whose state cannot be read, for example for
  // lack of rights.
  if (ec || !fs::exists(st))
    return problem(ec && ec != std::errc::no_such_file_or_directory ? Open_Problem::unreadable
                                                                    : Open_Problem::missing);
  if (fs::is_directory(st)) return problem(Open_Problem::folder);
  std::ifstream in(utf8_path, std::ios::binary);
  if (!in) return problem(Open_Problem::unreadable);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  // Cut to what was really read, so the zero padding of a short file is not taken for content.
  head.resize(size_t(in.gcount()));
  if (head.empty()) return problem(Open_Problem::empty);
  if (head.size() < 2) return problem(Open_Problem::not_drawing);
  // The extension is compared in lower case, as path_extension returns it. Types other than dwg
  // and dxf are not judged by content beyond the two-byte minimum.
  if (ext == "dwg") {
    bool readable = false;
    const std::string release = dwg_release(head.substr(0, 6), &readable);
    if (release.empty()) return problem(Open_Problem::not_drawing);
    if (!readable) return problem(Open_Problem::old_version, release);
  } else if (ext == "dxf" && !looks_like_dxf(head)) {
    return problem(Open_Problem::not_drawing);
  }
  return {};
}

bool view_shows_extents(double vx0, double vy0, double vx1, double vy1, double ex0, double ey0,
                        double ex1, double ey1) {
  for (double v : {vx0, vy0, vx1, vy1, ex0, ey0, ex1, ey1})
    if (!std::isfinite(v)) return false;
  // Whether the extents' span lies inside the view's, per axis (up to rounding).
  auto inside = [](double v0, double v1, double e0, double e1) {
    if (v0 > v1) std::swap(v0, v1);
    if (e0 > e1) std::swap(e0, e1);
    // The tolerance grows with the coordinates: a view from 0 to 1000 allows 1e-6 on each side.
    const double tol = 1e-9 * std::max({std::fabs(v0), std::fabs(v1), v1 - v0, 1.0});
    return e0 >= v0 - tol && e1 <= v1 + tol;
  };
  // A view that cuts any ink off is not kept: the user would have to zoom out at once.
  if (!inside(vx0, vx1, ex0, ex1) || !inside(vy0, vy1, ey0, ey1)) return false;
  // The drawing must take a fair part of the view in one direction at least.
  const double vw = std::fabs(vx1 - vx0), vh = std::fabs(vy1 - vy0);
  // The better filled axis decides: in a view of 100 by 100, a drawing of 30 by 10 fills 0.3 and
  // passes, one of 20 by 10 fills 0.2 and does not. A view with no width or height counts as
  // filled on that axis, which avoids a division by zero.
  const double fill = std::max(vw > 0 ? std::fabs(ex1 - ex0) / vw : 1.0,
                               vh > 0 ? std::fabs(ey1 - ey0) / vh : 1.0);
  return fill >= 0.25;
}

}  // namespace vuelix
