/*
 * Turns shapefile records into objects and back, one at a time. Reading finds a record's contents
 * through the set's index, loads them as one block, compares the leading shape type and passes the
 * rest to the class's decode through a bounds-checked Reader. Writing mirrors this: encode fills a
 * Writer, and the finished block goes to the place the index gives. The size methods serve both
 * ways, checking the counts on reading and giving the content length for the index, so a change of
 * layout must touch decode, encode and the sizes together.
 */
#include "geometry/shapefile/shape_records.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "geometry/shapefile/shapefile.hpp"

namespace vorozo {

namespace {
std::string record_text(std::int32_t record_number) {
  return "record " + std::to_string(record_number);
}
}  // namespace

// The contents of one record, read as one block. The counts are compared
// with the block before the arrays are made; a block too short for the
// fields before the counts fails at the first field it lacks.
class SHAPES::Reader {
 public:
  Reader(std::span<const unsigned char> bytes, const std::string& file, std::int32_t record)
      : bytes_(bytes), file_(file), record_(record) {}

  std::int32_t i32() { return take<std::int32_t>(); }
  double f64() { return take<double>(); }
  // A point's x or y, a box's bound: a place, finite.
  double coordinate(const char* what) {
    const double v = take<double>();
    if (!std::isfinite(v)) fail(std::string(what) + " is not a finite number");
    return v;
  }
  // The count must already have passed require_count, because a negative one would become a huge
  // size in the cast, and measures_present, which bounds the allocation by the block.
  void ints(std::vector<std::int32_t>& to, std::int32_t n) {
    to.resize(static_cast<std::size_t>(n));
    for (std::int32_t& v : to) v = take<std::int32_t>();
  }
  void reals(std::vector<double>& to, std::int32_t n) {
    to.resize(static_cast<std::size_t>(n));
    for (double& v : to) v = take<double>();
  }
  void points(std::vector<ShapePoint>& to, std::int32_t n) {
    to.resize(static_cast<std::size_t>(n));
    for (ShapePoint& p : to) {
      p.x = coordinate("a point's x");
      p.y = coordinate("a point's y");
    }
  }

  // True when the contents hold `full` bytes, false when they stop where the
  // optional measure section of `measure` bytes would begin.
  bool measures_present(std::int64_t full, std::int64_t measure) const {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (size == full) return true;
    // A polyline with measures, 1 part and 3 points has full = 136 and measure = 40: 136 bytes
    // give true, 96 give false, and any other size fails.
    if (measure > 0 && size == full - measure) return false;
    fail(
        "its content length of " + std::to_string(size / 2) +
        " words does not agree with its counts, which need " + std::to_string(full / 2) +
        (measure > 0 ? " (or " + std::to_string((full - measure) / 2) + " without measures)" : "") +
        " words");
  }
  void require_count(std::int32_t n, const char* what) const {
    if (n < 0) fail(std::string("its ") + what + " is negative (" + std::to_string(n) + ")");
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw FileContentError(file_, 0, record_text(record_) + ": " + what);
  }

 private:
  template <binary::Scalar T>
  T take() {
    // The check comes before the load, so nothing past the block is read. In a 4-byte polyline
    // record the shape type uses it all, and the first box bound fails here.
    if (position_ + sizeof(T) > bytes_.size()) {
      fail("its content length of " + std::to_string(bytes_.size() / 2) +
           " words ends inside its fields");
    }
    const T v = binary::load<T>(bytes_.data() + position_);
    position_ += sizeof(T);
    return v;
  }

  std::span<const unsigned char> bytes_;
  std::size_t position_ = 0;
  // The Reader owns neither the bytes nor the path; both must outlive it.
  const std::string& file_;
  std::int32_t record_;
};

class SHAPES::Writer {
 public:
  explicit Writer(std::int32_t record) : record_(record) {}

  template <binary::Scalar T>
  void put(T v) {
    // The old size is kept as an offset, since resize may move the buffer and data() must be taken
    // afterwards.
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    binary::store(bytes.data() + at, v);
  }
  template <class T>
  void array(const std::vector<T>& values, std::int32_t n, const char* what) {
    if (values.size() != static_cast<std::size_t>(std::max(n, 0))) {
      throw ArgumentError(record_text(record_) + ": " + what + " holds " +
                          std::to_string(values.size()) + " values for a count of " +
                          std::to_string(n));
    }
    for (const T& v : values) {
      if constexpr (std::is_same_v<T, ShapePoint>) {
        put(v.x);
        put(v.y);
      } else {
        put(v);
      }
    }
  }

  std::vector<unsigned char> bytes;

 private:
  std::int32_t record_;
};

std::unique_ptr<SHAPES> shapefile::make_shape(std::int32_t shape_type) {
  switch (shape_type) {
    case kPoint:
      return std::make_unique<WSPOINT>();
    case kPolyline:
      return std::make_unique<WSPOLYLINE>();
    case kPolygon:
      return std::make_unique<WSPOLYGON>();
    case kMultipoint:
      return std::make_unique<WSMULTIPOINT>();
    case kPointZ:
      return std::make_unique<WSPOINTZ>();
    case kPolylineZ:
      return std::make_unique<WSPOLYLINEZ>();
    case kPolygonZ:
      return std::make_unique<WSPOLYGONZ>();
    case kMultipointZ:
      return std::make_unique<WSMULTIPOINTZ>();
    case kPointM:
      return std::make_unique<WSPOINTM>();
    case kPolylineM:
      return std::make_unique<WSPOLYLINEM>();
    case kPolygonM:
      return std::make_unique<WSPOLYGONM>();
    case kMultipointM:
      return std::make_unique<WSMULTIPOINTM>();
    case kMultipatch:
      return std::make_unique<WSMULTIPATCH>();
    default:
      return nullptr;
  }
}

// ---- SHAPES -----------------------------------------------------------------

std::uint64_t SHAPES::content_offset(const std::string& file) const {
  // Without a parent n is 0, so every record number fails the range test below and parent is not
  // dereferenced.
  const std::int32_t n = parent ? parent->index.nb_records : 0;
  if (record_header.record_number < 1 || record_header.record_number > n ||
      static_cast<std::size_t>(n) > parent->index.records.size()) {
    throw FileContentError(file, 0,
                           record_text(record_header.record_number) +
                               ": the record number is not one of the index's 1 to " +
                               std::to_string(n));
  }
  const std::int32_t offset = parent->index.record(record_header.record_number).offset;
  if (offset < 0) {
    throw FileContentError(
        file, 0,
        record_text(record_header.record_number) + ": negative offset " + std::to_string(offset));
  }
  // Offsets count 16-bit words from the start of the file: offset 50 puts the record header at
  // byte 100, and the contents follow it.
  return 2 * static_cast<std::uint64_t>(offset) + shapefile::kRecordHeaderBytes;
}

void SHAPES::read_shape(BinaryFile& file) {
  const std::uint64_t at = content_offset(file.path());
  const std::int32_t words = record_header.content_length;
  const std::uint64_t size = file.size();
  // Two words are the least a record needs for its shape type, and the test also stops negative
  // lengths before the cast. Testing at > size first keeps size - at from wrapping.
  if (words < 2 || at > size || 2 * static_cast<std::uint64_t>(words) > size - at) {
    throw FileContentError(file.path(), 0,
                           record_text(record_header.record_number) + ": its contents of " +
                               std::to_string(words) + " words at byte " + std::to_string(at) +
                               " do not fit the file of " + std::to_string(size) + " bytes");
  }
  // One block per thread, reused from record to record.
  thread_local std::vector<unsigned char> block;
  block.resize(2 * static_cast<std::size_t>(words));
  file.read_bytes_at(at, block.data(), block.size());
  Reader in(block, file.path(), record_header.record_number);
  // Another shape type skips decode, so the fields keep their values; read_records_shapefile
  // passes a newly made record, whose fields are empty.
  is_null = in.i32() != shape_type();
  if (!is_null) decode(in);
}

void SHAPES::write_shape(BinaryFile& file) const {
  std::uint64_t at = 0;
  try {
    at = content_offset(file.path());
  } catch (const FileContentError& e) {
    throw ArgumentError(file.path() + ": " + e.what());
  }
  // The record is encoded in memory first, so an array that disagrees with its count throws before
  // these contents reach the file. The index must have been laid out for the same counts, as
  // index_records does.
  Writer out(record_header.record_number);
  if (is_null) {
    // A null record keeps the room its length gives, so that the index and
    // the records after it stay where they are.
    out.put(std::int32_t{shapefile::kNull});
    // A length of 10 words gives 20 bytes, the type and 16 zeros from resize; a length below 2
    // still gives the type's 4 bytes.
    out.bytes.resize(std::max<std::size_t>(
        out.bytes.size(), 2 * static_cast<std::size_t>(std::max(record_header.content_length, 0))));
  } else {
    out.put(shape_type());
    encode(out);
  }
  file.write_bytes_at(at, out.bytes.data(), out.bytes.size());
}

std::int32_t SHAPES::content_length() const {
  return static_cast<std::int32_t>(content_bytes() / 2);
}

// ---- Points -----------------------------------------------------------------

void WSPOINT::decode(Reader& in) {
  // With no measure section this is a plain size check: only 20 bytes pass, 4 of them the shape
  // type already read.
  has_measures = in.measures_present(full_bytes(), measure_bytes());
  x = in.coordinate("the point's x");
  y = in.coordinate("the point's y");
}

void WSPOINT::encode(Writer& out) const {
  out.put(x);
  out.put(y);
}

void WSPOINTM::decode(Reader& in) {
  has_measures = in.measures_present(full_bytes(), measure_bytes());
  x = in.coordinate("the point's x");
  y = in.coordinate("the point's y");
  m = has_measures ? in.f64() : 0.0;
}

void WSPOINTM::encode(Writer& out) const {
  WSPOINT::encode(out);
  // The same flag drops m from content_bytes, so content_length and the bytes written agree.
  if (has_measures) out.put(m);
}

void WSPOINTZ::decode(Reader& in) {
  has_measures = in.measures_present(full_bytes(), measure_bytes());
  x = in.coordinate("the point's x");
  y = in.coordinate("the point's y");
  z = in.f64();
  m = has_measures ? in.f64() : 0.0;
}

void WSPOINTZ::encode(Writer& out) const {
  out.put(x);
  out.put(y);
  out.put(z);
  if (has_measures) out.put(0.0);
}

// ---- Multipoints, polylines, polygons, multipatches ---------------------------

namespace {
// Two doubles for the range and one a point: 40 bytes for 3 points. The 64-bit sum holds even for
// the largest count.
std::int64_t section_bytes(std::int32_t n) {
  return 16 + 8 * std::int64_t{n};
}

void read_section(SHAPES::Reader& in, const ShapeMeasures& s, std::int32_t n) {
  *s.min = in.f64();
  *s.max = in.f64();
  in.reals(*s.values, n);
}
}  // namespace

std::int64_t PointSetShape::full_bytes() const {
  // 40 is the shape type (4), the box (32) and the point count (4). A polyline of 1 part and 3
  // points needs 40 + 8 + 48 = 96 bytes, its part count being in part_bytes.
  std::int64_t bytes = 40 + part_bytes() + 16 * std::int64_t{nb_points};
  if (z_view()) bytes += section_bytes(nb_points);
  if (m_view()) bytes += section_bytes(nb_points);
  return bytes;
}

std::int64_t PointSetShape::measure_bytes() const {
  return m_view() ? section_bytes(nb_points) : 0;
}

void PointSetShape::decode(Reader& in) {
  for (double& b : box) b = in.coordinate("a bound of its box");
  // The counts must come first, as full_bytes depends on them, and the size check must precede the
  // arrays so that the block bounds their sizes.
  decode_counts(in);
  in.require_count(nb_points, "point count");
  has_measures = in.measures_present(full_bytes(), measure_bytes());
  decode_parts(in);
  in.points(points, nb_points);
  if (const auto z = z_section()) read_section(in, *z, nb_points);
  if (const auto m = m_section()) {
    if (has_measures) {
      read_section(in, *m, nb_points);
    } else {
      *m->min = *m->max = 0.0;
      // Zeros keep one measure a point in memory even when the file has none.
      m->values->assign(static_cast<std::size_t>(nb_points), 0.0);
    }
  }
}

void PointSetShape::decode_counts(Reader& in) {
  nb_points = in.i32();
}

void PointSetShape::encode(Writer& out) const {
  for (const double b : box) out.put(b);
  encode_counts(out);
  encode_parts(out);
  out.array(points, nb_points, "points");
  // Z precedes M, the order decode reads. An empty optional marks a section the class lacks or the
  // record omits.
  for (const auto& s : {z_view(), has_measures ? m_view() : std::nullopt}) {
    if (!s) continue;
    out.put(*s->min);
    out.put(*s->max);
    out.array(*s->values, nb_points, "the Z or M values");
  }
}

void PointSetShape::encode_counts(Writer& out) const {
  out.put(nb_points);
}

std::int64_t WSPOLYLINE::part_bytes() const {
  return 4 + 4 * std::int64_t{nb_parts};
}

void WSPOLYLINE::decode_counts(Reader& in) {
  nb_parts = in.i32();
  nb_points = in.i32();
  // Checked here because the base class checks only the point count.
  in.require_count(nb_parts, "part count");
}

void WSPOLYLINE::encode_counts(Writer& out) const {
  out.put(nb_parts);
  out.put(nb_points);
}

void WSPOLYLINE::decode_parts(Reader& in) {
  in.ints(parts, nb_parts);
  // Starting from 0 also rejects a negative first part. With 5 points, parts 0, 3, 3 pass, while
  // 0, 5 fails; with no points, any part fails.
  std::int32_t previous = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::int32_t p = parts[i];
    if (p < previous || p >= nb_points) {
      in.fail("part " + std::to_string(i + 1) + " starts at point " + std::to_string(p) +
              ", which is not between " + std::to_string(previous) + " and " +
              std::to_string(nb_points - 1));
    }
    previous = p;
  }
}

void WSPOLYLINE::encode_parts(Writer& out) const {
  out.array(parts, nb_parts, "parts");
}

std::int64_t WSMULTIPATCH::part_bytes() const {
  // The base size already holds the part count, so only the types are added: 2 parts give 12 + 8 =
  // 20.
  return WSPOLYLINE::part_bytes() + 4 * std::int64_t{nb_parts};
}

void WSMULTIPATCH::decode_parts(Reader& in) {
  WSPOLYLINE::decode_parts(in);
  in.ints(part_types, nb_parts);
}

void WSMULTIPATCH::encode_parts(Writer& out) const {
  WSPOLYLINE::encode_parts(out);
  out.array(part_types, nb_parts, "part types");
}

}  // namespace vorozo
