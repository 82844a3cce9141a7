// Boundary conditions of a two-dimensional scenario given by polylines: a
// ".cl" file whose first item holds "$vec$" names a vector file and lists
// one record per condition. The scenario record holds these fields as its
// own (it derives from SCENARIO_CONDITIONS_2D_FV).
//
// The vector-file name on line 2 is read list-directed, so a name holding
// "/" or a blank must be quoted there; it is used as written, relative to
// the current directory when not absolute.
//
// Deviations: an empty ".cl" file counts as one without the marker (nothing
// is read); a count of records the rest of the file cannot hold is refused
// before memory is taken. The pause after the count warning is the
// console's question and never waits once input has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vorozo {

class ZONES;
namespace ftn {
class ListReader;
}

inline constexpr std::string_view polyline_conditions_marker = "$vec$";
inline constexpr std::string_view polyline_count_warning =
    "CAUTION: number of vectors for CL are different than the number of CL";

class SCENARIO_CONDITIONS_2D_FV {
 public:
  SCENARIO_CONDITIONS_2D_FV();
  virtual ~SCENARIO_CONDITIONS_2D_FV();
  SCENARIO_CONDITIONS_2D_FV(const SCENARIO_CONDITIONS_2D_FV&) = delete;
  SCENARIO_CONDITIONS_2D_FV& operator=(const SCENARIO_CONDITIONS_2D_FV&) = delete;

  std::int32_t condition_count = 0;
  // Column k (from 1) at [2(k-1)] and [2(k-1)+1]; see condition_pair.
  std::vector<std::int32_t> condition_pairs;
  std::unique_ptr<ZONES> condition_vectors;
  std::vector<std::int8_t> condition_kind;  // entry k at [k-1]
  std::vector<double> condition_value;      // entry k at [k-1]

  // condition_pairs(row, k), row 1 or 2, k from 1; not range-checked.
  std::int32_t condition_pair(int row, std::int32_t k) const {
    return condition_pairs[2 * static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(row - 1)];
  }

  // Reads the polyline conditions from a reader placed on line 2 of a
  // polyline ".cl" file, replacing what the record held. IoError or
  // FileContentError (file and line) for a missing or malformed vector
  // file, a count that is no integer, or fewer records than announced.
  virtual void read_cl_vectors_2d_fv(ftn::ListReader& reader);
};

// Opens folder/name + ".cl" (names joined with "/"); nothing happens when it
// does not exist or its first item lacks the marker, otherwise the record's
// read_cl_vectors_2d_fv reads the rest.
void read_cl_scenario_2d_fv(SCENARIO_CONDITIONS_2D_FV& scenario,
                            std::string_view scenario_directory, std::string_view scenario_name);

// Every vector of the set, plain ones and those with values (the polyline
// check above counts plain ones only).
struct ZONE_VECTOR_COUNT {
  std::int32_t count = 0;
  ZONES* zones = nullptr;  // not owned
};
void count_zone_vectors(ZONE_VECTOR_COUNT& record, ZONES& zones);

}  // namespace vorozo
