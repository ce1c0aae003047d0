#include "kernel/core/db/gx_drawing_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/core/krx/gx_krx_stream.h"

bool GX_Source_File::stat_file(const std::string& path, uint64_t& size, int64_t& mtime_ns) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = uint64_t(st.st_size);
  mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool GX_Source_File::unchanged_on_disk() const {
  uint64_t s = 0;
  int64_t t = 0;
  return stat_file(path, s, t) && s == size && t == mtime_ns;
}

GX_Drawing_Source::GX_Drawing_Source(GX_Source_File file) : file_(std::move(file)) {}
GX_Drawing_Source::~GX_Drawing_Source() = default;

GX_Drawing_Source::Entry* GX_Drawing_Source::slot(GX_Handle handle, bool make) {
  const size_t page = handle >> kPageBits;
  if (page >= pages_.size()) {
    if (!make) return nullptr;
    pages_.resize(page + 1);
  }
  if (!pages_[page]) {
    if (!make) return nullptr;
    pages_[page] = std::make_unique<Page>(size_t(1) << kPageBits);
  }
  return &(*pages_[page])[handle & ((1u << kPageBits) - 1)];
}

void GX_Drawing_Source::note(const GX_Object& object, uint64_t record) {
  note(object.handle(), record);
}

void GX_Drawing_Source::note(GX_Handle handle, uint64_t record) {
  if (record == 0) return;
  if (record >= kNoRecord) {
    too_wide_ = true;
    return;
  }
  if (Entry* e = slot(handle, true)) e->record = uint32_t(record);
}

GX_Drawing_Source::Entry GX_Drawing_Source::entry(GX_Handle handle) const {
  const size_t page = handle >> kPageBits;
  if (page >= pages_.size() || !pages_[page]) return {};
  return (*pages_[page])[handle & ((1u << kPageBits) - 1)];
}

void GX_Drawing_Source::each_entry(const std::function<void(GX_Handle, const Entry&)>& visit) const {
  for (size_t p = 0; p < pages_.size(); ++p) {
    if (!pages_[p]) continue;
    const Page& page = *pages_[p];
    for (size_t i = 0; i < page.size(); ++i)
      if (page[i].record) visit(GX_Handle((p << kPageBits) | i), page[i]);
  }
}

size_t GX_Drawing_Source::bytes() const {
  size_t n = sizeof *this + pages_.capacity() * sizeof(pages_[0]);
  for (const auto& p : pages_)
    if (p) n += p->capacity() * sizeof(Entry);
  return n;
}

namespace {

// A 64-bit hash over every byte an object's record writes, eight bytes at a time; nothing of
// the record is kept past its block. The bytes are hashed in whole blocks of the buffer, so the
// print depends on the bytes alone, not on how the record cut them into writes.
class Print_Sink final : public GX_File_IO::Byte_Sink {
 public:
  void take(const void* data, size_t n) override { add(data, n); }
  void add(const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    // Most writes are one number: copied by its fixed size, not through a library call.
    if (n <= 8 && used_ + 8 <= sizeof buffer_) {
      unsigned char* p = buffer_ + used_;
      switch (n) {
        case 8: std::memcpy(p, b, 8); break;
        case 4: std::memcpy(p, b, 4); break;
        case 2: std::memcpy(p, b, 2); break;
        case 1: *p = *b; break;
        default:
          for (size_t i = 0; i < n; ++i) p[i] = b[i];
      }
      used_ += n;
      if (used_ == sizeof buffer_) mix_block();
      return;
    }
    while (n) {
      const size_t k = std::min(n, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, b, k);
      used_ += k;
      b += k;
      n -= k;
      if (used_ == sizeof buffer_) mix_block();
    }
  }
  uint32_t take_print() {
    const size_t words = used_ / 8;
    mix_words(words);
    uint64_t tail = 0;
    std::memcpy(&tail, buffer_ + words * 8, used_ - words * 8);
    total_ += used_;
    hash_ = mix(hash_, tail ^ (total_ << 3));
    uint64_t h = hash_;
    // The final avalanche: every input bit reaches every bit of the folded print.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    used_ = 0;
    total_ = 0;
    hash_ = kSeed;
    const uint32_t v = uint32_t(h ^ (h >> 32));
    // 0 is never a fingerprint: an entry's print 0 reads as "not taken".
    return v ? v : 1;
  }

 private:
  static constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull;
  static uint64_t mix(uint64_t h, uint64_t w) {
    w *= 0x87c37b91114253d5ull;
    w = (w << 31) | (w >> 33);
    w *= 0x4cf5ad432745937full;
    h ^= w;
    h = (h << 27) | (h >> 37);
    return h * 5 + 0x52dce729;
  }
  void mix_words(size_t words) {
    uint64_t h = hash_;
    for (size_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, buffer_ + i * 8, 8);
      h = mix(h, w);
    }
    hash_ = h;
  }
  void mix_block() {
    mix_words(sizeof buffer_ / 8);
    total_ += used_;
    used_ = 0;
  }
  unsigned char buffer_[4096];
  size_t used_ = 0;
  uint64_t total_ = 0;
  uint64_t hash_ = kSeed;
};

// One stream for many objects: each record starts from a fresh rendition state and position,
// so its bytes depend on the object alone. Its writes go straight to the hash.
class Print_Stream {
 public:
  Print_Stream() { open(); }
  Print_Stream(const Print_Stream&) = delete;
  Print_Stream& operator=(const Print_Stream&) = delete;

  uint32_t print(GX_Object& o) {
    io_->fifo().reset();
    io_->set_file_position(Zy_Pt());
    o.serialize(*io_);
    // The error is sticky: a record that failed still tells its state by what it wrote, and
    // the next object gets a fresh stream.
    if (io_->error() != gx_result::ok) {
      sink_.add("!", 1);
      open();
    }
    return sink_.take_print();
  }

 private:
  void open() {
    io_ = std::make_unique<GX_Krx_Stream>();
    io_->set_byte_sink(&sink_);
  }
  Print_Sink sink_;
  std::unique_ptr<GX_Krx_Stream> io_;
};

void hash_text(Print_Sink& s, const char* text) {
  if (text) s.add(text, std::strlen(text) + 1);
}

// Blocks, layouts and groups hold other objects that have entries of their own: their own
// print covers what is theirs alone.
bool print_own_part(GX_Object& o, Print_Sink& s) {
  const auto id = o.object_id();
  if (id == gx_id::id_named_view) {
    // Its file record keeps too little of it to tell a change.
    auto& v = static_cast<GX_Named_View&>(o);
    s.add(&id, sizeof id);
    hash_text(s, v.name().ascii());
    for (const Zy_Pt& p : {v.lt(), v.rb(), v.paper_center(), v.mode_center(), v.view_target()})
      s.add(&p, sizeof p);
    return true;
  }
  if (id != gx_id::id_block && id != gx_id::id_layout && id != gx_id::id_group) return false;
  s.add(&id, sizeof id);
  hash_text(s, gx_table_name(&o));
  if (id == gx_id::id_block) {
    const Zy_Pt base = o.get_point(gx_prop::prop_insertion, 0);
    s.add(&base, sizeof base);
  } else if (id == gx_id::id_layout) {
    // Its viewports and page setup: a save that cannot carry their changes names them.
    const auto& l = static_cast<const GX_Layout&>(o);
    for (const GX_Layout_Viewport& v : l.viewports()) {
      for (const Zy_Pt& p : {v.centre, v.target, v.view_centre}) s.add(&p, sizeof p);
      for (double d : {v.width, v.height, v.view_height, v.twist}) s.add(&d, sizeof d);
      for (const GX_Layer* f : v.frozen_layers) s.add(&f, sizeof f);
    }
    const GX_Page_Setup& p = l.page_setup();
    for (const std::string* t : {&p.name, &p.device, &p.paper, &p.view, &p.style_sheet}) hash_text(s, t->c_str());
    for (int i : {int(p.kept), p.flags, p.units, p.rotation, p.plot_type, p.scale_type}) s.add(&i, sizeof i);
    for (double d : {p.margins[0], p.margins[1], p.margins[2], p.margins[3], p.window[0], p.window[1],
                     p.window[2], p.window[3], p.paper_width, p.paper_height, p.scale_paper,
                     p.scale_drawing, p.scale})
      s.add(&d, sizeof d);
  } else if (id == gx_id::id_group) {
    std::vector<GX_Object*> members;
    if (GX_Entity_Link* link = GX_Entity_Link::get()) link->group_members(o, members);
    for (GX_Object* m : members) {
      const GX_Handle h = m ? m->handle() : 0;
      s.add(&h, sizeof h);
    }
  }
  return true;
}

thread_local Print_Stream* t_stream = nullptr;

}  // namespace

uint32_t GX_Drawing_Source::print_of(const void* bytes, size_t n) {
  Print_Sink s;
  s.add(bytes, n);
  return s.take_print();
}

uint32_t GX_Drawing_Source::fingerprint(GX_Object& object) {
  Print_Sink own;
  if (print_own_part(object, own)) return own.take_print();
  if (t_stream) return t_stream->print(object);
  Print_Stream stream;
  return stream.print(object);
}

GX_Drawing_Source::Print_Batch::Print_Batch() {
  if (t_stream) return;
  auto* s = new Print_Stream;
  own_ = s;
  t_stream = s;
}

GX_Drawing_Source::Print_Batch::~Print_Batch() {
  if (!own_) return;
  t_stream = nullptr;
  delete static_cast<Print_Stream*>(own_);
}

void GX_Drawing_Source::walk(GX_Drawing& d, const Visitor& visit) {
  GX_Entity_Link* link = GX_Entity_Link::get();
  std::unordered_set<GX_Object*> seen_groups;
  std::unordered_set<const GX_Object_List*> walked{&d.open_obj_list()};
  for (GX_Object* l = d.layout_list().get_head(); l; l = l->next())
    walked.insert(&static_cast<GX_Layout*>(l)->object_list());
  if (link)
    for (GX_Object* b = d.block_list().get_head(); b; b = b->next())
      walked.insert(link->block_entities(*b));
  constexpr int kMaxNesting = 64;
  std::function<void(GX_Object&, GX_Source_Place, GX_Object*, int)> one =
      [&](GX_Object& o, GX_Source_Place place, GX_Object* owner, int depth) {
        visit(o, place, owner);
        if (!link || o.object_id() != gx_id::id_group || depth >= kMaxNesting ||
            !seen_groups.insert(&o).second)
          return;
        std::vector<GX_Object*> members;
        link->group_members(o, members);
        // A member the editing operations grouped stays in a walked list and is met there.
        for (GX_Object* m : members)
          if (m && !walked.count(m->owner_list()))
            one(*m, GX_Source_Place::group_member, &o, depth + 1);
      };
  auto list = [&](GX_Object_List& l, GX_Source_Place place, GX_Object* owner) {
    for (GX_Object* o = l.get_head(); o; o = o->next()) one(*o, place, owner, 0);
  };
  for (GX_Object_List* t : {&d.layer_list(), &d.line_type_list(), &d.text_style_list(),
                            &d.dim_style_list(), &d.block_list(), &d.layout_list(),
                            &d.named_view_list(), &d.view_port_list()})
    list(*t, GX_Source_Place::table, nullptr);
  list(d.open_obj_list(), GX_Source_Place::model, nullptr);
  for (GX_Object* l = d.layout_list().get_head(); l; l = l->next())
    list(static_cast<GX_Layout*>(l)->object_list(), GX_Source_Place::layout, l);
  if (!link) return;
  for (GX_Object* b = d.block_list().get_head(); b; b = b->next())
    if (GX_Object_List* entities = link->block_entities(*b))
      list(*entities, GX_Source_Place::block, b);
}

void GX_Drawing_Source::seal(GX_Drawing& drawing) {
  const Print_Batch batch;
  walk(drawing, [&](GX_Object& o, GX_Source_Place, GX_Object*) {
    Entry* e = slot(o.handle(), true);
    if (!e) return;
    if (!e->record) e->record = kNoRecord;
    e->print = fingerprint(o);
  });
  // Objects the open made and dropped again (a block it could not keep) are not the drawing's:
  // their records stay in the file as records the kernel does not hold.
  for (auto& page : pages_)
    if (page)
      for (Entry& e : *page)
        if (e.record && !e.print) e.record = 0;
  sealed_ = true;
}
