// Forced exchanges: pairs of cells of a drainage grid whose flow is forced
// from the first into the second, read from a text file. The first line
// holds "INDEX" (pairs of 1-based cell indices i_up j_up i_down j_down) or
// "COORDINATES" (pairs of points x_up y_up x_down y_down in local
// coordinates), any case, quoted or not; every further non-blank line is
// one pair, its values separated by blanks or commas.
//
// Blank lines are not pairs. A pair line that does not read as four
// numbers, or a missing file, is the library's error naming the file and
// the line. Attaching skips, with a log line giving its line number, a
// pair naming a cell outside the grid or a cell without a drainage node.
// Marks are 32-bit: +k at the upstream cell of pair k, -k at its downstream
// cell, for any number of pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

class DRAINAGE_BASIN;
class NODE_2D_FD_BASIN;

struct FORCED_EXCHANGE {
  double x_up = 0.0;
  double y_up = 0.0;
  double x_down = 0.0;
  double y_down = 0.0;
  std::int32_t i_up = 0;
  std::int32_t j_up = 0;
  std::int32_t i_down = 0;
  std::int32_t j_down = 0;
  NODE_2D_FD_BASIN* node_up = nullptr;
  NODE_2D_FD_BASIN* node_down = nullptr;
  std::int32_t line = 0;  // line of the pairs file, from 1
};

// What a pairs file holds before any grid is consulted.
struct CoupledPairsText {
  enum class Kind { index, coordinates };
  Kind kind = Kind::index;
  // The four numbers of each pair line, with the line number.
  struct Pair {
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t line = 0;
  };
  std::vector<Pair> pairs;
};

// Reads text as a pairs file named file (for messages). The message of a
// bad keyword goes to the console before the FileContentError.
CoupledPairsText parse_coupled_pairs(std::string_view text, const std::string& file);
// The file read whole; IoError when it cannot be read.
CoupledPairsText read_coupled_pairs_file(const std::string& file);
// Text that parses back to the same pairs (line numbers aside).
std::string format_coupled_pairs(const CoupledPairsText& pairs);

class LIST_FORCED_EXCHANGE {
 public:
  static constexpr std::string_view no_file = "N-O";

  std::vector<FORCED_EXCHANGE> exchanges;
  // nx x ny marks, i fastest, empty until attached.
  std::vector<std::int32_t> cell_marks;
  std::int32_t marks_nx = 0;
  std::int32_t marks_ny = 0;
  std::int32_t count = 0;
  DRAINAGE_BASIN* grid = nullptr;
  std::string file_name = std::string(no_file);

  virtual ~LIST_FORCED_EXCHANGE() = default;

  // Reads the pairs of file_name with the grid's geometry (origin minus
  // translation, dx, dy); "N-O" reads nothing. Every pair is kept.
  virtual void read_coupled_pairs_forced_exchanges();
  // Stores the name (when given) and the grid, reads the pairs, drops those
  // outside the grid or without a node (a log line each), then marks their
  // cells and links each upstream node to its downstream node.
  virtual void attach_nodes_forced_exchanges(DRAINAGE_BASIN& basin,
                                             std::optional<std::string_view> name = {});

  std::int32_t mark(std::int32_t i, std::int32_t j) const noexcept {
    return cell_marks[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(marks_nx) +
                      static_cast<std::size_t>(i - 1)];
  }
  bool has_marks(std::int32_t nx, std::int32_t ny) const noexcept {
    return nx == marks_nx && ny == marks_ny &&
           cell_marks.size() == static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  }
};

}  // namespace vorozo
