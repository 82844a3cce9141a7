// seeds: tests/data/geometry/shapefile/seeds/*.dbf fuzz/seeds/geometry_dbf_fuzz
// dBASE tables: a table read is written, and reading that back gives the
// same header bytes, descriptions and cells.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/process.hpp"
#include "geometry/shapefile/dbf_file.hpp"

namespace {

using namespace vorozo;

// Aborting is what makes libFuzzer record the input as a crash. No exception is thrown, so the
// handlers in the entry point cannot swallow it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz target failed: %s\n", what);
  std::abort();
}

bool same(const DBF_FILE& a, const DBF_FILE& b) {
  if (a.version != b.version || a.year != b.year || a.month != b.month || a.day != b.day ||
      a.field_count() != b.field_count() || a.record_count() != b.record_count())
    return false;
  for (std::int32_t j = 1; j <= a.field_count(); ++j) {
    if (a.width(j) != b.width(j) || !(a.description(j) == b.description(j))) return false;
  }
  for (std::int32_t r = 1; r <= a.record_count(); ++r) {
    // Cells start at column 0, one before the first field, so that column is compared too, though
    // it has no width or description checked above.
    for (std::int32_t j = 0; j <= a.field_count(); ++j) {
      if (a.cell(r, j).text() != b.cell(r, j).text()) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once per process. Each input overwrites the files of the one before.
  static const TemporaryDirectory dir("vorozo-fuzz-");
  try {
    write_binary_file(dir.file("in.dbf"),
                      std::string_view(reinterpret_cast<const char*>(data), size));
    DBF_FILE table;
    try {
      table.read_dbf(dir.file("in"));
    } catch (const Error&) {
      // A refused table is a normal outcome and ends the run.
      return 0;
    }
    // From here the table has been accepted, so an exception in writing or rereading reaches the
    // outer handler and fails the target.
    table.write_dbf(dir.file("out"));
    DBF_FILE back;
    back.read_dbf(dir.file("out"));
    if (!same(table, back)) fail("a table written and read back changed");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fail("an exception left the library");
  }
  return 0;
}
