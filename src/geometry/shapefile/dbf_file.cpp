/*
 * Reads a dBASE table from a .dbf file into the character table this class is built on, and writes
 * it back. Both directions share one layout: a 32-byte header, a 32-byte descriptor per field, one
 * closing byte, then records of equal length that each begin with a deletion flag. Reading checks
 * the header against itself and the file size before the table is set up, then fills it record by
 * record. Writing checks that the widths and lengths fit their header fields before the file is
 * opened. The version and date bytes are members that reading fills and writing copies out
 * unchanged.
 */
#include "geometry/shapefile/dbf_file.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "geometry/shapefile/shapefile_header.hpp"

namespace vorozo {

namespace {
constexpr std::int64_t kHeaderBytes = 32;
constexpr std::int64_t kDescriptorBytes = 32;
constexpr std::int64_t kLargest = 32767;  // header and record lengths are int16
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kChunkBytes = 1 << 20;  // records are moved this many bytes at a time
}  // namespace

// Changes only the members. write_dbf stores them as they stand, so a caller who wants the current
// date in the file must call this first.
void DBF_FILE::set_date_dbf() {
  const LocalDateTime now = current_clock().local_now();
  version = 3;
  year = static_cast<std::uint8_t>((now.year - 2000) & 0xFF);
  month = static_cast<std::uint8_t>(now.month);
  day = static_cast<std::uint8_t>(now.day);
}

// The counts are held as 64-bit values, so the size products below cannot overflow. Version and
// date are taken over before the checks, but the table itself stays as it was until
// init_character_table.
void DBF_FILE::read_dbf(std::string_view stem) {
  BinaryFile file(shapefile::file_of_stem(stem, ".dbf"), BinaryFile::Mode::read);
  const std::string& name = file.path();
  const auto fail = [&name](const std::string& what) { throw FileContentError(name, 0, what); };
  const std::uint64_t size = file.size();
  if (size < kHeaderBytes) {
    fail("shorter than the 32-byte dBASE header (" + std::to_string(size) + " bytes)");
  }
  unsigned char h[kHeaderBytes];
  file.read_bytes_at(0, h, sizeof h);
  version = h[0];
  year = h[1];
  month = h[2];
  day = h[3];
  const std::int64_t records = binary::load<std::int32_t>(h + 4);
  const std::int64_t header_length = binary::load<std::int16_t>(h + 8);
  const std::int64_t record_bytes = binary::load<std::int16_t>(h + 10);
  if (records < 0) fail("negative record count " + std::to_string(records));
  // Records are located from the field count, so any other header length
  // would shift every cell.
  if (header_length < kHeaderBytes + 1 || (header_length - kHeaderBytes - 1) % kDescriptorBytes) {
    fail("header length " + std::to_string(header_length) +
         " is not 32n + 33 for a number of fields n");
  }
  // A header of 97 bytes gives (97 - 33) / 32 = 2 fields; the smallest accepted one, 33 bytes,
  // gives none.
  const std::int64_t n = (header_length - kHeaderBytes - 1) / kDescriptorBytes;
  if (size < static_cast<std::uint64_t>(header_length)) {
    fail("the header of " + std::to_string(header_length) + " bytes does not fit the file of " +
         std::to_string(size) + " bytes");
  }
  std::vector<unsigned char> d(static_cast<std::size_t>(n * kDescriptorBytes));
  file.read_bytes_at(kHeaderBytes, d.data(), d.size());

  std::vector<std::int32_t> widths(static_cast<std::size_t>(n));
  std::vector<DBF_FIELD_HEADER> fields(static_cast<std::size_t>(n));
  std::int64_t line_length = 0;
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const unsigned char* p = d.data() + j * kDescriptorBytes;
    std::string field_name(reinterpret_cast<const char*>(p), kNameBytes);
    // Whatever follows the first NUL is blanked too, so a name is 11 characters padded with
    // blanks, which write_dbf trims off again.
    if (const auto nul = field_name.find('\0'); nul != std::string::npos)
      std::fill(field_name.begin() + static_cast<std::ptrdiff_t>(nul), field_name.end(), ' ');
    fields[j].name = std::move(field_name);
    fields[j].type_letter = static_cast<char>(p[11]);
    fields[j].decimals = p[17];
    widths[j] = p[16];
    // A field holds at least one byte: fields of width 0 would let a small
    // file announce as many cells as it likes.
    if (widths[j] == 0) {
      fail("field " + std::to_string(j + 1) + " has width 0; a dBASE field is 1 to 255 bytes");
    }
    line_length += widths[j];
  }
  // Widths 10 and 5 need at least 16 bytes with the flag. A longer record is accepted and its
  // surplus bytes are skipped. The test also rejects zero and negative lengths, which the division
  // and the casts below rely on.
  if (record_bytes < line_length + 1) {
    fail("record length " + std::to_string(record_bytes) + " is shorter than the " +
         std::to_string(line_length + 1) + " bytes of its fields and deletion flag");
  }
  // Only a file that is too short is refused; bytes after the last record are ignored.
  const std::uint64_t needed =
      static_cast<std::uint64_t>(header_length) +
      static_cast<std::uint64_t>(records) * static_cast<std::uint64_t>(record_bytes);
  if (size < needed) {
    fail("its " + std::to_string(records) + " records need " + std::to_string(needed) +
         " bytes, but the file holds " + std::to_string(size));
  }

  init_character_table(widths, {}, fields, static_cast<std::int32_t>(records));
  // Records of 16 bytes go 65536 to a chunk.
  const auto per_chunk = static_cast<std::int64_t>(
      std::max<std::size_t>(1, kChunkBytes / static_cast<std::size_t>(record_bytes)));
  std::vector<unsigned char> chunk;
  for (std::int64_t first = 0; first < records; first += per_chunk) {
    const std::int64_t count = std::min(per_chunk, records - first);
    chunk.resize(static_cast<std::size_t>(count * record_bytes));
    file.read_bytes_at(static_cast<std::uint64_t>(header_length + first * record_bytes),
                       chunk.data(), chunk.size());
    for (std::int64_t r = 0; r < count; ++r) {
      const char* rec = reinterpret_cast<const char*>(chunk.data()) + r * record_bytes;
      // The flag is handed over apart from the cell text, which starts one byte later. The view
      // points into chunk, which the next round overwrites.
      add_record_from_line(std::string_view(rec + 1, static_cast<std::size_t>(line_length)),
                           rec[0]);
    }
  }
}

// Column 0 of the table holds the deletion flag, so the fields count from 1.
void DBF_FILE::write_dbf(std::string_view stem) const {
  const std::string name = shapefile::file_of_stem(stem, ".dbf");
  const std::int64_t n = field_count();
  const std::int64_t line_length = record_length();
  // Width and decimals get one byte each in the descriptor, so a larger value would be cut off
  // silently by the casts below.
  for (std::int32_t j = 1; j <= n; ++j) {
    const int w = width(j);
    const int decimals = description(j).decimals;
    if (w < 1 || w > 255 || decimals < 0 || decimals > 255) {
      throw ArgumentError(name + ": field " + std::to_string(j) + " has width " +
                          std::to_string(w) + " and " + std::to_string(decimals) +
                          " decimals; a dBASE field is 1 to 255 bytes wide with 0 to 255 "
                          "decimals");
    }
  }
  const std::int64_t header_length = kHeaderBytes * (n + 1) + 1;
  if (header_length > kLargest || line_length + 1 > kLargest) {
    throw ArgumentError(name + ": a header of " + std::to_string(header_length) +
                        " bytes or records of " + std::to_string(line_length + 1) +
                        " bytes do not fit a dBASE table (32767 at most)");
  }

  // Zero filling matters: it ends names shorter than 11 bytes with the NUL that read_dbf looks
  // for.
  std::vector<unsigned char> h(static_cast<std::size_t>(header_length), 0);
  h[0] = version;
  h[1] = year;
  h[2] = month;
  h[3] = day;
  binary::store(h.data() + 4, record_count());
  binary::store(h.data() + 8, static_cast<std::int16_t>(header_length));
  binary::store(h.data() + 10, static_cast<std::int16_t>(line_length + 1));
  h[29] = 'W';
  for (std::int32_t j = 1; j <= n; ++j) {
    unsigned char* p = h.data() + kDescriptorBytes * j;
    const DBF_FIELD_HEADER& field = description(j);
    // Cut at 11 bytes because the type letter follows at offset 11.
    const std::string_view field_name = trim_trailing_blanks(field.name).substr(0, kNameBytes);
    std::copy(field_name.begin(), field_name.end(), p);
    p[11] = static_cast<unsigned char>(field.type_letter);
    p[16] = static_cast<unsigned char>(width(j));
    p[17] = static_cast<unsigned char>(field.decimals);
  }
  // The closing byte after the descriptors, the odd one in 32n + 33.
  h.back() = 0x0D;

  BinaryFile file(name, BinaryFile::Mode::create);
  file.write_bytes_at(0, h.data(), h.size());
  const auto record_bytes = static_cast<std::size_t>(line_length + 1);
  const std::int32_t per_chunk =
      static_cast<std::int32_t>(std::max<std::size_t>(1, kChunkBytes / record_bytes));
  std::string chunk;
  for (std::int32_t first = 1; first <= record_count(); first += per_chunk) {
    chunk.clear();
    const std::int32_t last = std::min(record_count(), first + per_chunk - 1);
    for (std::int32_t m = first; m <= last; ++m) {
      const std::string& flag = cell(m, 0).text();
      // An empty flag becomes a blank, since a missing byte would shift all later records in the
      // chunk.
      chunk += flag.empty() ? ' ' : flag.front();
      chunk += get_record_line(m);
    }
    // Record numbers start at 1, hence first - 1. With a 97-byte header and 16-byte records, the
    // second chunk starts at record 65537 and goes to offset 97 + 65536 * 16 = 1048673.
    file.write_bytes_at(static_cast<std::uint64_t>(header_length) +
                            static_cast<std::uint64_t>(first - 1) * record_bytes,
                        chunk.data(), chunk.size());
  }
  file.close();
}

}  // namespace vorozo
