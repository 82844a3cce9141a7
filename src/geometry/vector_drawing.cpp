// The draw operations of polylines, zones, zone sets and point lists, in
// immediate mode through the drawing facade.

#include "core/drawing.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

void emit_vertex(gl::Painter& painter, const VERTEX& v) {
  if (v.dimension == 2) {
    painter.vertex2d(v.x, v.y);
  } else {
    painter.vertex3d(v.x, v.y, v.z);
  }
}

// A zone's used plain polylines, each through its own class's operation.
void draw_used_vectors(const ZONE& zone, const DrawingOptions& options) {
  for (const auto& vector : zone.vectors) {
    if (vector != nullptr && vector->used) vector->draw_ogl_item(options);
  }
}

}  // namespace

void VECTOR::draw_ogl_item(const DrawingOptions& options) {
  need_chain_();
  // The line strip ends on the node designated as last, which an empty
  // vector does not have.
  if (first_ == nullptr) return;
  gl::Painter* painter = gl::active_painter();
  if (painter == nullptr) return;
  if (!options.walls) {
    painter->line_width(options.line_width);
    painter->begin(gl::Primitive::line_strip);
    painter->colour3f(0.01f, 0.01f, 0.01f);
    const SEGMENT_PTR* node = first_;
    for (std::int32_t i = 0; i < nb_segments_; ++i, node = node->next) {
      emit_vertex(*painter, *node->vertex);
    }
    emit_vertex(*painter, *last_->vertex);
    painter->end();
    return;
  }
  const double h = options.wall_height;
  painter->begin(gl::Primitive::quads);
  if (options.wall_colour_switch != 0) {
    painter->colour3f(1.0f, 1.0f, 1.0f);
  } else {
    painter->colour3f(0.5f, 0.5f, 0.5f);
  }
  // Walls stand on z = 0 whatever the vertices' own z.
  const SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_segments_; ++i, node = node->next) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    painter->normal3d(b.y - a.y, -(b.x - a.x), 0.0);
    painter->vertex3d(a.x, a.y, 0.0);
    painter->vertex3d(b.x, b.y, 0.0);
    painter->vertex3d(b.x, b.y, h);
    painter->vertex3d(a.x, a.y, h);
  }
  painter->end();
}

void ZONE::draw_ogl_item(const DrawingOptions& options) {
  draw_used_vectors(*this, options);
}

void ZONES::draw_ogl_item(const DrawingOptions& options) {
  for (const auto& zone : zones) {
    if (zone != nullptr) draw_used_vectors(*zone, options);
  }
}

void DYNAMIC_LIST_OF_VERTEX::draw_ogl_item(const DrawingOptions& /*options*/) {
  gl::Painter* painter = gl::active_painter();
  if (painter == nullptr) return;
  painter->point_size(5.0f);
  painter->begin(gl::Primitive::points);
  for (const auto& vertex : *this) {
    if (vertex != nullptr) painter->vertex3d(vertex->x, vertex->y, vertex->z);
  }
  painter->end();
}

}  // namespace vorozo
