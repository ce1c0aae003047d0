#pragma once

// Named string properties a caller (or the kernel: "*FILL_COLOR", "*CURRENT_LAYER") attaches
// to entities, blocks and the drawing information. A list owns its nodes; a node owns its
// sub-list. Every text field holds at most 255 bytes (cut at a character boundary), as the
// stored fields do.

#include <cstdint>
#include <string>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Prop_Node;

class ZYKERN_API GX_Prop_List {
 public:
  static constexpr int32_t kMaxFileCount = 1024;

  GX_Prop_List() = default;
  ~GX_Prop_List();
  GX_Prop_List(const GX_Prop_List&) = delete;
  GX_Prop_List& operator=(const GX_Prop_List&) = delete;

  bool is_empty() const { return head_ == nullptr; }
  int32_t size() const;
  GX_Prop_Node* head() const { return head_; }
  GX_Prop_Node* tail() const { return tail_; }

  // Appends a new node (null texts become ""); names are not checked for duplicates.
  GX_Prop_Node* add(const char* name, const char* title, const char* val, int type,
                    const char* min, const char* max, const char* step);
  // First node whose name equals `name` ignoring case (double-byte characters exactly).
  GX_Prop_Node* find_prop_node(const char* name) const;
  const char* get_val(const char* name) const;
  // Replaces everything but the name of an existing node; nothing when none has the name.
  void set_prop(const char* name, const char* title, const char* val, int type, const char* min,
                const char* max, const char* step);
  // False for a null or unknown name. A blank title (empty, one or two spaces) deletes the
  // node; otherwise title and value are replaced (null value gives "").
  bool modify_prop_node(const char* name, const char* title, const char* val);
  void kill_head();
  void kill_tail();
  // Unlinks and deletes a member node; false for a non-member.
  bool kill_node(GX_Prop_Node* node);
  void kill_all();
  // Replaces the target's nodes by copies of this list's (sub-lists not copied). Returns 1.
  int copy_to(GX_Prop_List& target) const;

  // A 32-bit count, then per node its type and six strings.
  GX_Result serialize(GX_File_IO& io) const;
  // Reads the form above and appends the nodes. A count above kMaxFileCount (or beyond the
  // bytes left), or a damaged node, fails with corrupt_data after reporting "文件读取出错!"
  // through the message service, and the list is left as it was.
  GX_Result materialize(GX_File_IO& io);

 private:
  void append(GX_Prop_Node* node);
  void unlink(GX_Prop_Node* node);
  GX_Prop_Node* head_ = nullptr;
  GX_Prop_Node* tail_ = nullptr;
};

class ZYKERN_API GX_Prop_Node {
 public:
  static constexpr size_t kMaxText = 255;

  // Name "No name", empty title and value, minimum, maximum and step "0", type 0.
  GX_Prop_Node();
  GX_Prop_Node(const char* name, const char* title, const char* val, int type, const char* min,
               const char* max, const char* step);
  virtual ~GX_Prop_Node();
  // Copies the texts and the type; the copy starts with an empty sub-list.
  GX_Prop_Node(const GX_Prop_Node& other);
  GX_Prop_Node& operator=(const GX_Prop_Node& other);
  // With a null target a new node is created; texts and type are copied, not the sub-list.
  virtual bool copy_to(GX_Prop_Node*& target) const;

  const char* name() const { return name_.c_str(); }
  const char* title() const { return title_.c_str(); }
  const char* val() const { return val_.c_str(); }
  const char* min_val() const { return min_.c_str(); }
  const char* max_val() const { return max_.c_str(); }
  const char* steq_val() const { return step_.c_str(); }
  int type() const { return type_; }
  void name(const char* s) { assign(name_, s); }
  void title(const char* s) { assign(title_, s); }
  void val(const char* s) { assign(val_, s); }
  void min_val(const char* s) { assign(min_, s); }
  void max_val(const char* s) { assign(max_, s); }
  void steq_val(const char* s) { assign(step_, s); }
  void type(int t) { type_ = t; }
  GX_Prop_List& sub_list() { return sub_list_; }
  GX_Prop_Node* next() const { return next_; }
  GX_Prop_Node* prev() const { return prev_; }

  // Copies at most `cap` bytes of s (null gives ""), never splitting a character.
  static void assign(std::string& field, const char* s, size_t cap = kMaxText);

 private:
  friend class GX_Prop_List;
  GX_Prop_Node* next_ = nullptr;
  GX_Prop_Node* prev_ = nullptr;
  std::string name_, title_, val_, min_, max_, step_;
  int type_ = 0;
  GX_Prop_List sub_list_;
};
