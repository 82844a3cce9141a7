/*
 * Resolves skeleton designations to borders or cells and records one number per point, keyed by
 * time, at each store call. Both sets follow one path: a file or caller arrays become a list of
 * SkeletonPlace, and the private make resolves the whole list before it replaces the set. A
 * designation that fails leaves make as Unresolved, which the public methods turn into a file or
 * argument error. Within a set, points, histories and, for cells, quantity_codes share one index.
 * The points are borrowed from the mesh, which must keep them alive while the set is in use.
 */
#include "network1d/convergence_1d.hpp"

#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/history_columns.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

std::string place_text(const SkeletonPlace& p) {
  return "zone " + std::to_string(p.zone) + ", vector " + std::to_string(p.vector) + ", segment " +
         std::to_string(p.segment);
}

// The segment designated, or null with the reason.
const SEGMENT_PTR* segment_of(const MESH_1D_FV& mesh, const SkeletonPlace& p, std::string& why) {
  const ZONES& skeleton = mesh.skeleton;
  // The tests run from the outside in, each guarding the dereference after it; an empty slot in
  // the list counts as absent.
  if (p.zone < 1 || p.zone > skeleton.zones.count() || !skeleton.zones(p.zone)) {
    why = "no such zone in the skeleton";
    return nullptr;
  }
  const ZONE& zone = *skeleton.zones(p.zone);
  // A vector without a first segment is refused here, so the walk below starts from a real link.
  if (p.vector < 1 || p.vector > zone.vectors.count() || !zone.vectors(p.vector) ||
      zone.vectors(p.vector)->first() == nullptr) {
    why = "no such vector in the zone";
    return nullptr;
  }
  const VECTOR& vector = *zone.vectors(p.vector);
  if (p.segment < 1 || p.segment > vector.nb_segments()) {
    why = "the vector has " + std::to_string(vector.nb_segments()) + " segments";
    return nullptr;
  }
  // The segments form a linked list, so segment 4 is reached by following next three times. The
  // range test above keeps the walk inside the list as long as nb_segments does not exceed its
  // links.
  const SEGMENT_PTR* s = vector.first();
  for (std::int32_t k = 1; k < p.segment; ++k) s = s->next;
  return s;
}

// A number outside 1..size gives null, as does an empty entry in the table; make treats the two
// alike.
template <class T>
T* numbered(const std::vector<T*>& table, std::int32_t number) {
  if (number < 1 || number > std::ssize(table)) return nullptr;
  return table[static_cast<std::size_t>(number - 1)];
}

// A history in span mode from (0, 0) over the mesh's end time.
STACK new_history(double span) {
  STACK ring;
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(span);
  ring.set_step(0.0);
  return ring;
}

std::vector<SkeletonPlace> places_of(std::int32_t n, std::span<const std::int32_t> zones,
                                     std::span<const std::int32_t> vectors,
                                     std::span<const std::int32_t> segments,
                                     const char* operation) {
  std::vector<SkeletonPlace> places;
  // Zero or a negative n is an empty list whatever the arrays hold, and make then empties the set.
  // Arrays longer than n are accepted and their tails ignored.
  if (n <= 0) return places;
  const auto size = static_cast<std::size_t>(n);
  if (zones.size() < size || vectors.size() < size || segments.size() < size) {
    throw ArgumentError(std::string(operation) + ": " + std::to_string(n) +
                        " points but shorter arrays of designations");
  }
  places.reserve(size);
  for (std::size_t i = 0; i < size; ++i) places.push_back({zones[i], vectors[i], segments[i]});
  return places;
}

// A designation that resolves to nothing, as the error of the caller's
// kind: the reader names the file and record, the others the designation.
struct Unresolved {
  // The file readers add 2 to report it, one for counting from 1 and one for the count record; the
  // methods that take arrays add 1.
  std::size_t index;  // from 0
  std::string why;
};

}  // namespace

// ---- Files ------------------------------------------------------------------------------

ConvergenceDesignations read_convergence_file_1d(const std::string& path, bool with_codes) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  // Puts the record number before the reason and keeps the line of the error it is given.
  const auto record_error = [&](std::int64_t record, const FileContentError& e) {
    return FileContentError(path, e.line(), "record " + std::to_string(record) + ": " + e.reason());
  };
  std::int32_t n = 0;
  try {
    if (!file.read(n)) {
      // Caught just below like a malformed count, so both come out marked as record 1.
      throw FileContentError(path, file.line_number(), "the file ends before its point count");
    }
  } catch (const FileContentError& e) {
    throw record_error(1, e);
  }
  ConvergenceDesignations d;
  if (n < 1) return d;
  // Each number takes at least a character and a separator, except that the last needs no
  // separator, hence the extra one in the bound: "1 2 3" has 5 characters and 5 / 6 + 1 = 1 point.
  // The bound is tested before the count sizes the vectors, so a corrupt count cannot ask for a
  // huge allocation.
  const std::size_t per = with_codes ? 4 : 3;
  if (n > static_cast<std::int64_t>(file.characters_left() / (2 * per)) + 1) {
    throw FileContentError(
        path, file.line_number(),
        "record 1: announces " + std::to_string(n) + " points, more than the file holds");
  }
  d.places.resize(static_cast<std::size_t>(n));
  if (with_codes) d.codes.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    SkeletonPlace& p = d.places[static_cast<std::size_t>(i)];
    bool read = false;
    try {
      read = with_codes
                 ? file.read(p.zone, p.vector, p.segment, d.codes[static_cast<std::size_t>(i)])
                 : file.read(p.zone, p.vector, p.segment);
    } catch (const FileContentError& e) {
      // Record 1 holds the count, so point i, from 0, is record i + 2.
      throw record_error(std::int64_t{i} + 2, e);
    }
    if (!read) {
      throw FileContentError(path, file.line_number(),
                             "record " + std::to_string(i + 2) + ": the file ends before point " +
                                 std::to_string(i + 1) + " of " + std::to_string(n));
    }
  }
  return d;
}

void write_convergence_file_1d(const std::string& path, const ConvergenceDesignations& d,
                               bool with_codes) {
  // The count comes from places alone. If codes are wanted and there are fewer of them than
  // places, at() throws std::out_of_range before the file is written.
  std::string text = ftn::list_record(static_cast<std::int32_t>(d.places.size())) + "\n";
  for (std::size_t i = 0; i < d.places.size(); ++i) {
    const SkeletonPlace& p = d.places[i];
    text += with_codes ? ftn::list_record(p.zone, p.vector, p.segment, d.codes.at(i))
                       : ftn::list_record(p.zone, p.vector, p.segment);
    text += "\n";
  }
  write_text_file(path, text);
}

// ---- Borders ------------------------------------------------------------------------------

void CONVERGENCE_BORDERS_1D::make(std::span<const SkeletonPlace> places, MESH_1D_FV& mesh) {
  // Everything is resolved into a local list first, and the members are touched only after the
  // loop; a throw halfway therefore cannot leave a mixed set.
  std::vector<BORDER_FV_1D*> found(places.size(), nullptr);
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::string why;
    const SEGMENT_PTR* s = segment_of(mesh, places[i], why);
    if (s != nullptr) {
      // The number sits on the segment's first vertex, not on the segment as it does for cells:
      // vertex id 7 is borders[6].
      found[i] = numbered(mesh.borders, s->vertex->id);
      if (found[i] == nullptr) why = "the segment's first vertex has no border";
    }
    // Unresolved has no base class, so a handler for std::exception would miss it; whoever calls
    // make has to catch and translate it.
    if (found[i] == nullptr) throw Unresolved{i, place_text(places[i]) + ": " + why};
  }
  // Comes before histories.clear(), since it walks the old rings to free their entries.
  delete_convergence_borders_1d();
  points = std::move(found);
  number_of_points = static_cast<std::int32_t>(points.size());
  histories.clear();
  histories.reserve(points.size());
  for (BORDER_FV_1D* border : points) {
    histories.push_back(new_history(mesh.end_time));
    // An average_index of 0 marks a border outside the averaging list. One already listed keeps
    // the averaging kind it has, and if that kind holds no value sums, its history records zeros.
    // Remaking the set takes no border off the list.
    if (border->average_index == 0) {
      mesh.averaged_borders.add_border_to_average_list_1d_fv(border, kAverageFluxesAndValues);
    }
  }
}

void CONVERGENCE_BORDERS_1D::read_convergence_borders_1d(std::string_view file_name,
                                                         MESH_1D_FV& mesh) {
  const std::string path(trim_trailing_blanks(file_name));
  const ConvergenceDesignations d = read_convergence_file_1d(path, false);
  try {
    make(d.places, mesh);
  } catch (const Unresolved& u) {
    // Designations are resolved after the whole file is read, when their lines are no longer
    // known, so the line is given as 0 and the record number locates the entry.
    throw FileContentError(path, 0, "record " + std::to_string(u.index + 2) + ": " + u.why);
  }
}

void CONVERGENCE_BORDERS_1D::init_convergence_borders_1d(std::int32_t n,
                                                         std::span<const std::int32_t> zones,
                                                         std::span<const std::int32_t> vectors,
                                                         std::span<const std::int32_t> segments,
                                                         MESH_1D_FV& mesh) {
  constexpr const char* kOperation = "init_convergence_borders_1d";
  const std::vector<SkeletonPlace> places = places_of(n, zones, vectors, segments, kOperation);
  try {
    make(places, mesh);
  } catch (const Unresolved& u) {
    throw ArgumentError(std::string(kOperation) + ": designation " + std::to_string(u.index + 1) +
                        " (" + u.why + ")");
  }
}

void CONVERGENCE_BORDERS_1D::write_convergence_borders_1d(std::string_view file_name) const {
  write_history_columns(std::string(trim_trailing_blanks(file_name)), histories);
}

void CONVERGENCE_BORDERS_1D::store_values_convergence_borders_1d(double time) {
  // Takes the sums as they stand at the call, so it belongs after the averaging of the step it is
  // to record.
  for (std::int32_t i = 1; i <= number_of_points; ++i) {
    histories[static_cast<std::size_t>(i - 1)].push_stack(value_at_convergence_border_1d(i), time);
  }
}

double CONVERGENCE_BORDERS_1D::value_at_convergence_border_1d(std::int32_t i) const {
  // i = 0 wraps to a huge index, so at() throws std::out_of_range for it as it does past the end.
  const BORDER_FV_1D& border = *points.at(static_cast<std::size_t>(i - 1));
  const bool keeps_values =
      border.which_average == kAverageValues || border.which_average == kAverageFluxesAndValues;
  // The third sum is read below, so fewer than three count as none. The 0 returned looks the same
  // in the history as a true zero discharge.
  if (!keeps_values || !border.has_value_sums() || border.value_sums().size() < 3) return 0.0;
  return border.value_sums()[2];
}

// The rings lose their entries but the list keeps its length, so number_of_points still matches
// it.
void CONVERGENCE_BORDERS_1D::delete_convergence_borders_1d() {
  for (STACK& ring : histories) ring.delete_stack();
}

// ---- Cells --------------------------------------------------------------------------------

void CONVERGENCE_NODES_1D::make(std::span<const SkeletonPlace> places,
                                std::span<const std::int8_t> codes, MESH_1D_FV& mesh) {
  // Same order as for borders: resolve all, then replace. Cells join no averaging list, because
  // their value is read from the cell itself when it is stored.
  std::vector<NODE_1D_FV*> found(places.size(), nullptr);
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::string why;
    const SEGMENT_PTR* s = segment_of(mesh, places[i], why);
    if (s != nullptr) {
      // An alt_index of 3 is nodes[2]; 0 or a number past the table means no cell.
      found[i] = numbered(mesh.nodes, s->alt_index);
      if (found[i] == nullptr) why = "the segment has no cell";
    }
    if (found[i] == nullptr) throw Unresolved{i, place_text(places[i]) + ": " + why};
  }
  delete_convergence_nodes_1d();
  points = std::move(found);
  // codes must be as long as places, which both callers ensure through the length they give
  // low_bytes.
  quantity_codes.assign(codes.begin(), codes.end());
  number_of_points = static_cast<std::int32_t>(points.size());
  histories.clear();
  histories.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) histories.push_back(new_history(mesh.end_time));
}

namespace {

// Keeps the low eight bits and reads them as a signed byte: -1 stays -1, 200 becomes -56 and 256
// becomes 0. codes must hold at least n entries: the file reader sizes both lists alike, and the
// array method checks first.
std::vector<std::int8_t> low_bytes(std::span<const std::int32_t> codes, std::size_t n) {
  std::vector<std::int8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(codes[i] & 0xFF));
  }
  return out;
}

}  // namespace

void CONVERGENCE_NODES_1D::read_convergence_nodes_1d(std::string_view file_name, MESH_1D_FV& mesh) {
  const std::string path(trim_trailing_blanks(file_name));
  const ConvergenceDesignations d = read_convergence_file_1d(path, true);
  try {
    // The temporary byte list lives until make returns, and make copies it into quantity_codes, so
    // no span is left dangling.
    make(d.places, low_bytes(d.codes, d.places.size()), mesh);
  } catch (const Unresolved& u) {
    throw FileContentError(path, 0, "record " + std::to_string(u.index + 2) + ": " + u.why);
  }
}

void CONVERGENCE_NODES_1D::init_convergence_nodes_1d(
    std::int32_t n, std::span<const std::int32_t> zones, std::span<const std::int32_t> vectors,
    std::span<const std::int32_t> segments, std::span<const std::int32_t> codes, MESH_1D_FV& mesh) {
  constexpr const char* kOperation = "init_convergence_nodes_1d";
  const std::vector<SkeletonPlace> places = places_of(n, zones, vectors, segments, kOperation);
  // Compared with places rather than n, so a zero or negative n passes with no codes at all.
  if (codes.size() < places.size()) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) +
                        " points but fewer quantity codes");
  }
  try {
    make(places, low_bytes(codes, places.size()), mesh);
  } catch (const Unresolved& u) {
    throw ArgumentError(std::string(kOperation) + ": designation " + std::to_string(u.index + 1) +
                        " (" + u.why + ")");
  }
}

void CONVERGENCE_NODES_1D::write_convergence_nodes_1d(std::string_view file_name) const {
  write_history_columns(std::string(trim_trailing_blanks(file_name)), histories);
}

void CONVERGENCE_NODES_1D::store_values_convergence_nodes_1d(double time) {
  // Each value is taken from the cell at this moment, so the caller must pass the time that state
  // belongs to.
  for (std::int32_t i = 1; i <= number_of_points; ++i) {
    histories[static_cast<std::size_t>(i - 1)].push_stack(value_at_convergence_node_1d(i), time);
  }
}

double CONVERGENCE_NODES_1D::value_at_convergence_node_1d(std::int32_t i) const {
  const auto k = static_cast<std::size_t>(i - 1);
  const NODE_1D_FV& cell = *points.at(k);
  // Tested before the cell's arrays are looked at, so another code gives 0 whatever the cell
  // holds.
  if (quantity_codes.at(k) != 1) return 0.0;
  const std::span<UNKNOWNS_NODE> u = cell.unknowns();
  const std::span<double*> s = cell.section_values();
  // section_values is a span of pointers: its second entry can be present and still null, so both
  // are tested before the dereference below.
  if (u.empty() || s.size() < 2 || s[1] == nullptr) return 0.0;
  // A bed of 12.5 and a depth of 1.25 give a level of 13.75.
  return u[0].previous_value + *s[1];
}

// make calls this on the old set too; on a set never filled the loop has nothing to do.
void CONVERGENCE_NODES_1D::delete_convergence_nodes_1d() {
  for (STACK& ring : histories) ring.delete_stack();
}

}  // namespace vorozo
