/*
 * Reads, lays out and writes a whole shapefile set: attribute table, index and main file, all
 * named from one stem. The index gives the number of records in the main file and the place of
 * each, so it is read first and must agree with the records before a write. After records are
 * added, removed or resized, index_records renumbers them and rebuilds the entries;
 * write_shapefile then writes what the parts hold.
 */
#include "geometry/shapefile/shapefile.hpp"

#include <cassert>
#include <climits>
#include <string>

#include "core/binary_file.hpp"
#include "core/error.hpp"

namespace vorozo {

// Record numbers start at 1, so shape(1) is shapes[0]. The vector keeps ownership, and the record
// can be changed through this const method since unique_ptr does not pass constness on.
SHAPES& SHAPEFILE_SINGLESHAPETYPE::shape(std::int32_t i) const {
  assert(i >= 1 && static_cast<std::size_t>(i) <= shapes.size());
  return *shapes[static_cast<std::size_t>(i - 1)];
}

void SHAPEFILE_SINGLESHAPETYPE::init_records_shapefile() {
  header.file_code = shapefile::kFileCode;
  header.version = shapefile::kVersion;
}

void SHAPEFILE_SINGLESHAPETYPE::read_records_header_shapefile(std::string_view stem) {
  header.read_main_header_shapefile(shapefile::file_of_stem(stem, ".shp"));
  // The main header holds no record count, so the index must have been read first.
  nb_records = parent ? parent->index.nb_records : 0;
}

void SHAPEFILE_SINGLESHAPETYPE::read_records_shapefile(std::string_view stem) {
  BinaryFile file(shapefile::file_of_stem(stem, ".shp"), BinaryFile::Mode::read);
  // Tested once here so that the loop can use make_shape's result without a null check.
  if (!shapefile::make_shape(header.shape_type)) {
    throw FileContentError(file.path(), 0,
                           "unsupported shape type " + std::to_string(header.shape_type));
  }
  const std::int32_t n = std::max(nb_records, 0);
  if (!parent || static_cast<std::size_t>(n) > parent->index.records.size()) {
    throw ArgumentError(file.path() + ": " + std::to_string(n) +
                        " records to read but the index lists fewer");
  }
  const std::uint64_t size = file.size();
  shapes.clear();
  shapes.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    std::unique_ptr<SHAPES> s = shapefile::make_shape(header.shape_type);
    s->parent = parent;
    const std::int32_t w = parent->index.record(i).offset;
    // Negative is tested before the cast, which would make it huge. An offset of 50 needs the file
    // to hold a whole record header from byte 100 on.
    if (w < 0 || 2 * static_cast<std::uint64_t>(w) + shapefile::kRecordHeaderBytes > size) {
      throw FileContentError(file.path(), 0,
                             "record " + std::to_string(i) + ": its offset of " +
                                 std::to_string(w) + " words lies outside the file of " +
                                 std::to_string(size) + " bytes");
    }
    std::int32_t h[2];
    file.read_array_at(2 * static_cast<std::uint64_t>(w), std::span<std::int32_t>(h), Endian::big);
    // Must be set before read_shape, which finds the contents by this record number and takes
    // their length from here.
    s->record_header = {h[0], h[1]};
    s->read_shape(file);
    shapes.push_back(std::move(s));
  }
}

void SHAPEFILE_SINGLESHAPETYPE::write_records_header_shapefile(std::string_view stem) const {
  header.write_main_header_shapefile(shapefile::file_of_stem(stem, ".shp"));
}

void SHAPEFILE_SINGLESHAPETYPE::write_records_shapefile(std::string_view stem) const {
  BinaryFile file(shapefile::file_of_stem(stem, ".shp"), BinaryFile::Mode::update);
  const std::int32_t n = std::max(nb_records, 0);
  if (!parent || static_cast<std::size_t>(n) > shapes.size() ||
      static_cast<std::size_t>(n) > parent->index.records.size()) {
    throw ArgumentError(file.path() + ": " + std::to_string(n) +
                        " records to write but fewer records or index entries");
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const SHAPES& s = shape(i);
    const std::int32_t w = parent->index.record(i).offset;
    if (w < 0) {
      throw ArgumentError(file.path() + ": record " + std::to_string(i) + " has offset " +
                          std::to_string(w));
    }
    const std::int32_t h[2] = {s.record_header.record_number, s.record_header.content_length};
    file.write_array_at(2 * static_cast<std::uint64_t>(w), std::span<const std::int32_t>(h),
                        Endian::big);
    s.write_shape(file);
  }
  file.close();
}

// The pointers hold this set's address, so a set that changes place must be linked again.
void SHAPEFILE::link_shapefile() {
  index.parent = this;
  main.parent = this;
  dbf.parent = this;
}

void SHAPEFILE::index_records() {
  link_shapefile();
  const auto n = static_cast<std::int32_t>(main.shapes.size());
  main.nb_records = n;
  index.nb_records = n;
  index.records.resize(main.shapes.size());
  std::int64_t offset = shapefile::kHeaderWords;
  for (std::int32_t i = 1; i <= n; ++i) {
    SHAPES& s = main.shape(i);
    s.parent = this;
    // A null record shrinks to its 4-byte shape type, whatever room it had before.
    s.record_header = {i, s.is_null ? 2 : s.content_length()};
    if (offset > INT32_MAX)
      throw ArgumentError("shapefile: the records exceed the 4 GB the format addresses");
    index.records[static_cast<std::size_t>(i - 1)] = {static_cast<std::int32_t>(offset),
                                                      s.record_header.content_length};
    // 4 words are the record header. Two plain points of 10 words each thus start at kHeaderWords
    // and kHeaderWords + 14.
    offset += 4 + std::int64_t{s.record_header.content_length};
  }
  index.header.assign_main_header_shapefile(main.header);
  // Each entry takes 4 words, so 3 records give kHeaderWords + 12.
  index.header.file_length = shapefile::kHeaderWords + 4 * n;
}

void SHAPEFILE::read_shapefile(std::string_view stem) {
  link_shapefile();
  dbf.read_dbf(stem);
  index.read_index_header_shapefile(stem);
  index.read_index_shapefile(stem);
  main.read_records_header_shapefile(stem);
  main.read_records_shapefile(stem);
}

void SHAPEFILE::write_shapefile(std::string_view stem) {
  dbf.write_dbf(stem);
  index.write_index_header_shapefile(stem);
  index.write_index_shapefile(stem);
  main.write_records_header_shapefile(stem);
  main.write_records_shapefile(stem);
  // A length of 0 is filled in once all records are written: the file's size is halved to words,
  // so 156 bytes give 78, and stored at byte 24 of the header. Any other length stays as given.
  if (main.header.file_length == 0) {
    BinaryFile file(shapefile::file_of_stem(stem, ".shp"), BinaryFile::Mode::update);
    main.header.file_length = static_cast<std::int32_t>(file.size() / 2);
    file.write_at<std::int32_t>(24, main.header.file_length, Endian::big);
    file.close();
  }
}

}  // namespace vorozo
