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
//   model directory D, simulation N (geometry_exports.cpp): D/N ".vecz",
//     "_lengths.vecz" (vector files, translation 0 0), ".lengths", node
//     tables D "tv_" z "_" v "_" n ".tv", and R records in
//     ".gtv": R, then per record k (I12), TAB, the table name;
//     ".ptv": R, then zone, vector, node, k (I12 each, TAB between);
//     ".banks": R, then zone, vector, node, k (I12), the left and right
//       bank values (F9.3), every field followed by a TAB.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/zone.hpp"
#include "parameters/tabular_values.hpp"
#include "surfaces/cross_section.hpp"

namespace vorozo {

class QUOR_REAL_2D;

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
  // get_cross_section for an entry that must be a section: Error naming the
  // operation when it is not.
  CROSS_SECTION& cross_section_at(std::int32_t i, const char* operation) const;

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

  // ---- Channel geometry (channel_geometry.cpp) ----
  // Sets up a model directory's channel geometry: the skeleton read into
  // support_zones and resampled, the sections read, crossed with the
  // support vectors, sorted, cut to their banks and tabulated, the
  // geometry files exported and the kept sections written to directory
  // "/" simulation name ".sxy". The caller checks beforehand that both
  // files exist and that the step is positive.
  void compute_tabular_values_and_vecz(std::string_view output_directory,
                                       std::string_view generic_file,
                                       std::string_view cross_sections, std::string_view skeleton,
                                       double curvi_Stepsize, double curvi_delta,
                                       std::int32_t nb_rel_tv, double dz_min,
                                       double vertical_walls);
  // support_vecz and support_lengths rebuilt from the used vectors of
  // support_zones: per support zone with a used vector, a zone of the same
  // name holding each used vector resampled at the step (3-D) and its (s,
  // 0, z) profile, named after it. Each support vector links to its
  // resampled polyline, which links to its profile.
  void derive_support_vectors_cross_sections(double step, double tolerance);
  // Every section of zone 1 takes the first used support vector that crosses
  // its trace. Error for an entry that is not a section.
  void find_intersections_cross_sections();
  // Zone 1 reordered: the sections that cross a support vector at the
  // front, reach by reach, each reach in ascending position along its
  // support vector; the others behind them with their used flag false.
  // nb_sections_kept becomes the number at the front (0 when none crosses).
  void sort_cross_sections();
  // place_banks_cross_section on every kept section.
  void place_banks_cross_sections();
  // find_banks_cross_section on every kept section (crossings inserted into
  // both polylines, positions refreshed in plan first), then with place the
  // sections cut to those banks.
  void find_banks_cross_sections(VECTOR& left, VECTOR& right, bool place = false);
  // The hydraulic table of every used section of zone 1; a step of 0 or
  // less is left out.
  void compute_tables_cross_sections(std::int32_t nb_rel_tv, double dz_min, double vertical_walls);

  // ---- Geometry exports (geometry_exports.cpp) ----
  // The files of a model directory D and simulation N: D/N ".vecz" and
  // "_lengths.vecz" (the resampled support vectors and their profiles, z
  // the bed elevation carried from the kept sections), ".lengths", one
  // hydraulic table per node of the resampled vectors, named D "tv_" zone
  // "_" vector "_" node ".tv" (D as given, no separator added), and the
  // index files ".gtv", ".ptv" and ".banks" of those tables. Along a reach
  // the bed and the tables are those of the first section before it, of
  // the last section beyond it, and blended linearly in s between two
  // sections. Error for a kept section whose support vector has no
  // resampled polyline.
  void export_geometry_cross_sections();
  // The kept sections as 3-D polylines (their used flags false) in one zone
  // of a vector file. Error for a section without profile or trace.
  void export_vectors_cross_sections(std::string_view file_name) const;

  // ---- Bed triangulation (bed_triangulation.cpp) ----
  // Replaces the sections by one zone of sections made from the used 3-D
  // traces, in order: profile (plan position along the trace, z), trace
  // ends and bed point (the ends' midpoint) in plan, numbered from 1, used
  // flag false, named "vector". The traces are zone 1 of the vector file
  // when a name is given, else the given zone. With neither, or with a file
  // that does not exist, writes "Nothing to do ! - Retry !" and changes
  // nothing. Error, nothing changed, for a used trace without vertices;
  // FileContentError for a vector file without a zone.
  void create_from_traces_cross_sections(const ZONE* traces = nullptr,
                                         std::optional<std::string_view> file_name = std::nullopt);
  // The river bed between the sections made from the traces, written into
  // the array: the axis (held by a new zone of support_zones) orders the
  // sections, the bank polylines (crossings inserted, running in that
  // order) cut them, and between each two consecutive sections a surface
  // lofted along the bank pieces sets the cells under it. With a base name
  // B: B ".sxy" and B ".json" once the banks are placed, B i ".tri" for pair
  // i. A section that misses a bank gets its console lines, then
  // "Problems encountered, please fix and retry !" and Error, the array
  // unchanged. A pair the loft refuses is skipped. Error for a bank piece
  // that does not run forward from one section to the next.
  void triangulate_bed_cross_sections(const ZONE& traces, VECTOR& left,
                                      std::shared_ptr<VECTOR> axis, VECTOR& right,
                                      QUOR_REAL_2D& array,
                                      std::optional<std::string_view> base = std::nullopt);

 private:
  // Zone 1, or Error naming the operation.
  ZONE& sections_zone(const char* operation) const;
};

}  // namespace vorozo
