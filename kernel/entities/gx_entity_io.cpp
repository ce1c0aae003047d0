/*
 * Reads numbers for entities and hands finished entities to the stream's drawing. Each reader
 * fills a local first and assigns it only when finite, so a failed read leaves the caller's value
 * unchanged.
 */
#include "kernel/entities/gx_entity_io.h"

#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"

namespace gx_entity_io {

GX_Result read_finite(GX_File_IO& io, double& v) {
  double d = 0.0;
  GX_TRY(io.read_double(d));
  if (!std::isfinite(d)) return gx_result::corrupt_data;
  v = d;
  return gx_result::ok;
}

GX_Result read_position(GX_File_IO& io, Zy_Pt& p) {
  Zy_Pt q;
  GX_TRY(io.read_position(q));
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
    return gx_result::corrupt_data;
  p = q;
  return gx_result::ok;
}

GX_Result process(GX_Drawable& entity, GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  // Without a drawing the entity is added nowhere.
  if (!d) return gx_result::internal_error;
  d->add_object(&entity);
  return gx_result::ok;
}

}  // namespace gx_entity_io
