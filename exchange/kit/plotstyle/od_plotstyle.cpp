/*
 * Reads a plot style table: a fixed header followed by zlib-compressed text made of name=value
 * lines and nested blocks. The stream is read whole, the body is inflated, the text becomes a tree
 * of nodes, and the table is filled from the few names looked up in that tree. A broken container
 * or block structure raises an error, while an unusable single value is skipped or leaves its
 * default. Fixed limits on text size, lines, depth and entries bound the work a small file can
 * cause.
 */
#include "exchange/kit/plotstyle/od_plotstyle.h"

#include <zlib.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdPsPlotStyleTable, OdRxObject)
ODRX_DEFINE_MEMBERS(OdPsPlotStyleServices, OdRxModule)

namespace {

// Of these bytes only the leading kMagic is examined; the body starts right after them.
constexpr size_t kHeaderSize = 60;
constexpr char kMagic[] = "PIAFILEVERSION_2.0,";
constexpr size_t kMaxText = size_t(16) << 20;
// Counted without the root: sixteen nested blocks may be open, and a seventeenth raises an error.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxStyles = 4096;
constexpr size_t kMaxLineweights = 256;
// A full named table is some 10^5 lines; a few kilobytes of deflated text could otherwise
// unpack into millions of nodes.
constexpr size_t kMaxLines = size_t(1) << 18;

// One line of the text: a value, or a block with its lines.
struct Node {
  std::string name;
  std::string value;
  // Held by pointer so that a node keeps its address while its siblings' vector grows; parse_text
  // keeps such addresses in its stack.
  std::vector<std::unique_ptr<Node>> children;
  const Node* child(std::string_view n) const {
    for (const auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  // The view points into the tree, so it must not outlive it. A missing name and an empty value
  // look the same.
  std::string_view get(std::string_view n) const {
    const Node* c = child(n);
    return c ? std::string_view(c->value) : std::string_view();
  }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string inflate_body(const uint8_t* data, size_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) odThrow(eDecompressionError);
  std::string out;
  z.next_in = const_cast<Bytef*>(data);
  // The compressed input is cut at the same 16 MiB; a longer body then fails as incomplete.
  z.avail_in = uInt(std::min<size_t>(size, kMaxText));
  int rc = Z_OK;
  char buf[16384];
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Errors leave by `break` instead of throwing here, so that inflateEnd below still runs; any
    // `rc` but Z_STREAM_END is raised after it.
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf, sizeof buf - z.avail_out);
    if (out.size() > kMaxText) break;
    // Without this, input that ends early would need another inflate call just to report that no
    // progress is possible.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // cut short
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) odThrow(eDecompressionError);
  // The text ends at the first zero byte, and anything after it is dropped.
  const size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

Node parse_text(std::string_view text) {
  Node root;
  // The stack of blocks being filled, innermost last. The root stays at the bottom, so a "}" that
  // would remove it is an error, while blocks still open at the end of the text are accepted.
  std::vector<Node*> open{&root};
  size_t lines = 0;
  while (!text.empty()) {
    if (++lines > kMaxLines) odThrow(eInvalidInput);
    const size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty()) continue;
    if (line == "}") {
      if (open.size() == 1) odThrow(eInvalidInput);
      open.pop_back();
      continue;
    }
    auto node = std::make_unique<Node>();
    // Taken before the new block is pushed, or the block would become its own parent.
    Node* parent = open.back();
    if (line.back() == '{') {
      node->name = std::string(trim(line.substr(0, line.size() - 1)));
      if (open.size() > kMaxDepth) odThrow(eInvalidInput);
      open.push_back(node.get());
    } else {
      // A line without "=" becomes a node with an empty value. The line `name="Color 1` gives the
      // name `name` and the value `Color 1`.
      const size_t eq = line.find('=');
      node->name = std::string(trim(line.substr(0, eq)));
      if (eq != std::string_view::npos) {
        std::string_view v = line.substr(eq + 1);
        if (!v.empty() && v.front() == '"') v.remove_prefix(1);  // strings open with a quote only
        node->value = std::string(v);
      }
    }
    parent->children.push_back(std::move(node));
  }
  return root;
}

// True only if the whole trimmed text is a number, so "0.5mm" is refused. `out` may have been
// written even then, so use it only on success. from_chars ignores the locale and doesn't accept a
// leading "+", which is why one is removed first.
template <class T>
bool number(std::string_view s, T& out) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

void OdPsPlotStyleTable::getPlotStyleDataAt(uint32_t index, OdPsPlotStyleData& data) const {
  if (index >= styles_.size()) odThrow(eInvalidIndex);
  data = styles_[index];
}

double OdPsPlotStyleTable::getLineweightAt(uint32_t index) const {
  if (index >= lineweights_.size()) odThrow(eInvalidIndex);
  return lineweights_[index];
}

OdPsPlotStyleTablePtr odReadPlotStyleTable(const uint8_t* data, size_t size) {
  // The size is tested before memcmp reads the data, and the -1 leaves out the literal's
  // terminating zero.
  if (!data || size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic - 1) != 0)
    odThrow(eInvalidInput);
  const Node root = parse_text(inflate_body(data + kHeaderSize, size - kHeaderSize));

  OdPsPlotStyleTablePtr table = OdPsPlotStyleTablePtr::attach(new OdPsPlotStyleTable);
  table->aci_ = root.get("aci_table_available") == "TRUE";
  if (const Node* weights = root.child("custom_lineweight_table")) {
    for (const auto& w : weights->children) {
      // The entry's name is its index. As an unsigned type it makes "-1" fail to parse, and the
      // negated range test on `mm` also refuses NaN.
      size_t k = 0;
      double mm = 0;
      if (!number(w->name, k) || k >= kMaxLineweights || !number(w->value, mm) ||
          !(mm >= 0 && mm < 1000))
        continue;
      // Entries may come in any order: if index 5 comes first, the table grows to six and indexes
      // 0 to 4 hold 0.0 until given.
      if (table->lineweights_.size() <= k) table->lineweights_.resize(k + 1, 0.0);
      table->lineweights_[k] = mm;
    }
  }
  if (const Node* styles = root.child("plot_style")) {
    for (const auto& s : styles->children) {
      if (table->styles_.size() >= kMaxStyles) break;
      OdPsPlotStyleData d;
      d.name_ = std::string(s->get("name"));
      // 64 bits take the colour whether it is written signed or unsigned; the mask then keeps the
      // low 24 bits, so -1 gives 0xFFFFFF.
      int64_t color = 0;
      if (number(s->get("color"), color)) d.color_ = uint32_t(color) & 0xFFFFFFu;
      int policy = 1;
      if (number(s->get("color_policy"), policy)) d.colorPolicy_ = policy;
      // Only 1 to 255 are taken, and 3 is stored as 4.0. Zero, a missing value or one out of range
      // keeps the default.
      int64_t weight = 0;
      // The file counts from the table's first entry, which means "the object's own".
      if (number(s->get("lineweight"), weight) && weight > 0 && weight < int64_t(kMaxLineweights))
        d.lineweight_ = double(weight + 1);
      table->styles_.push_back(std::move(d));
    }
  }
  return table;
}

OdPsPlotStyleTablePtr OdPsPlotStyleServices::loadPlotStyleTable(OdStreamBuf* stream) {
  // Reads from the current position, so the stream must stand at the table's header. A null stream
  // raises an error in this call.
  const std::vector<uint8_t> bytes = odReadWholeStream(stream);
  return odReadPlotStyleTable(bytes.data(), bytes.size());
}

OdRxModule* odPlotStyleServicesEntry() { return new OdPsPlotStyleServices; }
