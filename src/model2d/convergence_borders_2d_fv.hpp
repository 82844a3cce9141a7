// Sections of borders across the flow of the 2-D model (a river's
// cross-section, say), each summing the discharge through its borders
// into a history keyed by time, and the text files that name them and
// receive their histories.
//
// A sections file: a section count m, then per section a border count k
// and k records "i j code" (global cell indices from 1; code 2 the border
// between cells (i - 1, j) and (i, j), any other code the one between
// (i, j - 1) and (i, j)), numbers in free form. The reader parses the
// whole file before it touches the holder, so a malformed file leaves the
// holder as it was.
//
// Where the file leaves a choice:
// - every border read takes the sign +1 (a section's value weights each
//   border by its sign and refuses one listed without it), and goes into
//   the model's average_borders with flux averaging, unless it is there
//   already, so its flux sums hold the last step's discharge;
// - reading into a holder that holds sections releases them first;
// - a holder without sections writes an empty history file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/border_lists.hpp"

namespace vorozo {

class MODEL_2D_FV;
class MONITORED_NODES_2D_FV;

// The sections a model watches; they name borders the mesh owns.
class CONVERGENCE_BORDERS_2D {
 public:
  std::vector<INTEGRATED_BORDER_NORMAL_DISCHARGE> sections;  // in file order
  std::int32_t number_of_sections = 0;
};

// The growth step a section's set-up gives its border list and its signs.
inline constexpr std::int32_t kSectionGrowthStep = 50;
// The history a read section starts with: it keeps at least the last
// 900 s, and stores within 5 s of the newest entry replace it.
inline constexpr double kSectionHistorySpan = 900.0;
inline constexpr double kSectionHistoryStep = 5.0;

// Empties the section: no border (its storage kept, or one empty entry
// made), no sign, both growth steps kSectionGrowthStep, which it returns.
// The history is left alone.
std::int32_t init_integrated_border_normal_discharge(INTEGRATED_BORDER_NORMAL_DISCHARGE& section);
// The history afresh as a span ring holding (key 0, value 0) with the
// given span and step, which history_args keeps; earlier values are lost.
void set_window_integrated_border_normal_discharge(INTEGRATED_BORDER_NORMAL_DISCHARGE& section,
                                                   double span, double step);
// The same for a list of monitored cells, whose selected_unknown becomes n.
void set_window_indexed(MONITORED_NODES_2D_FV& list, std::int32_t n, double span, double step);

// One border record of a sections file.
struct ConvergenceBorderRecord2D {
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int32_t code = 0;
};
using ConvergenceBorderSection2D = std::vector<ConvergenceBorderRecord2D>;

// The sections of the file, in file order; a count below 1 gives none, a
// border count below 1 an empty section. IoError when the file cannot be
// read, FileContentError naming the file and the record for a missing,
// short or unreadable record, or a count the file cannot hold.
std::vector<ConvergenceBorderSection2D> read_convergence_border_sections_2d(
    const std::string& path);
void write_convergence_border_sections_2d(const std::string& path,
                                          const std::vector<ConvergenceBorderSection2D>& sections);

// Fills the holder from the named file (trailing blanks ignored): one
// section per file section, set up as init_integrated_border_normal_discharge
// and set_window_integrated_border_normal_discharge (kSectionHistorySpan,
// kSectionHistoryStep) make it, holding the borders its records designate
// on the model's mesh. A record whose two cells carry no node writes "Un
// bord de convergence n est pas attribue" on the console and is skipped.
void read_convergence_borders_2d(CONVERGENCE_BORDERS_2D& holder, std::string_view file_name,
                                 MODEL_2D_FV& model);
// One line per entry of section 1's history, oldest first: with with_time
// the entry's key (F12.6) and a TAB, then each section's entry of the same
// rank (F12.6) and a TAB. The file is created or overwritten. IoError
// naming the file when it cannot be written; ArgumentError when
// number_of_sections passes the sections held.
void write_convergence_borders_2d(const CONVERGENCE_BORDERS_2D& holder, std::string_view file_name,
                                  bool with_time = false);
// Frees every entry of every section's history.
void delete_convergence_borders_2d(CONVERGENCE_BORDERS_2D& holder);
// Each section's total discharge pushed onto its history with key time.
void push_convergence_borders_2d_fv(CONVERGENCE_BORDERS_2D& holder, double time);

}  // namespace vorozo
