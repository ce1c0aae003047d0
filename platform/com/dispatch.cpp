/*
 * Resolves member names to ids and runs the typed thunk stored for an id. The convenience calls go
 * through get_id and then invoke, which selects the thunk by member kind and flags and checks the
 * argument count before running it. The thunks convert arguments with read_arg, and failures found
 * there or in invoke are worded by fail.
 */
#include "platform/com/dispatch.h"

#include <stdexcept>

#include "platform/codec.h"

namespace zy::com {

Dispatch::~Dispatch() = default;

HRESULT Dispatch::call(std::string_view name, std::vector<Variant> args, Variant* result,
                       ExcepInfo* err) {
  DISPID id = 0;
  if (HRESULT hr = get_id(name, id); FAILED(hr)) {
    if (err) *err = ExcepInfo{std::string(name), "no member of that name", -1};
    return hr;
  }
  // Both flags are passed because the member's kind is not known here; invoke picks by the entry.
  // `args` is this function's own copy, so new values of by-reference arguments do not reach the
  // caller; use invoke for those.
  return invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result, err);
}

HRESULT Dispatch::put(std::string_view name, Variant value, ExcepInfo* err) {
  DISPID id = 0;
  if (HRESULT hr = get_id(name, id); FAILED(hr)) {
    if (err) *err = ExcepInfo{std::string(name), "no member of that name", -1};
    return hr;
  }
  std::vector<Variant> args{std::move(value)};
  return invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, err);
}

namespace detail {

// The index stays 0-based in `err` but is 1-based in the text: index 0 reads "argument 1: ...".
// The source is left as it was, and returning `hr` lets callers fail in one statement.
HRESULT fail(HRESULT hr, int index, std::string text, ExcepInfo* err) {
  if (err) {
    err->arg_index = index;
    err->description = index >= 0 ? "argument " + std::to_string(index + 1) + ": " + text : text;
  }
  return hr;
}

HRESULT read_arg(const Variant& in, VARTYPE vt, Variant& out, int index, ExcepInfo* err) {
  const HRESULT hr = change_type(in, vt, out);
  if (SUCCEEDED(hr)) return hr;
  std::string text = hr == DISP_E_OVERFLOW ? "value out of range for " : "cannot convert ";
  if (hr != DISP_E_OVERFLOW) text += std::string(vartype_name(in.vt())) + " to ";
  text += vartype_name(vt);
  return fail(hr, index, std::move(text), err);
}

// Names are compared without case because get_id looks them up that way; of two names differing
// only in case, the second could never be found.
void TableBase::add(Entry e) {
  for (const Entry& old : entries_)
    if (old.info.id == e.info.id || iequals_mbcs(old.info.name, e.info.name))
      throw std::logic_error("dispatch table: member " + e.info.name + " given twice");
  entries_.push_back(std::move(e));
}

HRESULT TableBase::get_id(std::string_view name, DISPID& id) const {
  for (const Entry& e : entries_)
    if (iequals_mbcs(e.info.name, name)) {
      id = e.info.id;
      return S_OK;
    }
  id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TableBase::invoke(void* obj, DISPID id, WORD flags, std::vector<Variant>& args,
                          Variant* result, ExcepInfo* err) const {
  const Entry* entry = nullptr;
  for (const Entry& e : entries_)
    if (e.info.id == id) entry = &e;
  if (!entry) return fail(DISP_E_MEMBERNOTFOUND, -1, "no member with id " + std::to_string(id), err);
  // Set before any later failure, since fail does not fill in the source.
  if (err) err->source = entry->info.name;

  const Thunk* thunk = nullptr;
  size_t count = 0;
  if (entry->info.kind == MemberInfo::method) {
    if (!(flags & DISPATCH_METHOD))
      return fail(DISP_E_MEMBERNOTFOUND, -1, entry->info.name + " is a method", err);
    thunk = &entry->call;
    count = entry->info.params.size();
  } else if (flags & DISPATCH_PROPERTYPUT) {
    if (!entry->put) return fail(DISP_E_MEMBERNOTFOUND, -1, entry->info.name + " is read-only", err);
    thunk = &entry->put;
    count = 1;
  } else if (flags & DISPATCH_PROPERTYGET) {
    thunk = &entry->call;
    count = 0;
  } else {
    return fail(DISP_E_MEMBERNOTFOUND, -1, entry->info.name + " is a property", err);
  }
  // This must come before the thunk, which indexes `args` by parameter position without checking
  // its size.
  if (args.size() != count)
    return fail(DISP_E_BADPARAMCOUNT, -1,
                entry->info.name + " takes " + std::to_string(count) + " argument" +
                    (count == 1 ? "" : "s") + ", not " + std::to_string(args.size()),
                err);
  // Exceptions from the member or from converting its arguments end here, so callers get a failed
  // HRESULT instead.
  try {
    return (*thunk)(obj, args, result, err);
  } catch (const std::exception& ex) {
    return fail(DISP_E_EXCEPTION, -1, ex.what(), err);
  } catch (...) {
    return fail(DISP_E_EXCEPTION, -1, "unknown failure", err);
  }
}

std::vector<MemberInfo> TableBase::members() const {
  std::vector<MemberInfo> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.info);
  return out;
}

}  // namespace detail
}  // namespace zy::com
