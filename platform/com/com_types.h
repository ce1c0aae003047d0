#pragma once

// Result codes and class ids of the COM-lite layer: the automation objects (the viewer
// control) and the hosts that create them (the shell, the page bridge, tests) speak through
// these values, as COM servers and their clients do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

using HRESULT = int32_t;
using DISPID = int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
constexpr HRESULT E_POINTER = int32_t(0x80004003);
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = int32_t(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = int32_t(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = int32_t(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = int32_t(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = int32_t(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = int32_t(0x8002000E);
constexpr HRESULT CLASS_E_NOAGGREGATION = int32_t(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = int32_t(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154);
constexpr HRESULT SELFREG_E_TYPELIB = int32_t(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = int32_t(0x80040201);
constexpr HRESULT CONNECT_E_NOCONNECTION = int32_t(0x80040200);

constexpr DISPID DISPID_UNKNOWN = -1;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

namespace zy::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry holds it.
ZYPLATFORM_API std::string guid_to_string(const GUID& g);
// Reads that form (braces optional, any letter case); nullopt for anything else.
ZYPLATFORM_API std::optional<GUID> guid_from_string(std::string_view s);

// Interface ids every object of the layer answers to.
ZYPLATFORM_API extern const IID IID_IUnknown;
ZYPLATFORM_API extern const IID IID_IDispatch;
ZYPLATFORM_API extern const IID IID_IClassFactory;

}  // namespace zy::com
