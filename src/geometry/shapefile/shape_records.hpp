// The record types of a shapefile's main file: points, multipoints,
// polylines and polygons, plain, with measures (M) and with elevations (Z),
// and the multipatch. A record finds its contents through the index entry
// numbered by its record number, in its set's index.
//
// Reading checks what it uses: the contents must lie inside the file, and the
// counts must agree with the content length. The measure section of Z and
// multipatch records (and the M of M records) is optional in the format, and
// other writers omit it: a record whose contents end where it would begin
// reads with measures 0, and is written back without them. A record holding
// another shape type (the null shape among them) reads as an empty record of
// its class, and is written back as a null record: shape type 0, then zeros
// up to its content length.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/shapefile/shapefile_header.hpp"

namespace vorozo {

class BinaryFile;
class SHAPEFILE;
class SHAPES;

struct ShapePoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const ShapePoint&) const = default;
};

namespace shapefile {
// Shape type codes.
enum ShapeType : std::int32_t {
  kNull = 0,
  kPoint = 1,
  kPolyline = 3,
  kPolygon = 5,
  kMultipoint = 8,
  kPointZ = 11,
  kPolylineZ = 13,
  kPolygonZ = 15,
  kMultipointZ = 18,
  kPointM = 21,
  kPolylineM = 23,
  kPolygonM = 25,
  kMultipointM = 28,
  kMultipatch = 31,
};

// An empty record of the class that the shape type selects; nullptr for any
// other code (the null type included).
std::unique_ptr<SHAPES> make_shape(std::int32_t shape_type);
}  // namespace shapefile

// The measure or elevation section of a record: range and one value a point.
struct ShapeMeasures {
  double* min;
  double* max;
  std::vector<double>* values;
};

class SHAPES {
 public:
  WSMAINFILERECORDHEADER record_header;
  SHAPEFILE* parent = nullptr;
  // Set by read_shape when the record held another shape type.
  bool is_null = false;
  // Cleared by read_shape when the contents stop where the optional measure
  // section would begin; the section is then not written either.
  bool has_measures = true;

  // The contents of one record as a byte block, read and written.
  class Reader;
  class Writer;

  virtual ~SHAPES() = default;
  virtual std::int32_t shape_type() const noexcept = 0;

  // Reads the contents from the open main file. FileContentError naming the
  // file and the record when they do not fit it.
  void read_shape(BinaryFile& file);
  // Writes the contents into the open main file. ArgumentError when an array
  // disagrees with its count.
  void write_shape(BinaryFile& file) const;
  // Content length in words that the fields give.
  std::int32_t content_length() const;

 protected:
  // Contents after the shape type.
  virtual void decode(Reader& in) = 0;
  virtual void encode(Writer& out) const = 0;
  // Bytes of the optional measure section at the end of the contents (0 for
  // types without one), and the contents with that section.
  virtual std::int64_t measure_bytes() const { return 0; }
  virtual std::int64_t full_bytes() const = 0;
  std::int64_t content_bytes() const { return full_bytes() - (has_measures ? 0 : measure_bytes()); }

 private:
  std::uint64_t content_offset(const std::string& file) const;
};

class WSPOINT : public SHAPES {
 public:
  double x = 0.0, y = 0.0;
  std::int32_t shape_type() const noexcept override { return shapefile::kPoint; }

 protected:
  void decode(Reader& in) override;
  void encode(Writer& out) const override;
  std::int64_t full_bytes() const override { return 20; }
};

class WSPOINTM : public WSPOINT {
 public:
  double m = 0.0;
  std::int32_t shape_type() const noexcept override { return shapefile::kPointM; }

 protected:
  void decode(Reader& in) override;
  void encode(Writer& out) const override;
  std::int64_t full_bytes() const override { return 28; }
  std::int64_t measure_bytes() const override { return 8; }
};

class WSPOINTZ : public SHAPES {
 public:
  double x = 0.0, y = 0.0, z = 0.0, m = 0.0;
  std::int32_t shape_type() const noexcept override { return shapefile::kPointZ; }

 protected:
  // M is written as 0.0, whatever m holds.
  void decode(Reader& in) override;
  void encode(Writer& out) const override;
  std::int64_t full_bytes() const override { return 36; }
  std::int64_t measure_bytes() const override { return 8; }
};

// Multipoints, polylines and polygons share the box, the points and the
// optional Z and M sections; polylines add parts, the multipatch part types.
class PointSetShape : public SHAPES {
 public:
  std::array<double, 4> box{};  // x_min, y_min, x_max, y_max
  std::int32_t nb_points = 0;
  std::vector<ShapePoint> points;

 protected:
  virtual std::optional<ShapeMeasures> z_section() { return std::nullopt; }
  virtual std::optional<ShapeMeasures> m_section() { return std::nullopt; }
  // For the const members, which only read them.
  std::optional<ShapeMeasures> z_view() const {
    return const_cast<PointSetShape*>(this)->z_section();
  }
  std::optional<ShapeMeasures> m_view() const {
    return const_cast<PointSetShape*>(this)->m_section();
  }
  // The counts after the box, and what lies between them and the points
  // (parts and part types) with its size in bytes.
  virtual void decode_counts(Reader& in);
  virtual void encode_counts(Writer& out) const;
  virtual std::int64_t part_bytes() const { return 0; }
  virtual void decode_parts(Reader&) {}
  virtual void encode_parts(Writer&) const {}

  void decode(Reader& in) override;
  void encode(Writer& out) const override;
  std::int64_t full_bytes() const override;
  std::int64_t measure_bytes() const override;
};

class WSMULTIPOINT : public PointSetShape {
 public:
  std::int32_t shape_type() const noexcept override { return shapefile::kMultipoint; }
};

class WSMULTIPOINTM : public WSMULTIPOINT {
 public:
  double m_min = 0.0, m_max = 0.0;
  std::vector<double> m_values;
  std::int32_t shape_type() const noexcept override { return shapefile::kMultipointM; }

 protected:
  std::optional<ShapeMeasures> m_section() override {
    return ShapeMeasures{&m_min, &m_max, &m_values};
  }
};

class WSMULTIPOINTZ : public WSMULTIPOINTM {
 public:
  double z_min = 0.0, z_max = 0.0;
  std::vector<double> z_values;
  std::int32_t shape_type() const noexcept override { return shapefile::kMultipointZ; }

 protected:
  std::optional<ShapeMeasures> z_section() override {
    return ShapeMeasures{&z_min, &z_max, &z_values};
  }
};

class WSPOLYLINE : public PointSetShape {
 public:
  std::int32_t nb_parts = 0;
  std::vector<std::int32_t> parts;  // first point of each part, from 0
  std::int32_t shape_type() const noexcept override { return shapefile::kPolyline; }

 protected:
  void decode_counts(Reader& in) override;
  void encode_counts(Writer& out) const override;
  std::int64_t part_bytes() const override;
  // Parts must rise (or stay) and name points of the record.
  void decode_parts(Reader& in) override;
  void encode_parts(Writer& out) const override;
};

class WSPOLYGON : public WSPOLYLINE {
 public:
  std::int32_t shape_type() const noexcept override { return shapefile::kPolygon; }
};

class WSPOLYLINEM : public WSPOLYLINE {
 public:
  double m_min = 0.0, m_max = 0.0;
  std::vector<double> m_values;
  std::int32_t shape_type() const noexcept override { return shapefile::kPolylineM; }

 protected:
  std::optional<ShapeMeasures> m_section() override {
    return ShapeMeasures{&m_min, &m_max, &m_values};
  }
};

class WSPOLYGONM : public WSPOLYLINEM {
 public:
  std::int32_t shape_type() const noexcept override { return shapefile::kPolygonM; }
};

class WSPOLYLINEZ : public WSPOLYLINEM {
 public:
  double z_min = 0.0, z_max = 0.0;
  std::vector<double> z_values;
  std::int32_t shape_type() const noexcept override { return shapefile::kPolylineZ; }

 protected:
  std::optional<ShapeMeasures> z_section() override {
    return ShapeMeasures{&z_min, &z_max, &z_values};
  }
};

class WSPOLYGONZ : public WSPOLYLINEZ {
 public:
  std::int32_t shape_type() const noexcept override { return shapefile::kPolygonZ; }
};

class WSMULTIPATCH : public WSPOLYLINEZ {
 public:
  std::vector<std::int32_t> part_types;  // the format's codes, not interpreted
  std::int32_t shape_type() const noexcept override { return shapefile::kMultipatch; }

 protected:
  std::int64_t part_bytes() const override;
  void decode_parts(Reader& in) override;
  void encode_parts(Writer& out) const override;
};

}  // namespace vorozo
