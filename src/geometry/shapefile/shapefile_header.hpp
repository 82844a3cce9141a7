// The 100-byte header shared by a shapefile's main file and index, the 8-byte
// record headers, and the index itself. The format counts lengths and offsets
// in 16-bit words; its first 28 header bytes, record headers and index
// entries are big-endian, everything else little-endian.
//
// Values are taken as stored (codes, version, reserved words, lengths); what
// the readers check is only what keeps them inside the files: the header
// must be there whole and the index must hold the entries its length counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

class BinaryFile;
class SHAPEFILE;

namespace shapefile {
inline constexpr std::int32_t kFileCode = 9994;
inline constexpr std::int32_t kVersion = 1000;
inline constexpr std::uint64_t kHeaderBytes = 100;
inline constexpr std::int32_t kHeaderWords = 50;
inline constexpr std::uint64_t kIndexEntryBytes = 8;
inline constexpr std::uint64_t kRecordHeaderBytes = 8;

// stem + extension, as the operating system opens it; the stem is not cut.
std::string file_of_stem(std::string_view stem, std::string_view extension);
}  // namespace shapefile

class WSMAINFILEHEADER {
 public:
  std::int32_t file_code = 0;
  std::array<std::int32_t, 5> reserved{};
  std::int32_t file_length = 0;  // 16-bit words, header included
  std::int32_t version = 0;
  std::int32_t shape_type = 0;
  double x_min = 0.0, y_min = 0.0, x_max = 0.0, y_max = 0.0;
  double z_min = 0.0, z_max = 0.0, m_min = 0.0, m_max = 0.0;

  // Reads the named file's header; with count, also (file_length - 50) / 4.
  // A file shorter than the header is a FileContentError.
  void read_main_header_shapefile(std::string_view file_name, std::int32_t* count = nullptr);
  // Creates (or empties) the named file and writes the header as stored.
  void write_main_header_shapefile(std::string_view file_name) const;
  // Every field of source but file_length, which becomes 0.
  void assign_main_header_shapefile(const WSMAINFILEHEADER& source);

  // The 100 bytes from and to an open file.
  void read_from(BinaryFile& file);
  void write_to(BinaryFile& file) const;

  bool operator==(const WSMAINFILEHEADER&) const = default;
};

struct WSMAINFILERECORDHEADER {
  std::int32_t record_number = 0;   // from 1
  std::int32_t content_length = 0;  // 16-bit words, record header excluded

  bool operator==(const WSMAINFILERECORDHEADER&) const = default;
};

struct WSINDEXFILERECORDHEADER {
  std::int32_t offset = 0;          // of the record header in the main file, words
  std::int32_t content_length = 0;  // words

  bool operator==(const WSINDEXFILERECORDHEADER&) const = default;
};

class SHAPEINDEX {
 public:
  SHAPEFILE* parent = nullptr;
  WSMAINFILEHEADER header;
  std::vector<WSINDEXFILERECORDHEADER> records;  // entry i at [i - 1]
  std::int32_t nb_records = 0;

  // Entry i, 1..nb_records.
  const WSINDEXFILERECORDHEADER& record(std::int32_t i) const;

  void read_shapeindex(std::string_view stem);
  // The stem's ".shx" header; nb_records = (file_length - 50) / 4.
  void read_index_header_shapefile(std::string_view stem);
  // The entries; a file too short for nb_records of them is a FileContentError.
  void read_index_shapefile(std::string_view stem);
  void write_shapeindex(std::string_view stem) const;
  void write_index_header_shapefile(std::string_view stem) const;
  // Into the existing ".shx", after its header; records must hold nb_records.
  void write_index_shapefile(std::string_view stem) const;
};

}  // namespace vorozo
