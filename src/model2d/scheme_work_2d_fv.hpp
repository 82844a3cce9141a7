// What the step of the 2-D model keeps beside the mesh's arrays: the mesh's
// links as row indices (each node's four borders, each border's two cells
// and its role), the cells' slopes and outflow factors, and per-chunk
// partial sums. Made once for the lists the model has (prepared_work), so
// that a step allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "model2d/scheme_2d_fv.hpp"

namespace vorozo {

class BORDER_FV_2D;
class MODEL_2D_FV;

// What a border is to the scheme.
enum class BorderRole : std::uint8_t {
  kFace,        // between two computed cells
  kWallInnerA,  // a wall of its computed cell A (left or lower)
  kWallInnerB,  // a wall of its computed cell B
  kIdle,        // no computed cell on either side: no flux
};
BorderRole border_role(const BORDER_FV_2D& border);

// Rows of nodes in a chunk of the array passes: per-chunk partial sums are
// added in chunk order, so that results do not depend on the thread count.
inline constexpr std::int32_t kRowsPerChunk = 512;

struct SchemeWork2D {
  // Lists the work was made for.
  std::int32_t nodes = 0;
  std::int32_t borders = 0;
  std::int32_t computed = 0;
  std::int32_t source_count = 0;
  std::int32_t dt_count = 0;
  std::int32_t trailing = 0;
  std::int32_t averaged = 0;

  // Per node row.
  std::vector<std::uint8_t> node_flags;   // kComputed, kHasTerms, kGivesDt
  std::vector<std::int32_t> side_border;  // left, right, bottom, top border rows
  std::vector<double> area;
  std::vector<scheme2d::Slopes> slopes_x;
  std::vector<scheme2d::Slopes> slopes_y;
  std::vector<double> theta;
  // Per border row.
  std::vector<std::int32_t> cell_a;
  std::vector<std::int32_t> cell_b;
  std::vector<BorderRole> role;
  std::vector<std::uint8_t> border_flags;  // kDifferentiated, kReconstructed, kAveraged
  std::vector<std::uint8_t> orientation;
  std::vector<double> length;
  std::vector<double> distance;
  // Per chunk of kRowsPerChunk node rows.
  std::vector<double> partial;
  std::vector<double> chunk_speed;
  // A cell rate per node row for the filling time (made on first use).
  std::vector<double> fill_rate;

  static constexpr std::uint8_t kComputed = 1;
  static constexpr std::uint8_t kHasTerms = 2;
  static constexpr std::uint8_t kGivesDt = 4;
  static constexpr std::uint8_t kDifferentiated = 1;
  static constexpr std::uint8_t kReconstructed = 2;
  static constexpr std::uint8_t kAveraged = 4;

  std::int32_t chunks() const noexcept { return (nodes + kRowsPerChunk - 1) / kRowsPerChunk; }
};

}  // namespace vorozo
