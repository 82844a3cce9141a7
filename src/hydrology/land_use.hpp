// The land-use inputs of a sub-basin set: the mapping file that turns the
// map's land-use codes into class numbers, and the split of a polygon
// record's rings into zones the fill can take one outer ring at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorozo {

class ZONES;

// "Landuse_index_transform.txt": N and C on the first line, then N lines
// of a code and its class, read free-format.
struct LANDUSE_MAPPING {
  std::int32_t nb_classes = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // (code, class), file order
};

// IoError when the file cannot be read; FileContentError naming the file
// and line for a value that is not an integer, a negative count, fewer
// entries than announced, an entry whose class lies outside 1..C, or a C
// above both 6 and the largest class an entry names.
LANDUSE_MAPPING read_landuse_mapping(const std::string& file);
// The text read_landuse_mapping reads back as the same mapping.
std::string format_landuse_mapping(const LANDUSE_MAPPING& mapping);

// A zone for each outer ring of each record (a zone of records with its
// parts as polylines with values), holding that ring first and then its
// holes. A clockwise ring is an outer ring; a counter-clockwise one is a
// hole of the innermost outer ring of its record that contains a vertex of
// it lying off that ring, or a zone of its own when none does. Records of
// one part are taken as they stand; records without parts give no zone.
// The polylines are shared with records, values and all. record_of_zone
// receives each new zone's record number (from 1).
void split_rings_into_zones(const ZONES& records, ZONES& out,
                            std::vector<std::int32_t>& record_of_zone);

}  // namespace vorozo
