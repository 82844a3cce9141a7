/*
 * Gives triangles their corner counting, interpolation and drawing, keeps them in growing lists,
 * and moves surfaces to and from text and binary files. Both readers build fresh vertex and
 * triangle lists, check the numbers as they go and call replace_content_ last, so an error on the
 * way leaves the old lists in place. Both writers turn corners into list positions with
 * corner_positions before they construct the output file object. The vertex records hold bare
 * pointers to the surface's triangles, so they must be dropped before those triangles are, and
 * built again after the content changes.
 */
#include "surfaces/triangulated_surface.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/drawing.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "parameters/param.hpp"

namespace vorozo {

// ---- Triangle ------------------------------------------------------------------

TRIANGLE::TRIANGLE(std::shared_ptr<VERTEX> a, std::shared_ptr<VERTEX> b, std::shared_ptr<VERTEX> c,
                   bool count_use)
    : vertex1(std::move(a)), vertex2(std::move(b)), vertex3(std::move(c)), counts_use_(count_use) {
  // The flag is remembered so that the destructor lowers exactly the counts raised here. A
  // counting triangle must therefore keep its corner pointers: after a reassignment the wrong
  // vertex would be lowered.
  if (!counts_use_) return;
  // Goes through the members, because the parameters were moved from and are empty by now. A
  // vertex given for two corners is counted twice, and lowered twice later.
  for (VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    if (v != nullptr) ++v->use_count;
  }
}

// The body runs before the shared pointers are released, so the vertices still exist while their
// counts are lowered.
TRIANGLE::~TRIANGLE() {
  if (!counts_use_) return;
  for (VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    if (v != nullptr) --v->use_count;
  }
}

void TRIANGLE::interpolate_inside_triangle(VERTEX& point) const {
  const TriangleCorners c(*this);
  // Collinear corners give h == 0, and the weights divide by h.
  if (c.h == 0.0) return;
  const auto l = c.weights(point.x, point.y);
  // For corners (0,0), (4,0), (0,4) with z 0, 4, 8, the point (1,1) has h = -16 and weights 0.5,
  // 0.25, 0.25, so z = 0 + 1 + 2 = 3.
  if (TriangleCorners::inside(l)) point.z = c.blend(l);
}

void TRIANGLE::interpolate_triangle(VERTEX& point) const {
  const TriangleCorners c(*this);
  if (c.h == 0.0) return;
  // Outside the triangle this extrapolates the plane: with corners (0,0), (4,0), (0,4) and z 0, 4,
  // 8, the point (4,4) gets weights -1, 1, 1 and z = 12.
  point.z = c.blend(c.weights(point.x, point.y));
}

VERTEX TRIANGLE::get_centroid_triangle() const {
  const VERTEX& a = *vertex1;
  const VERTEX& b = *vertex2;
  const VERTEX& c = *vertex3;
  const double x = (a.x + b.x + c.x) / 3.0;
  const double y = (a.y + b.y + c.y) / 3.0;
  // Only the first corner's dimension is consulted, so the three corners are expected to agree on
  // it.
  if (a.dimension == 3) return VERTEX(x, y, (a.z + b.z + c.z) / 3.0);
  return VERTEX(x, y);
}

// Only the centroid is tested, so a triangle that straddles the border is in or out as a whole.
// The flag is overwritten either way: a second polygon replaces the first selection rather than
// adding to it.
void TRIANGLE::select_inside_triangle(VECTOR& polygon) {
  active = get_centroid_triangle().isinside_vector_vertex(polygon);
}

namespace {

void paint_triangle(gl::Painter& painter, const TRIANGLE& t) {
  if (!t.active) return;
  const VERTEX u = *t.vertex2 - *t.vertex1;
  const VERTEX w = *t.vertex3 - *t.vertex2;
  // The cross product of two successive edges gives a normal that follows the corner order:
  // reversing the corners flips it. It is passed on with the length it has, not scaled to 1.
  const VERTEX n = u.cross_product_vertex(w);
  painter.begin(gl::Primitive::triangles);
  painter.normal3d(n.x, n.y, n.z);
  for (const VERTEX* v : {t.vertex1.get(), t.vertex2.get(), t.vertex3.get()}) {
    painter.vertex3d(v->x, v->y, v->z);
  }
  painter.end();
}

}  // namespace

void TRIANGLE::draw_triangle() {
  gl::Painter* painter = gl::active_painter();
  // Without an active painter there is nothing to draw on, and the call does nothing.
  if (painter == nullptr) return;
  paint_triangle(*painter, *this);
}

void TRIANGLE::draw_ogl_item(const DrawingOptions&) {
  draw_triangle();
}

// ---- Triangle list ---------------------------------------------------------------

TRIANGLE& DYNAMIC_LIST_OF_TRIANGLES::operator()(std::int32_t i) const {
  // The range test comes first so that the place is looked up only for a valid i. A place that was
  // reserved but not yet filled is refused like one out of range.
  if (i < 1 || i > count_ || places_[static_cast<std::size_t>(i - 1)].triangle == nullptr) {
    throw ArgumentError("triangle list: no triangle at place " + std::to_string(i) + " of " +
                        std::to_string(count_));
  }
  return *places_[static_cast<std::size_t>(i - 1)].triangle;
}

void DYNAMIC_LIST_OF_TRIANGLES::reserve_dynamic_list_of_triangles(std::int32_t n) {
  // Written as a subtraction because count_ + n could itself overflow.
  if (n < 0 || n > INT32_MAX - count_) {
    throw ArgumentError("triangle list: cannot grow by " + std::to_string(n));
  }
  count_ += n;
  if (count_ <= capacity_) return;
  // With capacity 1024, step 1024 and a full list, n = 1 gives 2048 and n = 3000 gives 4024.
  // Adding at least n to a capacity that already covered the old count covers the new one too; the
  // sum is 64-bit so that it can be capped at INT32_MAX.
  const std::int64_t grown = static_cast<std::int64_t>(capacity_) + std::max(n, step_);
  capacity_ = static_cast<std::int32_t>(std::min<std::int64_t>(grown, INT32_MAX));
  // Resizing fills the added places with null triangle pointers, which operator() relies on to
  // recognise empty ones.
  places_.resize(static_cast<std::size_t>(capacity_));
}

void DYNAMIC_LIST_OF_TRIANGLES::append_dynamic_list_of_triangles(TRIANGLE* triangle) {
  reserve_dynamic_list_of_triangles(1);
  places_[static_cast<std::size_t>(count_ - 1)].triangle = triangle;
}

TRIANGLE& DYNAMIC_LIST_OF_TRIANGLES::keep_(std::unique_ptr<TRIANGLE> triangle) {
  const auto wanted = static_cast<std::size_t>(std::max(capacity_, count_ + 1));
  // Doubling matters when the growth step is small: with step 0 the places grow one at a time, and
  // made_ would otherwise be reallocated on each add.
  if (wanted > made_.capacity()) made_.reserve(std::max(wanted, 2 * made_.capacity()));
  // Taken before the move empties the pointer. The reference stays valid when made_ grows, since
  // only the owning pointers move, not the triangles.
  TRIANGLE& t = *triangle;
  made_.push_back(std::move(triangle));
  append_dynamic_list_of_triangles(&t);
  return t;
}

TRIANGLE& DYNAMIC_LIST_OF_TRIANGLES::add_triangle_dynamic_list_of_triangles(
    std::shared_ptr<VERTEX> a, std::shared_ptr<VERTEX> b, std::shared_ptr<VERTEX> c) {
  // Ownership goes to made_, while places_ gets a plain pointer to the same triangle.
  return keep_(std::make_unique<TRIANGLE>(std::move(a), std::move(b), std::move(c), true));
}

TRIANGLE& DYNAMIC_LIST_OF_TRIANGLES::add_triangle_copy_dynamic_list_of_triangles(const VERTEX& a,
                                                                                 const VERTEX& b,
                                                                                 const VERTEX& c) {
  const auto copy = [](const VERTEX& v) {
    auto out = std::make_shared<VERTEX>();
    out->copy_vertex(v);
    return out;
  };
  // The copies belong to this triangle alone, so no use count is raised, neither on them nor on
  // the vertices passed in.
  return keep_(std::make_unique<TRIANGLE>(copy(a), copy(b), copy(c), false));
}

void DYNAMIC_LIST_OF_TRIANGLES::init_dynamic_list_of_triangles(std::optional<std::int32_t> step) {
  set_growth_step(step.value_or(triangle_list_step));
  count_ = 0;
  capacity_ = 0;
  places_.clear();
  places_.shrink_to_fit();
  // Destroys the triangles made here, which lowers the use counts they raised. Lists that merely
  // refer to these triangles must be dropped first, or they are left with dangling pointers.
  made_.clear();
}

// ---- Surface: drawing, interpolation, records ------------------------------------

SURFACE::~SURFACE() {
  // The records refer to the triangles: they go first.
  vertex_records.reset();
}

void SURFACE::draw_surface() {
  gl::Painter* painter = gl::active_painter();
  if (painter == nullptr) return;
  // Set once for the whole surface, since paint_triangle sets no colour.
  painter->colour3f(0.5f, 0.5f, 0.5f);
  for (const LIST_OF_TRIANGLES& place : triangles) paint_triangle(*painter, *place.triangle);
}

void SURFACE::draw_ogl_item(const DrawingOptions&) {
  draw_surface();
}

void SURFACE::interpolate_on_array_surface(QUOR_REAL_2D& array) const {
  // An array whose storage is smaller than its grid is left as it is, because the loop writes by
  // cell offset without a further bounds check.
  if (array.values.size() < array.cell_count()) return;
  float* values = array.values.data();
  for_each_window_cell(triangles, array.nbx, array.nby, array.origx, array.origy, array.dx,
                       array.dy,
                       [values](const TriangleCorners& c, std::size_t cell, double x, double y) {
                         if (c.h == 0.0) return;
                         // The window is only a bounding box, so cells in its corners may lie off
                         // the triangle; they fail the inside test and keep their value. A centre
                         // on an edge shared by two triangles is written twice and ends with the
                         // later one's elevation.
                         const auto l = c.weights(x, y);
                         if (TriangleCorners::inside(l))
                           values[cell] = static_cast<float>(c.blend(l));
                       });
}

void SURFACE::select_inside_surface(VECTOR& polygon) {
  for (const LIST_OF_TRIANGLES& place : triangles) place.triangle->select_inside_triangle(polygon);
}

void SURFACE::allocate_vertex_records_surface() {
  const std::int32_t n = vertices.count();
  const std::int32_t m = triangles.count();
  // A complete checking pass before anything is changed: the later loops index the records by
  // v->id - 1 and would run out of bounds on a bad id.
  for (std::int32_t t = 1; t <= m; ++t) {
    const TRIANGLE& triangle = triangles(t);
    for (const VERTEX* v :
         {triangle.vertex1.get(), triangle.vertex2.get(), triangle.vertex3.get()}) {
      if (v == nullptr || v->id < 1 || v->id > n) {
        throw Error("vertex records: a corner of triangle " + std::to_string(t) + " has id " +
                    (v == nullptr ? std::string("(none)") : std::to_string(v->id)) +
                    ", outside 1.." + std::to_string(n));
      }
    }
  }
  std::vector<DYNAMIC_LIST_OF_TRIANGLES> records(static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto& v = vertices(k);
    // The use count serves as a size hint: with 6, the first append makes room for 6 triangles at
    // once. A count that is too low only costs more growth steps, as an append adds at least one
    // place.
    records[static_cast<std::size_t>(k - 1)].set_growth_step(v ? v->use_count : 0);
  }
  for (std::int32_t t = 1; t <= m; ++t) {
    TRIANGLE& triangle = triangles(t);
    triangle.index = t;
    for (const VERTEX* v :
         {triangle.vertex1.get(), triangle.vertex2.get(), triangle.vertex3.get()}) {
      // Appending only refers to the triangle, which stays owned by the surface's list. A triangle
      // lands in the records of its three corner ids.
      records[static_cast<std::size_t>(v->id - 1)].append_dynamic_list_of_triangles(&triangle);
    }
  }
  vertex_records = std::move(records);
}

void SURFACE::replace_content_(DYNAMIC_LIST_OF_VERTEX& new_vertices,
                               DYNAMIC_LIST_OF_TRIANGLES& new_triangles) {
  // The records point to the outgoing triangles, so they go before those are released below.
  vertex_records.reset();
  // After the swaps the caller's lists hold the old content, and the two resets release it. The
  // arguments come back empty.
  std::swap(triangles, new_triangles);
  std::swap(vertices, new_vertices);
  new_triangles.init_dynamic_list_of_triangles();
  new_vertices.reset_list_of_vertex();
}

// ---- Surface: files -----------------------------------------------------------------

void SURFACE::read_surface() {
  ftn::ListReader file = ftn::ListReader::from_file(std::string(trim_trailing_blanks(file_name)));
  const std::string& path = file.source();
  // Reads a vertex or triangle count and bounds it by the text that remains. An entry needs at
  // least one character and a line end, with 1 added for a last line that has none: 9 characters
  // left allow at most 9 / 2 + 1 = 5 entries.
  const auto count = [&](const char* what) {
    std::int32_t n = 0;
    if (!file.read(n)) {
      throw FileContentError(path, file.line_number() + 1, std::string("no ") + what);
    }
    if (n < 0) {
      throw FileContentError(path, file.line_number(),
                             std::string("negative ") + what + " " + std::to_string(n));
    }
    // Each entry takes a line: a count beyond what is left is refused
    // before it takes memory.
    if (static_cast<std::size_t>(n) > file.characters_left() / 2 + 1) {
      throw FileContentError(
          path, file.line_number(),
          std::string(what) + " " + std::to_string(n) + " is more than the rest of the file holds");
    }
    return n;
  };
  const auto statement = [&](auto&... items) {
    if (!file.read(items...)) {
      // The failed read got no line, so the error names the one after the last line read.
      throw FileContentError(path, file.line_number() + 1, "the file ends too early");
    }
  };

  DYNAMIC_LIST_OF_VERTEX new_vertices;
  new_vertices.reset_list_of_vertex();
  const std::int32_t n = count("number of vertices");
  new_vertices.set_step(n);
  for (std::int32_t k = 0; k < n; ++k) {
    double x = 0.0, y = 0.0, z = 0.0;
    statement(x, y, z);
    const std::string vertex = "vertex " + std::to_string(k + 1);
    require_finite(path, file.line_number(), "x of " + vertex, x);
    require_finite(path, file.line_number(), "y of " + vertex, y);
    require_finite(path, file.line_number(), "z of " + vertex, z);
    new_vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(x, y, z));
  }
  DYNAMIC_LIST_OF_TRIANGLES new_triangles;
  const std::int32_t m = count("number of triangles");
  // With m as the growth step the first add makes room for all m triangles; max keeps the step at
  // 1 or more for an empty surface.
  new_triangles.init_dynamic_list_of_triangles(std::max(m, 1));
  for (std::int32_t t = 1; t <= m; ++t) {
    std::array<std::int32_t, 3> corner{};
    statement(corner[0], corner[1], corner[2]);
    for (std::int32_t c : corner) {
      // Corner numbers are 1-based positions in the vertex list just read.
      if (c < 1 || c > n) {
        throw FileContentError(path, file.line_number(),
                               "triangle " + std::to_string(t) + " refers to vertex " +
                                   std::to_string(c) + ", outside 1.." + std::to_string(n));
      }
    }
    // The corners are shared with new_vertices, not copied, so triangles that name the same number
    // meet in one vertex object.
    new_triangles.add_triangle_dynamic_list_of_triangles(
        new_vertices(corner[0]), new_vertices(corner[1]), new_vertices(corner[2]));
  }
  // The surface's lists are first touched here, after the last check has passed.
  replace_content_(new_vertices, new_triangles);
}

namespace {

// Numbers the vertices by position when vertex 1 has none (the writers
// leave the surface so numbered).
void number_for_writing(DYNAMIC_LIST_OF_VERTEX& vertices) {
  // Vertex 1 stands for the whole list: if its id is not 0, the existing ids are kept, even where
  // they differ from the positions.
  if (vertices.count() >= 1 && vertices(1) && vertices(1)->id == 0) {
    vertices.number_list_of_vertex();
  }
}

// The corners of every triangle as the positions of their vertices in the
// list, the numbering the vertex lines and records are written in; the
// vertices' own ids (those of a file read, say) may be another. A corner
// that is not in the list is ArgumentError, before anything is written.
std::vector<std::array<std::int32_t, 3>> corner_positions(
    const DYNAMIC_LIST_OF_VERTEX& vertices, const DYNAMIC_LIST_OF_TRIANGLES& triangles,
    const std::string& file) {
  // Keyed by address, so two vertices with equal coordinates remain distinct.
  std::unordered_map<const VERTEX*, std::int32_t> position;
  position.reserve(static_cast<std::size_t>(vertices.count()));
  std::int32_t k = 0;
  // emplace keeps the first entry for a key: a vertex listed at places 2 and 5 is written as 2.
  for (const auto& v : vertices) position.emplace(v.get(), ++k);
  std::vector<std::array<std::int32_t, 3>> corners;
  corners.reserve(static_cast<std::size_t>(triangles.count()));
  for (const LIST_OF_TRIANGLES& place : triangles) {
    const TRIANGLE& t = *place.triangle;
    // Added before the lookup so that corners.size() is already the 1-based number of this
    // triangle in the error message.
    std::array<std::int32_t, 3>& c = corners.emplace_back();
    const VERTEX* ends[] = {t.vertex1.get(), t.vertex2.get(), t.vertex3.get()};
    for (std::size_t e = 0; e < 3; ++e) {
      const auto found = position.find(ends[e]);
      if (found == position.end()) {
        throw ArgumentError(file + ": triangle " + std::to_string(corners.size()) +
                            " has a corner that is not among the surface's vertices");
      }
      c[e] = found->second;
    }
  }
  return corners;
}

}  // namespace

void SURFACE::write_surface() {
  const std::string name(trim_trailing_blanks(file_name));
  const std::vector<std::array<std::int32_t, 3>> corners =
      corner_positions(vertices, triangles, name);
  TextFileWriter out(name);
  out.write_line(ftn::list_record(vertices.count()));
  for (const auto& v : vertices) {
    out.write_line(ftn::list_record(v->x, v->y, v->z));
  }
  out.write_line(ftn::list_record(triangles.count()));
  // This may change the vertices' ids but not the file: the corners were fixed as positions above.
  number_for_writing(vertices);
  for (const std::array<std::int32_t, 3>& c : corners) {
    out.write_line(ftn::list_record(c[0], c[1], c[2]));
  }
  out.close();
}

namespace {

// Four floats (16), two int16 (4), the int32 number (4) and a closing int16 (2). Records are
// packed by offset because a struct with these fields would usually be padded to 28 bytes.
constexpr std::size_t tri_vertex_bytes = 26;
constexpr std::size_t tri_triangle_bytes = 12;

}  // namespace

void SURFACE::write_tri_surface(std::optional<std::string_view> name) {
  if (name) file_name = param_text(*name);
  const std::int32_t n = vertices.count();
  const std::int32_t m = triangles.count();
  // The two counts take 8 bytes: 3 vertices and 1 triangle give 8 + 78 + 12 = 98. The stores below
  // advance p by exactly these sizes, so a change of layout must be made in both places.
  std::vector<unsigned char> bytes(8 + tri_vertex_bytes * static_cast<std::size_t>(n) +
                                   tri_triangle_bytes * static_cast<std::size_t>(m));
  unsigned char* p = bytes.data();
  binary::store<std::int32_t>(p, n, Endian::little);
  p += 4;
  std::int32_t position = 0;
  for (const auto& v : vertices) {
    // Narrowed from double to float, so a surface written and read back can differ in the last
    // digits.
    binary::store<float>(p, static_cast<float>(v->x), Endian::little);
    binary::store<float>(p + 4, static_cast<float>(v->y), Endian::little);
    binary::store<float>(p + 8, static_cast<float>(v->z), Endian::little);
    binary::store<float>(p + 12, 0.0f, Endian::little);
    binary::store<std::int16_t>(p + 16, 0, Endian::little);
    binary::store<std::int16_t>(p + 18, 0, Endian::little);
    // The position is stored rather than v->id, to match the corner numbers from corner_positions.
    binary::store<std::int32_t>(p + 20, ++position, Endian::little);
    binary::store<std::int16_t>(p + 24, -1, Endian::little);
    p += tri_vertex_bytes;
  }
  binary::store<std::int32_t>(p, m, Endian::little);
  p += 4;
  // The corners by the numbers the vertex records carry, their positions.
  const std::vector<std::array<std::int32_t, 3>> corners =
      corner_positions(vertices, triangles, std::string(trim_trailing_blanks(file_name)));
  number_for_writing(vertices);
  for (const std::array<std::int32_t, 3>& c : corners) {
    binary::store<std::int32_t>(p, c[0], Endian::little);
    binary::store<std::int32_t>(p + 4, c[1], Endian::little);
    binary::store<std::int32_t>(p + 8, c[2], Endian::little);
    p += tri_triangle_bytes;
  }
  // Created only once the buffer is complete, so a corner that is not in the list raises its error
  // before this point.
  BinaryFile file(std::string(trim_trailing_blanks(file_name)), BinaryFile::Mode::create);
  file.write_bytes(bytes.data(), bytes.size());
  file.close();
}

void SURFACE::read_tri_surface(std::optional<std::string_view> name) {
  if (name) file_name = param_text(*name);
  BinaryFile file(std::string(trim_trailing_blanks(file_name)), BinaryFile::Mode::read);
  const std::string& path = file.path();
  const std::uint64_t size = file.size_at_open();
  const auto refuse = [&](const std::string& what) { throw FileContentError(path, 0, what); };
  if (size < 8) refuse("a \".tri\" file holds at least 8 bytes, this one " + std::to_string(size));
  const std::int32_t n = file.read<std::int32_t>();
  if (n < 0) refuse("negative number of vertices " + std::to_string(n));
  // Computed in 64 bits, since 26 times a large int32 count does not fit in 32. For n = 3 the
  // triangle count sits at byte 4 + 78 = 82.
  const std::uint64_t m_offset = 4 + tri_vertex_bytes * static_cast<std::uint64_t>(n);
  if (m_offset + 4 > size) {
    refuse(std::to_string(n) + " vertices need more than the file's " + std::to_string(size) +
           " bytes");
  }
  const std::int32_t m = file.read_at<std::int32_t>(m_offset);
  if (m < 0) refuse("negative number of triangles " + std::to_string(m));
  const std::uint64_t expected = m_offset + 4 + tri_triangle_bytes * static_cast<std::uint64_t>(m);
  // The exact match ties n and m to the real file size. The allocations and pointer steps below
  // depend on it, as they do no bounds checks of their own.
  if (size != expected) {
    refuse(std::to_string(n) + " vertices and " + std::to_string(m) + " triangles take " +
           std::to_string(expected) + " bytes, the file holds " + std::to_string(size));
  }
  // Holds what follows the vertex count, so it begins at the first vertex record and includes the
  // triangle count. This relies on read_at leaving the sequential position at byte 4.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size - 4));
  file.read_bytes(bytes.data(), bytes.size());
  file.close();

  DYNAMIC_LIST_OF_VERTEX new_vertices;
  new_vertices.reset_list_of_vertex();
  new_vertices.set_step(n);
  // An empty slot means the number has not been seen yet. Since n vertices must carry n different
  // numbers in 1..n, the slots are all filled once the loop ends.
  std::vector<std::shared_ptr<VERTEX>> by_id(static_cast<std::size_t>(n));
  const unsigned char* p = bytes.data();
  for (std::int32_t k = 1; k <= n; ++k, p += tri_vertex_bytes) {
    auto v = std::make_shared<VERTEX>(binary::load<float>(p, Endian::little),
                                      binary::load<float>(p + 4, Endian::little),
                                      binary::load<float>(p + 8, Endian::little));
    const std::string vertex = "vertex " + std::to_string(k);
    require_finite(path, 0, "x of " + vertex, v->x);
    require_finite(path, 0, "y of " + vertex, v->y);
    require_finite(path, 0, "z of " + vertex, v->z);
    v->id = binary::load<std::int32_t>(p + 20, Endian::little);
    if (v->id < 1 || v->id > n || by_id[static_cast<std::size_t>(v->id - 1)]) {
      refuse("vertex " + std::to_string(k) + " has number " + std::to_string(v->id) +
             (v->id < 1 || v->id > n ? ", outside 1.." + std::to_string(n) : ", given twice"));
    }
    // Stored before the next line moves v away; both containers then share the vertex.
    by_id[static_cast<std::size_t>(v->id - 1)] = v;
    new_vertices.add_to_list_of_vertex(std::move(v));
  }
  // Skips the triangle count, already read through m_offset.
  p += 4;
  DYNAMIC_LIST_OF_TRIANGLES new_triangles;
  new_triangles.init_dynamic_list_of_triangles(std::max(m, 1));
  for (std::int32_t t = 1; t <= m; ++t, p += tri_triangle_bytes) {
    std::array<std::shared_ptr<VERTEX>, 3> corner;
    for (std::size_t c = 0; c < 3; ++c) {
      const auto id = binary::load<std::int32_t>(p + 4 * c, Endian::little);
      if (id < 1 || id > n) {
        refuse("triangle " + std::to_string(t) + " refers to vertex " + std::to_string(id) +
               ", outside 1.." + std::to_string(n));
      }
      // Looked up by the number the vertex carries, not its place in the file: if the first record
      // is numbered 3, a corner 3 means that first vertex.
      corner[c] = by_id[static_cast<std::size_t>(id - 1)];
    }
    new_triangles.add_triangle_dynamic_list_of_triangles(corner[0], corner[1], corner[2]);
  }
  replace_content_(new_vertices, new_triangles);
}

}  // namespace vorozo
