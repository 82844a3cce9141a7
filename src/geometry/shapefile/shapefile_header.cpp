/*
 * Reads and writes the 100-byte header shared by a shapefile's main file and index, and the
 * index's table of record offsets and lengths. A header passes through a local byte buffer, where
 * each field is converted at its fixed offset with its own byte order. Loading an index takes the
 * header first, because its length field yields the nb_records that the entry step relies on.
 * Saving keeps that order too: the header step creates or empties the file, and the entry step
 * then updates it from byte 100.
 */
#include "geometry/shapefile/shapefile_header.hpp"

#include <algorithm>
#include <cassert>
#include <span>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace shapefile {
// Trailing blanks go before the extension is added, so a stem padded to a fixed width still names
// its file: "lake  " with ".shx" gives "lake.shx".
std::string file_of_stem(std::string_view stem, std::string_view extension) {
  std::string name(trim_trailing_blanks(stem));
  name += extension;
  return name;
}
}  // namespace shapefile

void WSMAINFILEHEADER::read_from(BinaryFile& file) {
  // Tested before the read so that the error can give the real size; a file of exactly 100 bytes
  // passes.
  if (file.size() < shapefile::kHeaderBytes) {
    throw FileContentError(
        file.path(), 0,
        "shorter than the 100-byte shapefile header (" + std::to_string(file.size()) + " bytes)");
  }
  unsigned char b[shapefile::kHeaderBytes];
  file.read_bytes_at(0, b, sizeof b);
  file_code = binary::load<std::int32_t>(b, Endian::big);
  for (std::size_t i = 0; i < reserved.size(); ++i)
    reserved[i] = binary::load<std::int32_t>(b + 4 + 4 * i, Endian::big);
  // The code and the five reserved words come first: 4 + 5 * 4 = 24.
  file_length = binary::load<std::int32_t>(b + 24, Endian::big);
  version = binary::load<std::int32_t>(b + 28);
  shape_type = binary::load<std::int32_t>(b + 32);
  // The order is that of the file, both minima before both maxima for x and y, then the z and m
  // pairs. The eight doubles end at 36 + 8 * 8 = 100.
  double* reals[] = {&x_min, &y_min, &x_max, &y_max, &z_min, &z_max, &m_min, &m_max};
  for (std::size_t i = 0; i < 8; ++i) *reals[i] = binary::load<double>(b + 36 + 8 * i);
}

// Mirrors read_from: an offset, a byte order or the order of the reals must change in both
// together. The reserved words are written back as they were read.
void WSMAINFILEHEADER::write_to(BinaryFile& file) const {
  unsigned char b[shapefile::kHeaderBytes];
  binary::store(b, file_code, Endian::big);
  for (std::size_t i = 0; i < reserved.size(); ++i)
    binary::store(b + 4 + 4 * i, reserved[i], Endian::big);
  binary::store(b + 24, file_length, Endian::big);
  binary::store(b + 28, version);
  binary::store(b + 32, shape_type);
  const double reals[] = {x_min, y_min, x_max, y_max, z_min, z_max, m_min, m_max};
  for (std::size_t i = 0; i < 8; ++i) binary::store(b + 36 + 8 * i, reals[i]);
  file.write_bytes_at(0, b, sizeof b);
}

void WSMAINFILEHEADER::read_main_header_shapefile(std::string_view file_name, std::int32_t* count) {
  BinaryFile file(std::string(file_name), BinaryFile::Mode::read);
  read_from(file);
  // A main header is taken without any test of its stored length; only a caller that wants a count
  // needs the length to be sound.
  if (!count) return;
  // The index's length locates its entries: it must cover the header and
  // stay within the file, in 64 bits since it is read as 16-bit words.
  const std::int64_t words = file_length;
  // The lower bound comes first, so a negative length never reaches the unsigned cast. A file of
  // 124 bytes accepts 50 to 62 words; 62 gives (62 - 50) / 4 = 3 entries, and a remainder is
  // dropped by the integer division.
  if (words < shapefile::kHeaderWords || static_cast<std::uint64_t>(2 * words) > file.size()) {
    throw FileContentError(file.path(), 0,
                           "the index length of " + std::to_string(words) +
                               " 16-bit words is below its 100-byte header or beyond the file of " +
                               std::to_string(file.size()) + " bytes");
  }
  *count = static_cast<std::int32_t>((words - shapefile::kHeaderWords) / 4);
}

void WSMAINFILEHEADER::write_main_header_shapefile(std::string_view file_name) const {
  BinaryFile file(std::string(file_name), BinaryFile::Mode::create);
  write_to(file);
  // Closed before returning, since write_index_shapefile opens the same file again.
  file.close();
}

void WSMAINFILEHEADER::assign_main_header_shapefile(const WSMAINFILEHEADER& source) {
  *this = source;
  file_length = 0;
}

const WSINDEXFILERECORDHEADER& SHAPEINDEX::record(std::int32_t i) const {
  // The bound is the number of entries held, not nb_records. The test disappears under NDEBUG, so
  // callers must keep i in range themselves.
  assert(i >= 1 && static_cast<std::size_t>(i) <= records.size());
  return records[static_cast<std::size_t>(i - 1)];
}

void SHAPEINDEX::read_shapeindex(std::string_view stem) {
  read_index_header_shapefile(stem);
  read_index_shapefile(stem);
}

void SHAPEINDEX::read_index_header_shapefile(std::string_view stem) {
  header.read_main_header_shapefile(shapefile::file_of_stem(stem, ".shx"), &nb_records);
}

void SHAPEINDEX::read_index_shapefile(std::string_view stem) {
  BinaryFile file(shapefile::file_of_stem(stem, ".shx"), BinaryFile::Mode::read);
  // Cleared ahead of the count test, so an empty index or a failed read does not keep the entries
  // of an earlier one.
  records.clear();
  if (nb_records <= 0) return;
  const std::uint64_t size = file.size();
  // Computed from nb_records rather than from the header's length, since the two are separate
  // public fields. Three records need 100 + 8 * 3 = 124 bytes.
  const std::uint64_t needed = shapefile::kHeaderBytes +
                               shapefile::kIndexEntryBytes * static_cast<std::uint64_t>(nb_records);
  if (size < needed) {
    throw FileContentError(file.path(), 0,
                           "the index header counts " + std::to_string(nb_records) +
                               " records, which need " + std::to_string(needed) +
                               " bytes, but the file holds " + std::to_string(size));
  }
  std::vector<std::int32_t> words(2 * static_cast<std::size_t>(nb_records));
  file.read_array_at(shapefile::kHeaderBytes, std::span<std::int32_t>(words), Endian::big);
  records.resize(static_cast<std::size_t>(nb_records));
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = {words[2 * i], words[2 * i + 1]};
}

void SHAPEINDEX::write_shapeindex(std::string_view stem) const {
  write_index_header_shapefile(stem);
  write_index_shapefile(stem);
}

void SHAPEINDEX::write_index_header_shapefile(std::string_view stem) const {
  // The length the entries written give: one read from a file may count a
  // part of an entry that is not written back.
  WSMAINFILEHEADER written = header;
  // Three entries give 50 + 4 * 3 = 62 words; a negative count is written as a bare header of 50.
  written.file_length = static_cast<std::int32_t>(shapefile::kHeaderWords +
                                                  4 * std::int64_t{std::max(nb_records, 0)});
  written.write_main_header_shapefile(shapefile::file_of_stem(stem, ".shx"));
}

void SHAPEINDEX::write_index_shapefile(std::string_view stem) const {
  const std::string name = shapefile::file_of_stem(stem, ".shx");
  const std::size_t n = static_cast<std::size_t>(std::max(nb_records, 0));
  // Checked before the file is opened, so a short list throws without touching the entries on
  // disk. Entries beyond nb_records are not written.
  if (records.size() < n) {
    throw ArgumentError(name + ": the index counts " + std::to_string(nb_records) +
                        " records but holds " + std::to_string(records.size()) + " entries");
  }
  std::vector<std::int32_t> words(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    words[2 * i] = records[i].offset;
    words[2 * i + 1] = records[i].content_length;
  }
  // Update mode keeps the header already in the file; create mode would empty it.
  BinaryFile file(name, BinaryFile::Mode::update);
  file.write_array_at(shapefile::kHeaderBytes, std::span<const std::int32_t>(words), Endian::big);
  file.close();
}

}  // namespace vorozo
