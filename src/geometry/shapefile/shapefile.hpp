// A shapefile set: the ".shp", ".shx" and ".dbf" of one stem, held as the
// index, the main file with its records of one shape type, and the
// attribute table. Writers fill every count, length, offset and bound before
// write_shapefile; only the main file's length is measured when left at 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "geometry/shapefile/dbf_file.hpp"
#include "geometry/shapefile/shape_records.hpp"
#include "geometry/shapefile/shapefile_header.hpp"

namespace vorozo {

class SHAPEFILE_SINGLESHAPETYPE {
 public:
  SHAPEFILE* parent = nullptr;
  WSMAINFILEHEADER header;
  std::vector<std::unique_ptr<SHAPES>> shapes;  // record i at [i - 1]
  std::int32_t nb_records = 0;

  // Record i, 1..nb_records.
  SHAPES& shape(std::int32_t i) const;

  // file_code 9994 and version 1000 in the header.
  void init_records_shapefile();
  void read_records_header_shapefile(std::string_view stem);
  // Every record the index lists. A header shape type other than the 13
  // record types is a FileContentError ("unsupported shape type").
  void read_records_shapefile(std::string_view stem);
  void write_records_header_shapefile(std::string_view stem) const;
  void write_records_shapefile(std::string_view stem) const;
};

class SHAPEFILE {
 public:
  SHAPEFILE() { link_shapefile(); }
  // The parts point back at their set, which therefore stays where it is.
  SHAPEFILE(const SHAPEFILE&) = delete;
  SHAPEFILE& operator=(const SHAPEFILE&) = delete;

  SHAPEINDEX index;
  SHAPEFILE_SINGLESHAPETYPE main;
  DBF_FILE dbf;

  void link_shapefile();
  // What writers derive from the records in place: the links, record numbers
  // 1..n, content lengths (2 for a null record), both record counts, the
  // index entries one after the other from word 50, and the index header
  // (the main header with file length 50 + 4n). The main header's type,
  // bounds and ranges are the writer's.
  void index_records();
  // The ".dbf" first, then the index, the main header and the records.
  void read_shapefile(std::string_view stem);
  void write_shapefile(std::string_view stem);
};

}  // namespace vorozo
