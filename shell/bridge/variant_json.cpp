/*
 * Converts values between page-script JSON and automation variants, in both directions and
 * recursing through lists. JSON objects have no counterpart and become an empty variant, while a
 * variant type outside the handled set becomes an undefined JSON value.
 */
#include "shell/bridge/variant_json.h"

#include <QJsonArray>
#include <QString>

#include <cmath>
#include <limits>

namespace morvik {

using zy::com::Variant;

Variant variant_from_json(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null: return Variant::null();
    case QJsonValue::Bool: return Variant(v.toBool());
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // JSON has one number type, so the value decides: 3.0 becomes the long 3, while 2.5 and
      // 3000000000 stay reals. The range test comes before the cast, which is undefined for
      // doubles outside int32_t.
      if (std::trunc(d) == d && d >= std::numeric_limits<int32_t>::min() &&
          d <= std::numeric_limits<int32_t>::max())
        return Variant(int32_t(d));
      return Variant(d);
    }
    case QJsonValue::String: return Variant(v.toString().toStdU16String());
    case QJsonValue::Array: {
      std::vector<Variant> items;
      for (const QJsonValue& item : v.toArray()) items.push_back(variant_from_json(item));
      return Variant(std::move(items));
    }
    case QJsonValue::Object:
    case QJsonValue::Undefined: break;
  }
  return Variant();
}

QJsonValue json_from_variant(const Variant& v) {
  using namespace zy::com;
  const VARTYPE vt = v.vt();
  switch (vt) {
    case VT_I2: return int(v.i2());
    case VT_I4: return int(v.i4());
    case VT_R8: return v.r8();
    case VT_BOOL: return v.boolean();
    case VT_BSTR: return QString::fromStdU16String(v.bstr());
    case VT_NULL: return QJsonValue(QJsonValue::Null);
    default: break;
  }
  QJsonArray list;
  // Must precede the general array test, which byte arrays would also match.
  if (vt == (VT_ARRAY | VT_UI1)) {
    for (uint8_t b : v.bytes()) list.append(int(b));
    return list;
  }
  if (vt & VT_ARRAY) {
    for (const Variant& item : v.items()) list.append(json_from_variant(item));
    return list;
  }
  return QJsonValue(QJsonValue::Undefined);
}

}  // namespace morvik
