#pragma once

// What a kind's home file (db_<kind>.cpp) uses to describe its fields once for every format.
//
// DXF: a table of group rows in the order the writers give them. Each row names a group code,
// how its value is read into the entity and how it is written from it; the reader sends each
// group of a record to the first row of its code, and the 2000 and later writer and the R12
// writer walk the rows in order. Reading and writing a group therefore cannot disagree on its
// code, its units or whether it is a point.
//
// DWG: `dwgFields(DwgArchive&, Kind&)`, one walk in file order that reads or writes (the
// archive's comment says how); `odDwgFieldsOf<Kind>` adapts it for the kind's entry.
//
// Ownership: rows are constants; the entity and the streams are borrowed for the call.

#include <span>

#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/entities/db_entity_kinds.h"

// Which writers write a row.
enum class OdDxfForms { kAll, kNotR12, kR12Only };

struct OdDxfGroupRow {
  int code;
  // Reads the group at i into the entity (a point takes the groups after it too). Null: the
  // group is not read (the kind's reader takes it from the record as a whole).
  void (*read)(OdDxfEntityIn& in, size_t& i, OdDbEntity& e) = nullptr;
  // Writes the group. Null with a marker: the subclass marker (code 100).
  void (*write)(OdDxfSink& out, const OdDbEntity& e) = nullptr;
  OdDxfForms forms = OdDxfForms::kAll;
  const char* marker = nullptr;
};

using OdDxfGroupRows = std::span<const OdDxfGroupRow>;

// Reads the record's own groups through the rows.
void odDxfReadRows(OdDxfEntityIn& in, OdDbEntity& e, OdDxfGroupRows rows);
// The 2000 and later groups after the common entity data.
void odDxfWriteRows(OdDxfSink& out, const OdDbEntity& e, OdDxfGroupRows rows);
// The whole R12 record: its start with `type`, the rows R12 has, the extended data.
void odDxfR12Rows(OdDxfR12Out& o, const OdDbEntity& e, const char* type, OdDxfGroupRows rows);
// Makes the entity, applies the common data and reads the rows.
template <class T>
OdSmartPtr<T> odDxfReadKind(OdDxfEntityIn& in, OdDxfGroupRows rows) {
  auto e = in.make(odNew<T>());
  odDxfReadRows(in, *e, rows);
  return e;
}
// Whether the record has a group of `code`.
bool odDxfHasGroup(const OdDxfEntityIn& in, int code);

// The rows most kinds are made of. Get and Set are the class's accessors; the row casts the
// entity to the class that declares them, which the kind's class is or derives from.
namespace oddxf {

template <class C, class R>
C getterClass(R (C::*)() const);
template <class C>
C getterClass(void (C::*)(int, OdGePoint3d&) const);
template <class C, class A>
C setterClass(void (C::*)(A));
template <class C>
C setterClass(void (C::*)(int, const OdGePoint3d&));

template <auto Get>
const auto& from(const OdDbEntity& e) {
  return static_cast<const decltype(getterClass(Get))&>(e);
}
template <auto Set>
auto& into(OdDbEntity& e) {
  return static_cast<decltype(setterClass(Set))&>(e);
}

constexpr OdDxfGroupRow marker(const char* subclass) {
  return {100, nullptr, nullptr, OdDxfForms::kNotR12, subclass};
}

template <int Code, auto Get, auto Set>
constexpr OdDxfGroupRow point(OdDxfForms forms = OdDxfForms::kAll) {
  return {Code, [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in.point(i)); },
          [](OdDxfSink& out, const OdDbEntity& e) { out.pt(Code, (from<Get>(e).*Get)()); }, forms};
}

// Corner K of four (codes 10 to 13), through accessors by index.
template <int K, auto Get, auto Set>
constexpr OdDxfGroupRow corner() {
  return {10 + K,
          [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(K, in.point(i)); },
          [](OdDxfSink& out, const OdDbEntity& e) {
            OdGePoint3d p;
            (from<Get>(e).*Get)(K, p);
            out.pt(10 + K, p);
          }};
}

// A direction, written whole even when it is the z axis.
template <int Code, auto Get, auto Set>
constexpr OdDxfGroupRow vector(OdDxfForms forms = OdDxfForms::kAll) {
  return {Code, [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in.vec(i)); },
          [](OdDxfSink& out, const OdDbEntity& e) { odDxfVector(out, Code, (from<Get>(e).*Get)()); },
          forms};
}

template <int Code, auto Get, auto Set>
constexpr OdDxfGroupRow real(OdDxfForms forms = OdDxfForms::kAll) {
  return {Code,
          [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in[i].asDouble()); },
          [](OdDxfSink& out, const OdDbEntity& e) { out.d(Code, (from<Get>(e).*Get)()); }, forms};
}

// Radians kept, degrees in the file.
template <int Code, auto Get, auto Set>
constexpr OdDxfGroupRow angle(OdDxfForms forms = OdDxfForms::kAll) {
  return {Code,
          [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) {
            (into<Set>(e).*Set)(in[i].asDouble() * OdDxfEntityIn::kDeg);
          },
          [](OdDxfSink& out, const OdDbEntity& e) {
            out.d(Code, (from<Get>(e).*Get)() * OdDxfEntityOut::kDeg);
          },
          forms};
}

template <int Code, auto Get, auto Set>
constexpr OdDxfGroupRow integer(OdDxfForms forms = OdDxfForms::kAll) {
  return {Code,
          [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in[i].asInt32()); },
          [](OdDxfSink& out, const OdDbEntity& e) { out.i(Code, (from<Get>(e).*Get)()); }, forms};
}

// The thickness (39), left out when 0.
template <auto Get, auto Set>
constexpr OdDxfGroupRow thickness(OdDxfForms forms = OdDxfForms::kAll) {
  return {39, [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in[i].asDouble()); },
          [](OdDxfSink& out, const OdDbEntity& e) { odDxfThickness(out, (from<Get>(e).*Get)()); },
          forms};
}

// The normal (210), left out when it is the z axis; a zero vector reads as the z axis.
template <auto Get, auto Set>
constexpr OdDxfGroupRow normal(OdDxfForms forms = OdDxfForms::kAll) {
  return {210,
          [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { (into<Set>(e).*Set)(in.normal(i)); },
          [](OdDxfSink& out, const OdDbEntity& e) { odDxfNormal(out, (from<Get>(e).*Get)()); },
          forms};
}

// A row the writers give and the kind's reader takes from the record as a whole.
constexpr OdDxfGroupRow writeOnly(OdDxfGroupRow row) {
  row.read = nullptr;
  return row;
}

}  // namespace oddxf

// The normal a DWG file gives, with a zero vector taken as the z axis.
inline OdGeVector3d odDwgFileNormal(const OdGeVector3d& v) {
  return odLength(v) < 1e-12 ? OdGeVector3d::kZAxis() : odNormalized(v);
}

// A kind's DWG entry for a class whose fields need nothing but the archive.
template <class T>
void odDwgFieldsOf(DwgArchive& ar, OdDbEntity& e, int, DwgOwned&, DwgEntityRefs&) {
  dwgFields(ar, static_cast<T&>(e));
}

// The same for a class that owns entities (vertices, attributes).
template <class T>
void odDwgOwnedFieldsOf(DwgArchive& ar, OdDbEntity& e, int, DwgOwned& owned, DwgEntityRefs&) {
  dwgFields(ar, static_cast<T&>(e), owned);
}

// The references to the owned entities, when there are any: before 2004 the first and last,
// from 2004 each of the `count` the data gave, then the closing SEQEND.
void odDwgOwnedRefs(DwgArchive& ar, DwgOwned& owned, bool hasOwned, int count = 0);
// A heavy polyline's: from 2004 a count of them first.
void odDwgHeavyOwned(DwgArchive& ar, DwgOwned& owned);
