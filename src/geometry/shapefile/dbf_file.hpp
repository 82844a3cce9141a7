// The attribute table of a shapefile set: a dBASE III table, the stem's
// ".dbf", one record per shape. Every value stays text: the writer puts each
// cell's text in its field whatever the type letter, the reader keeps each
// field's bytes.
//
// The reader checks what locates the cells: the header length must be
// 32n + 33 for the n fields it gives, every field at least one byte wide,
// the record length must hold the fields and the flag, and the file must
// hold every record (bytes after them, such as the end-of-file mark 0x1A,
// are ignored), so the cells never outnumber the file's bytes. The writer
// refuses what the format does not allow: widths of 0 or above 255, decimal
// counts above 255, a header or record above 32767 bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/character_table.hpp"

namespace vorozo {

class SHAPEFILE;

class DBF_FILE : public DYNAMIC_LIST_OF_CHARACTER {
 public:
  SHAPEFILE* parent = nullptr;
  std::uint8_t year = 0;  // year - 2000, low 8 bits
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t version = 0;

  // version 3 and today's local date from current_clock().
  void set_date_dbf();
  // The stem's ".dbf" into the table; IoError when it cannot be read,
  // FileContentError when its layout does not hold.
  void read_dbf(std::string_view stem);
  // The table into the stem's ".dbf", replaced whole.
  void write_dbf(std::string_view stem) const;
};

}  // namespace vorozo
