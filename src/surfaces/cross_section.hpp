// A river cross section of the one-dimensional channel model: a polyline
// whose chain is the profile in the vertical plane of the section (x holds
// s, the distance across the section, y the bed elevation), with a record
// that places it in plan (the trace, its banks and its crossing with the
// river axis) and its hydraulic table against water depth.
//
// Depths are measured from the lowest profile point (z_min). Positions on
// a section are measured along s only, whatever operation refreshes them.
//
// Properties line (one text line, the section's record in the sections
// file): seventeen values separated by commas, no comma at the end:
//   attribute_int_1, attribute_int_2        I12
//   attribute_real                          F15.8
//   attribute_flag_1, attribute_flag_2      "#TRUE# " or "#FALSE#"
//   section_number                          I12
//   trace start x, y; trace end x, y;
//   bed point x, y; left bank x, y;
//   right bank x, y                         F15.8 each
//   attribute_flag_3                        "#TRUE# " or "#FALSE#"
// A real too wide for F15.8 is written in full instead of as asterisks, so
// that the line still reads back (it is read free-format).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "geometry/vector.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

class ZONES;

// Bank distance meaning "not set" (and the value placement leaves).
inline constexpr double bank_not_set = 99999.0;

// The most depth levels a hydraulic table takes (32 MB of rows): a step that
// cuts a section's depth into more is a million times finer than the
// section, which no model steps through, and is refused.
inline constexpr std::int32_t max_table_levels = 1 << 20;

struct PROPERTIES_CROSS_SECTION {
  // Free attributes: stored, read and written, not interpreted.
  std::int32_t attribute_int_1 = 0;
  std::int32_t attribute_int_2 = 0;
  double attribute_real = 0.0;
  bool attribute_flag_1 = false;
  bool attribute_flag_2 = true;
  // Position of the section in its set.
  std::int32_t section_number = 0;
  // Plan ends of the trace (the section line): the same vertex objects as
  // the two vertices of `trace`.
  std::shared_ptr<VERTEX> trace_end;
  std::shared_ptr<VERTEX> trace_start;
  // x: distance of the bank from trace_start along the trace, bank_not_set
  // when not set; y: stored, not interpreted.
  VERTEX left_bank;
  VERTEX right_bank;
  // Where the trace crosses its support vector.
  std::shared_ptr<VERTEX> bed_point;
  bool attribute_flag_3 = false;
  double support_position = 0.0;
  // The support vector that crosses the trace, a vector of the zone set
  // searched (not owned); null when none does.
  VECTOR* support_vector = nullptr;
  // Crossings of the trace with the bank polylines: the vertices inserted
  // into those polylines, held by both.
  std::shared_ptr<VERTEX> left_bank_crossing;
  std::shared_ptr<VERTEX> right_bank_crossing;
  VECTOR trace;
};

class CROSS_SECTION : public VECTOR {
 public:
  PROPERTIES_CROSS_SECTION properties;
  // Column 1 depth, 2 wetted area, 3 wetted perimeter, 4 top width (with 4
  // columns); column 1 is the abscissa.
  TABULAR_VALUES table;
  // Box of the profile, set by compute_table_cross_section.
  double s_min = 0.0;
  double z_min = 0.0;
  double s_max = 0.0;
  double z_max = 0.0;

  CROSS_SECTION() = default;
  // The vector's bare image (used false), the section's fields as declared.
  explicit CROSS_SECTION(DeclaredValues bare) : VECTOR(bare) {}

  // The properties line (see above) and its end of line. Error when the
  // trace ends or the bed point were never set.
  void write_properties_vector(std::string& out) const override;
  // Reads one properties line: the trace ends and the bed point become new
  // 2-D vertices (the previous ones are released by their last holder) and
  // the trace is rebuilt from them. A flag is true exactly when its text is
  // "#TRUE#". FileContentError (file and line) for a line that does not
  // read as seventeen values.
  void read_properties_vector(ftn::ListReader& reader) override;
  // The position update measured along s only (|s2 - s1| per segment),
  // whatever the options.
  void update_positions_vector(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                               bool planar = false, bool x_only = false) override;

  // Builds the hydraulic table: one row per depth level (every distinct
  // vertex elevation above z_min, and with a step every multiple of it
  // from the vertex elevation below inside wider gaps), then with a wall
  // height H > 0 one row for vertical walls H above the last level.
  // columns 0 (or none) means 4; 3 drops the width. Also sets the box.
  // ArgumentError naming the section, the table unchanged, for more than
  // max_table_levels levels.
  void compute_table_cross_section(std::optional<std::int32_t> columns = std::nullopt,
                                   std::optional<double> step = std::nullopt,
                                   std::optional<double> wall_height = std::nullopt);
  // Wetted area, perimeter and top width at a depth above z_min. The area
  // of a stretch where s runs backwards (an overhang) is subtracted.
  void hydraulic_properties_cross_section(double depth, double& area, double& perimeter,
                                          double& width) const;
  // The first used vector (zones in order, vectors in order) that crosses
  // the trace's segment: bed_point, support_position and support_vector are
  // set from it; nothing changes when none crosses. Error without a trace.
  void find_intersecting_vector_cross_section(const ZONES& zones);
  // Moves the trace ends to the bank distances (0 and the trace length for
  // a bank not set) and keeps the profile between them in s; the bank
  // distances become bank_not_set. Nothing when neither bank is set. Error
  // without a trace, or for a trace of zero length.
  void place_banks_cross_section();
  // Bank distances from the first crossing of the trace with each bank
  // polyline (walking that polyline); every crossing is inserted into the
  // bank polyline, and the first is kept as the bank crossing. Without a
  // crossing: left 0, right the trace length. Error without a trace.
  void find_banks_cross_section(VECTOR& left, VECTOR& right);
  // Appends the section's 3-D chain to out (first and last vertex at the
  // trace ends, inner ones along the trace at s - s_first, z the
  // elevations) and names out after the section. Error for an empty
  // profile, without a trace or for a trace of zero length.
  void to_3d_cross_section(VECTOR& out) const;

 private:
  // The trace ends, or Error naming the operation when they were never set.
  void require_trace(const char* operation) const;
};

}  // namespace vorozo
