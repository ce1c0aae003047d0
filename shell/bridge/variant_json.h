#pragma once

// Automation values as page script sees them (JSON over the bridge): numbers, strings, truth
// values, null and lists. Whole numbers within 32 bits arrive as longs, other numbers as
// reals; byte arrays leave as lists of numbers; an empty value leaves as JSON null marked
// undefined by the page script.

#include <QJsonValue>

#include "platform/com/variant.h"

namespace morvik {

zy::com::Variant variant_from_json(const QJsonValue& v);
QJsonValue json_from_variant(const zy::com::Variant& v);

}  // namespace morvik
