#pragma once

// SearchPolyline joins loose lines and arcs whose ends touch into polylines: the caller fills
// obj_list(), calls search_polyline(drawing) and gets the new polylines (already filed in the
// drawing) in poly_list() and the entities that went into them from searched_list(), so it
// can delete those. Each chain being grown is a PolyLineNode: its points (flag 1 marks an
// arc's middle point) and the entities merged into it.
//
// Ownership: the search owns its chains; no list owns the entities or polylines it names.

#include <memory>
#include <unordered_set>
#include <vector>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

class GX_Drawing;
class GX_Object;
class GX_Polyline;

class ZYKERN_API PolyLineNode : public Zy_Pt_List {
 public:
  Zy_Void_List& poly_obj_list() { return objects_; }
  // Adds an entity whose end meets one of the chain's ends (the first always); false when it
  // does not fit or is in the chain already.
  bool deal_object(GX_Object* object);
  // A new polyline through the chain, built and filed in the drawing; null for a chain of
  // fewer than two entities.
  GX_Polyline* create_polyline(GX_Drawing* drawing);

 private:
  Zy_Void_List objects_;
  std::unordered_set<const void*> members_;
};

class ZYKERN_API SearchPolyline {
 public:
  SearchPolyline() = default;
  virtual ~SearchPolyline();
  SearchPolyline(const SearchPolyline&) = delete;
  SearchPolyline& operator=(const SearchPolyline&) = delete;

  Zy_Void_List& obj_list() { return objects_; }
  Zy_Void_List& poly_list() { return polylines_; }
  // Chains the lines and arcs of obj_list() and fills poly_list().
  void search_polyline(GX_Drawing* drawing);
  // The chaining loop over `candidates` (emptied as they are taken), starting with `chain`.
  bool search_polyline(PolyLineNode* chain, Zy_Void_List& candidates);
  // Appends the entities of every chain that merged more than one.
  void searched_list(Zy_Void_List& out) const;

 private:
  PolyLineNode* new_chain();

  Zy_Void_List objects_;
  std::vector<std::unique_ptr<PolyLineNode>> chains_;
  Zy_Void_List polylines_;
};
