// Exfiltration zones: groups of cells through which water leaves a model by
// an outflow law (a weir on the zone's mean level, a weir cell by cell, a
// quadratic law of the level). Once per step the holder computes each
// zone's rate from the water in its cells, then subtracts it from one
// variable of each cell (a source term): every target is cleared first, so
// a cell of several zones loses the sum of their outflows.
//
// Cells are reached only through MESH_GEN::get_pointer_to_unknown (1 the
// target, 6 the depth, 7 the bed level). A cell that the mesh gives no
// address for stays in the lists and is left out of the laws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorozo {

namespace ftn {
class ListReader;
}
class MESH_GEN;
class ZONES;
struct CellAddress;

class EXFILTRATION_ZONE {
 public:
  // Laws.
  static constexpr std::int32_t kWeirOnMeanLevel = 1;
  static constexpr std::int32_t kWeirOnCellLevel = 2;
  static constexpr std::int32_t kWeirOnCellDepth = 3;
  static constexpr std::int32_t kQuadratic = 4;

  MESH_GEN* mesh = nullptr;  // not owned; its dx and cell_measure enter the laws
  std::int32_t number = 0;   // position in the holder, from 1
  // Entry c - 1 for cell c; the values belong to the mesh.
  std::vector<double*> cells;    // the variable the outflow is taken from
  std::vector<double*> depths;   // water depth
  std::vector<double*> bottoms;  // bed level
  std::vector<double> coefficients;
  std::vector<double> weights;  // laws 1 and 4
  double zone_area = 0.0;
  std::int32_t nb_cells = 0;
  std::int32_t kind = 0;  // the law; any other value takes nothing out
  std::int32_t nb_coefficients = 0;
  double mean_level = 0.0;      // over the wet cells (laws 1 and 4)
  double value = 0.0;           // rate of the current step
  double* value_ref = nullptr;  // the rate being applied; not owned

  EXFILTRATION_ZONE() = default;
  EXFILTRATION_ZONE(const EXFILTRATION_ZONE&) = delete;
  EXFILTRATION_ZONE& operator=(const EXFILTRATION_ZONE&) = delete;
  EXFILTRATION_ZONE(EXFILTRATION_ZONE&&) noexcept = default;
  EXFILTRATION_ZONE& operator=(EXFILTRATION_ZONE&&) noexcept = default;

  // Coefficients a law needs: 2 for laws 1 to 3, 3 for law 4, else 0.
  static std::int32_t coefficients_needed(std::int32_t law) noexcept;

  // The law, the coefficient count and the coefficients, each read starting
  // a record of its own. FileContentError naming the file, the line and the
  // zone when the file ends, an item is not a number, the count is negative
  // or more records than the file holds, or the law needs more coefficients.
  void read_exfiltration_zone(ftn::ListReader& file);
  // mean_level and value from the water in the cells. Laws 1 and 4 with no
  // wet cell: value 0, mean_level kept. A zone with fewer coefficients than
  // its law needs, or on a mesh without cell measure, changes nothing.
  void update_exfiltration_zone_value() noexcept;
  // Every target of the first nb_cells cells to 0.
  void reset_cells_exfiltration_zone() noexcept;
  // Subtracts *value_ref by the law from every cell that has all three
  // addresses; nothing without value_ref.
  void apply_exfiltration_zone_value() noexcept;

  // Entry c (from 0) becomes the mesh's addresses 1, 6 and 7 of the
  // cell, with weight; the entry must exist.
  void link_exfiltration_zone_cell(std::size_t c, const CellAddress& at, double weight);
  // n empty entries (0 below 1); nb_cells := n.
  void allocate_exfiltration_zone_cells(std::int32_t n);
};

class EXFILTRATION_ZONES {
 public:
  std::vector<EXFILTRATION_ZONE> zones;  // zone z at [z - 1]
  std::int32_t number_of_zones = 0;

  // Reads the zone file, then links the zones to the cells of a
  // zone-number array (any array file; real values rounded half away from
  // zero; 0 or less: no zone). The array is used on the mesh's grid only:
  // the same cell sizes and an origin whole cells away (the indices then
  // shift); otherwise a stop entry in the mesh's log names it and no zone
  // gets a cell. A cell of a number above the zone count is logged, once
  // per cell, and left out. What the holder held is replaced, once both
  // files have been read. Errors of the zone file and of the array reader.
  void read_exfiltration_zones(std::string_view zone_file, std::string_view array_file,
                               MESH_GEN& mesh);
  // Reads the zone file, then links zone z to the mesh's cells whose points
  // lie inside the polygons of zone z of zone_set: each cell's weight is its
  // area covered by them over the cell's area (a cell met twice counts once),
  // zone_area the covered area of the linked cells. ArgumentError when
  // zone_set holds fewer zones than the file; errors of the zone file.
  void read_exfiltration_zones_from_polygons(std::string_view zone_file, ZONES& zone_set,
                                             MESH_GEN& mesh);
  // The zone file: a count, then each zone as read_exfiltration_zone reads
  // it, on mesh. Zones numbered from 1; nothing linked. The holder is not
  // touched.
  static std::vector<EXFILTRATION_ZONE> read_exfiltration_zone_file(std::string_view zone_file,
                                                                    MESH_GEN& mesh);

  void update_exfiltration_values() noexcept;
  // Clears the targets of every zone, then each zone subtracts its value.
  void apply_exfiltration_to_cells() noexcept;
};

}  // namespace vorozo
