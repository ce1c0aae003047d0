#pragma once

// The state of one conversion of a kernel drawing into a kit database: the block
// renumbering, what has been exported already (tables, blocks), the ids the entity walk
// looks names up in, the image counter and the objects that had to be left out.
//
// Ownership: the context belongs to the export call that made it; it borrows the database,
// the operation and the kernel objects it maps, all of which outlive the conversion.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/kit/db_database.h"

class GX_Block;
class GX_Layer;
class GX_Group;
class GX_Object;
class GX_Operation;

namespace zydwg {

struct Export_Context {
  Export_Context(OdDbDatabase* database, GX_Operation* operation, std::string& phaseText)
      : db(database), op(operation), phase(phaseText) {}
  Export_Context(const Export_Context&) = delete;
  Export_Context& operator=(const Export_Context&) = delete;

  OdDbDatabase* db;
  GX_Operation* op;  // may be null: no view, default settings
  std::string& phase;

  // Anonymous blocks renumbered by the kit: old number to new, the first mapping of a
  // number winning; unbounded.
  int renumbered = 0;
  std::unordered_map<int, int> newNumber;
  // Kernel blocks already written (or being written: a block reached again through its own
  // references is not entered twice) and their records.
  std::unordered_map<const GX_Block*, OdDbObjectId> blocks;
  std::unordered_set<const GX_Block*> visiting;

  // Records by kernel object or name, so that entities find them without a table search.
  std::unordered_map<const GX_Layer*, OdDbObjectId> layers;
  std::unordered_map<std::string, OdDbObjectId> linetypes;   // by CP936 name
  std::unordered_map<std::string, OdDbObjectId> textStyles;  // by CP936 name
  std::unordered_map<std::string, OdDbObjectId> dimStyles;   // by CP936 name

  // Object lists walked whole: a group member that sits in one of them is written there, not
  // a second time through its group.
  std::unordered_set<const void*> walkedLists;
  // Groups being walked, so that a group that holds itself ends.
  int groupDepth = 0;
  // Groups written, and the entities each member became, so that the file's groups can be
  // made once every member has its entities.
  std::vector<const GX_Group*> groups;
  std::unordered_set<const GX_Object*> groupMembers;
  std::unordered_map<const GX_Object*, std::vector<OdDbObjectId>> memberIds;
  // The file group each kernel group went into (groups of one name share one).
  std::unordered_map<const GX_Group*, OdDbObjectId> groupRecords;
  // Image definitions are named by this counter.
  int imageCount = 0;
  // Anonymous blocks made for dimensions.
  int dimBlockCount = 0;

  // When set, model space's objects of the plain kinds (curves, points, texts, faces: those
  // that make no block or object of their own) are written only when in it: an export that
  // only wants the records of a few objects skips the rest.
  const std::unordered_set<const GX_Object*>* onlyModel = nullptr;
  const void* modelList = nullptr;  // the list it applies to, set by the drawing's export

  // What was left out, one line each ("kind id: reason"), for the report after the save.
  std::vector<std::string> skipped;
  // Objects no exporter wrote, counted by the file kind they would have been (DXF name).
  std::map<std::string, int> notWritten;
};

}  // namespace zydwg
