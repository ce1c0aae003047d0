#pragma once

// Automation dispatch of the COM-lite layer: members with fixed ids, found by name without
// regard to case, called with Variants that are converted to the member's parameter types.
//
// A C++ class describes its interface once in a DispatchTable<C> (ids, names, member
// functions); the table deduces each parameter's kind from the function's signature:
//   int16_t (short), int32_t (long), double, bool, std::string (a string, handed over as
//   code-page-936 text, the system's 8-bit text), Variant (as it comes), std::vector<uint8_t>
//   (byte array), std::vector<int32_t> / std::vector<double> (a list of numbers);
//   int16_t& / int32_t& / double& (by reference: the new value is written back into the
//   argument) and std::array<double, N>& (by reference: a list of at least N numbers in, the
//   N values written back as a list).
// Results are converted the same way (void gives an empty result).
//
// A call never crashes on what a caller passes: an unknown id or name, a wrong argument
// count or an argument that cannot be converted gives a failed HRESULT with a text naming
// the member and the argument in ExcepInfo; an exception thrown by a member becomes
// DISP_E_EXCEPTION with its message.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/com/variant.h"
#include "platform/zyplatform_export.h"

namespace zy::com {

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;

// What a failed call reports besides its HRESULT.
struct ExcepInfo {
  std::string source;       // the member's name
  std::string description;  // UTF-8
  int arg_index = -1;       // 0-based index of the argument at fault, -1 when none
};

struct ParamInfo {
  VARTYPE vt = VT_VARIANT;
  bool by_ref = false;
};

// One member as a caller sees it.
struct MemberInfo {
  enum Kind { method, property };
  DISPID id = 0;
  std::string name;
  Kind kind = method;
  std::vector<ParamInfo> params;  // a property's put value for properties
  VARTYPE result = VT_EMPTY;
  bool can_put = false;  // properties only
};

struct TypeInfo;

// The interface hosts call: the page bridge, tests and other C++ hosts.
class ZYPLATFORM_API Dispatch {
 public:
  virtual ~Dispatch();
  // The interface's type information from its server's type library (GetTypeInfo); null
  // when the server describes none.
  virtual std::shared_ptr<const TypeInfo> type_info() const { return nullptr; }
  // The member's id for `name` (ASCII letters compared without case).
  virtual HRESULT get_id(std::string_view name, DISPID& id) const = 0;
  // Calls member `id`: a method (DISPATCH_METHOD, also together with DISPATCH_PROPERTYGET as
  // scripts call), a property get (no arguments) or put (one argument). `args` are in the
  // member's parameter order; by-reference arguments are replaced by their new values.
  // `result` and `err` may be null.
  virtual HRESULT invoke(DISPID id, WORD flags, std::vector<Variant>& args, Variant* result,
                         ExcepInfo* err) = 0;
  virtual std::vector<MemberInfo> members() const = 0;

  // Convenience: get_id then invoke as a method or property get.
  HRESULT call(std::string_view name, std::vector<Variant> args, Variant* result = nullptr,
               ExcepInfo* err = nullptr);
  HRESULT put(std::string_view name, Variant value, ExcepInfo* err = nullptr);
};

namespace detail {

using Thunk = std::function<HRESULT(void* obj, std::vector<Variant>& args, Variant* result,
                                    ExcepInfo* err)>;

// The untyped part of a table: entries, lookups, argument counts, errors.
class ZYPLATFORM_API TableBase {
 public:
  struct Entry {
    MemberInfo info;
    Thunk call;  // method or property get
    Thunk put;   // property put
  };

  HRESULT get_id(std::string_view name, DISPID& id) const;
  HRESULT invoke(void* obj, DISPID id, WORD flags, std::vector<Variant>& args, Variant* result,
                 ExcepInfo* err) const;
  std::vector<MemberInfo> members() const;

 protected:
  // A second entry with an id or name already in the table is a programming error: it throws
  // std::logic_error when the table is built.
  void add(Entry e);

 private:
  std::vector<Entry> entries_;
};

// Converts argument `index` of member `member` into `out`; on failure fills `err`.
ZYPLATFORM_API HRESULT read_arg(const Variant& in, VARTYPE vt, Variant& out, int index,
                                ExcepInfo* err);
ZYPLATFORM_API HRESULT fail(HRESULT hr, int index, std::string text, ExcepInfo* err);

template <class T>
struct Kind;
template <>
struct Kind<int16_t> {
  static constexpr VARTYPE vt = VT_I2;
  static int16_t get(const Variant& v) { return v.i2(); }
  static Variant put(int16_t x) { return Variant(x); }
};
template <>
struct Kind<int32_t> {
  static constexpr VARTYPE vt = VT_I4;
  static int32_t get(const Variant& v) { return v.i4(); }
  static Variant put(int32_t x) { return Variant(x); }
};
template <>
struct Kind<double> {
  static constexpr VARTYPE vt = VT_R8;
  static double get(const Variant& v) { return v.r8(); }
  static Variant put(double x) { return Variant(x); }
};
template <>
struct Kind<bool> {
  static constexpr VARTYPE vt = VT_BOOL;
  static bool get(const Variant& v) { return v.boolean(); }
  static Variant put(bool x) { return Variant(x); }
};
template <>
struct Kind<std::string> {
  static constexpr VARTYPE vt = VT_BSTR;
  static std::string get(const Variant& v) { return v.cp936(); }
  static Variant put(const std::string& x) { return Variant::from_cp936(x); }
};
template <>
struct Kind<Variant> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static Variant get(const Variant& v) { return v; }
  static Variant put(Variant x) { return x; }
};
template <>
struct Kind<std::vector<uint8_t>> {
  static constexpr VARTYPE vt = VT_ARRAY | VT_UI1;
  static std::vector<uint8_t> get(const Variant& v) { return v.bytes(); }
  static Variant put(std::vector<uint8_t> x) { return Variant(std::move(x)); }
};

// A list of numbers of kind E.
template <class E>
struct NumberList {
  static constexpr VARTYPE vt = VT_ARRAY | VT_VARIANT;
  static HRESULT read(const Variant& in, std::vector<E>& out, size_t min_count, int index,
                      ExcepInfo* err) {
    Variant list;
    if (HRESULT hr = read_arg(in, VT_ARRAY | VT_VARIANT, list, index, err); FAILED(hr))
      return hr;
    if (list.items().size() < min_count)
      return fail(DISP_E_TYPEMISMATCH, index,
                  "needs a list of at least " + std::to_string(min_count) + " numbers", err);
    out.clear();
    for (const Variant& item : list.items()) {
      Variant v;
      if (HRESULT hr = read_arg(item, Kind<E>::vt, v, index, err); FAILED(hr)) return hr;
      out.push_back(Kind<E>::get(v));
    }
    return S_OK;
  }
  static Variant put(const E* values, size_t n) {
    std::vector<Variant> items;
    for (size_t i = 0; i < n; ++i) items.push_back(Kind<E>::put(values[i]));
    return Variant(std::move(items));
  }
};

// How a parameter of declared type T is read, handed to the member and written back.
template <class T>
struct Param {
  using Base = std::remove_cvref_t<T>;
  using Value = Base;
  static constexpr bool by_ref =
      std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
  static constexpr VARTYPE vt = Kind<Base>::vt;
  static HRESULT read(const Variant& in, Value& out, int index, ExcepInfo* err) {
    Variant v;
    if (HRESULT hr = read_arg(in, vt, v, index, err); FAILED(hr)) return hr;
    out = Kind<Base>::get(v);
    return S_OK;
  }
  static void write_back(Variant& arg, const Value& v) {
    if constexpr (by_ref) arg = Kind<Base>::put(v);
  }
};
template <class E>
struct ListParam {
  using Value = std::vector<E>;
  static constexpr bool by_ref = false;
  static constexpr VARTYPE vt = NumberList<E>::vt;
  static HRESULT read(const Variant& in, Value& out, int index, ExcepInfo* err) {
    return NumberList<E>::read(in, out, 0, index, err);
  }
  static void write_back(Variant&, const Value&) {}
};
template <>
struct Param<std::vector<int32_t>> : ListParam<int32_t> {};
template <>
struct Param<const std::vector<int32_t>&> : ListParam<int32_t> {};
template <>
struct Param<std::vector<double>> : ListParam<double> {};
template <>
struct Param<const std::vector<double>&> : ListParam<double> {};
template <size_t N>
struct Param<std::array<double, N>&> {
  using Value = std::array<double, N>;
  static constexpr bool by_ref = true;
  static constexpr VARTYPE vt = VT_ARRAY | VT_VARIANT;
  static HRESULT read(const Variant& in, Value& out, int index, ExcepInfo* err) {
    std::vector<double> v;
    if (HRESULT hr = NumberList<double>::read(in, v, N, index, err); FAILED(hr)) return hr;
    for (size_t i = 0; i < N; ++i) out[i] = v[i];
    return S_OK;
  }
  static void write_back(Variant& arg, const Value& v) {
    arg = NumberList<double>::put(v.data(), N);
  }
};

template <class T>
ParamInfo param_info() {
  return ParamInfo{Param<T>::vt, Param<T>::by_ref};
}

template <class R>
VARTYPE result_vt() {
  if constexpr (std::is_void_v<R>) return VT_EMPTY;
  else return Kind<std::remove_cvref_t<R>>::vt;
}

template <class R, class F>
HRESULT deliver(F&& f, Variant* result) {
  if constexpr (std::is_void_v<R>) {
    f();
    if (result) *result = Variant();
  } else {
    auto r = f();
    if (result) *result = Kind<std::remove_cvref_t<R>>::put(std::move(r));
  }
  return S_OK;
}

template <class C, class R, class... A, size_t... I>
HRESULT call_member(C* obj, R (C::*fn)(A...), std::vector<Variant>& args, Variant* result,
                    ExcepInfo* err, std::index_sequence<I...>) {
  (void)args;  // members without parameters use neither
  (void)err;
  std::tuple<typename Param<A>::Value...> values{};
  HRESULT hr = S_OK;
  (void)((SUCCEEDED(hr = Param<A>::read(args[I], std::get<I>(values), int(I), err))) && ...);
  if (FAILED(hr)) return hr;
  hr = deliver<R>([&] { return (obj->*fn)(std::get<I>(values)...); }, result);
  (Param<A>::write_back(args[I], std::get<I>(values)), ...);
  return hr;
}

}  // namespace detail

// The dispatch table of class C. Built once (usually a function-local static), then shared
// by every object of the class.
template <class C>
class DispatchTable : public detail::TableBase {
 public:
  template <class R, class... A>
  DispatchTable& method(DISPID id, const char* name, R (C::*fn)(A...)) {
    Entry e;
    e.info = MemberInfo{id, name, MemberInfo::method, {detail::param_info<A>()...},
                        detail::result_vt<R>(), false};
    e.call = [fn](void* obj, std::vector<Variant>& args, Variant* result, ExcepInfo* err) {
      return detail::call_member(static_cast<C*>(obj), fn, args, result, err,
                                 std::index_sequence_for<A...>{});
    };
    add(std::move(e));
    return *this;
  }

  // A property with a getter and an optional setter (null: read-only).
  template <class R, class V>
  DispatchTable& property(DISPID id, const char* name, R (C::*get)(), void (C::*set)(V)) {
    Entry e;
    e.info = MemberInfo{id, name, MemberInfo::property, {detail::param_info<V>()},
                        detail::result_vt<R>(), set != nullptr};
    e.call = [get](void* obj, std::vector<Variant>& args, Variant* result, ExcepInfo* err) {
      return detail::call_member(static_cast<C*>(obj), get, args, result, err,
                                 std::index_sequence<>{});
    };
    if (set)
      e.put = [set](void* obj, std::vector<Variant>& args, Variant* result, ExcepInfo* err) {
        return detail::call_member(static_cast<C*>(obj), set, args, result, err,
                                   std::index_sequence<0>{});
      };
    add(std::move(e));
    return *this;
  }
};

// Dispatch over one object and its class's table (both borrowed).
template <class C>
class TableDispatch : public Dispatch {
 public:
  TableDispatch(C& obj, const DispatchTable<C>& table) : obj_(obj), table_(table) {}
  HRESULT get_id(std::string_view name, DISPID& id) const override {
    return table_.get_id(name, id);
  }
  HRESULT invoke(DISPID id, WORD flags, std::vector<Variant>& args, Variant* result,
                 ExcepInfo* err) override {
    return table_.invoke(&obj_, id, flags, args, result, err);
  }
  std::vector<MemberInfo> members() const override { return table_.members(); }
  std::shared_ptr<const TypeInfo> type_info() const override { return type_info_; }
  void set_type_info(std::shared_ptr<const TypeInfo> t) { type_info_ = std::move(t); }

 private:
  C& obj_;
  const DispatchTable<C>& table_;
  std::shared_ptr<const TypeInfo> type_info_;
};

}  // namespace zy::com
