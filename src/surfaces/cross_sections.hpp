// The cross sections of a one-dimensional channel model: a zone set whose
// zone 1 holds the sections (one CROSS_SECTION per polyline), with the
// support vectors of the reaches (the river axes, as read from the
// skeleton vector file), their resampled 3-D polylines and (s, 0, z)
// profiles, the number of sections in use at the front of zone 1, and the
// model's directory and simulation name.
//
// Zone 1 is the only zone the set's operations look at; an operation on a
// set without it is an Error.
//
// Files:
//   sections file (".sxy"), text, read and written (cross_section_files.cpp):
//     K                                   free-format integer
//     K profiles: vertex count n (I8), then n lines s + dx, z + dy (2F15.6)
//     K again                             free-format integer
//     K properties lines                  cross_section.hpp
//   JSON export: per section "sect<i>.curvi", ".fromleftbank", ".elevation",
//     ".x", ".y", ".x_raw", ".y_raw", ".fromleftbank_raw", ".bed_s",
//     ".bed_x", ".bed_y", ".left_s", ".right_s", after "nbsect", then
//     "skeleton.curvi", ".x", ".y"; keys in the order they are added.
//   ".lengths": the segment count, then per segment of the used resampled
//     support vectors its zone, vector and segment indices (I12 and a TAB
//     each) and its length (F15.8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/zone.hpp"
#include "parameters/tabular_values.hpp"
#include "surfaces/cross_section.hpp"

namespace vorozo {

class CROSS_SECTIONS : public ZONES {
 public:
  // The support vectors as read from the skeleton vector file.
  ZONES support_zones;
  // Per support zone with a used vector, the resampled 3-D polylines...
  ZONES support_vecz;
  // ...and their (s, 0, z) profiles.
  ZONES support_lengths;
  // Sections in use at the front of zone 1: the sections file writes that
  // many.
  std::int32_t nb_sections_kept = 0;
  std::string directory;
  std::string simulation_name;

  CROSS_SECTIONS() = default;

  // The sections file in place of the vector file; the last argument of
  // each is accepted and not used.
  void read_zones(std::string_view file_name, double tx = 0.0, double ty = 0.0,
                  bool use_file_translation = false) override;
  void write_zones(std::string_view file_name, double tx = 0.0, double ty = 0.0,
                   bool use_stored_translation = false) const override;

  // Replaces the zones by one zone "all_cross_sections" holding the K
  // sections of the file ("cross_section_1", ...), profiles taken as
  // (s - dx, z - dy); translation 0, not 3-D, nb_sections_kept K. IoError
  // when the file cannot be read; FileContentError naming the file (and
  // the line) when it is malformed, ends early or gives a second count
  // other than K; the set is then left as it was.
  void read_cross_sections(std::string_view file_name, double dx = 0.0, double dy = 0.0);
  // Writes the first nb_sections_kept sections of zone 1, profiles as
  // (s + dx, z + dy). Error without zone 1, with fewer sections than that
  // or an entry that is not a section; IoError when the file cannot be
  // written.
  void write_cross_sections(std::string_view file_name, double dx = 0.0, double dy = 0.0) const;
  // The JSON export of the kept sections and the first support vector,
  // chains densified at the step in plan; plan coordinates get (tx, ty),
  // or the set's translation with use_own_translation. An entry of zone 1
  // that is not a section is skipped. Error without zone 1 or without a
  // first support vector; ArgumentError for a step <= 0; IoError when the
  // file cannot be written.
  void write_json_cross_sections(std::string_view file_name, double step, double tx = 0.0,
                                 double ty = 0.0, bool use_own_translation = false) const;
  // The ".lengths" file of support_vecz, named directory "/" simulation
  // name ".lengths". A closed vector's closing segment is left out of the
  // count and the lines alike.
  void write_lengths_cross_sections() const;

  // The section at position i (from 1) of zone 1, the object itself; null
  // when the entry is not a section or i is outside the list. Error
  // without zone 1.
  CROSS_SECTION* get_cross_section(std::int32_t i) const;

  // The table blended between the tables of two sections with weight w (0:
  // a's values, 1: b's), one row per distinct depth of the two, as many
  // columns as the wider (a 3-column table gets its width from its area
  // by the trapezoid rule). The tables' lookup state changes. Error when a
  // table was never computed; ArgumentError for column counts that differ
  // other than 3 and 4.
  static TABULAR_VALUES build_table_cross_sections(CROSS_SECTION& a, CROSS_SECTION& b, double w);
  // build_table_cross_sections on sections i and j of zone 1. ArgumentError
  // when either position names no section.
  TABULAR_VALUES get_tabular_cross_sections(std::int32_t i, std::int32_t j, double w) const;

 private:
  // Zone 1, or Error naming the operation.
  ZONE& sections_zone(const char* operation) const;
};

}  // namespace vorozo
