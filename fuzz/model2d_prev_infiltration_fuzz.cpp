// seeds: tests/data/model2d/prev_run/*.fil fuzz/seeds/model2d_prev_infiltration_fuzz
// An earlier run's infiltration table (".fil"), zone map (".inf") and active
// cells (".napbin"), the first byte choosing which: only the library's
// errors may leave the readers, and what they read, written back, reads
// back the same.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "model2d/prev_simulation.hpp"

namespace {

using namespace vorozo;

using Table = std::unique_ptr<PREV_INFILTRATION>;

// Two NaNs count as equal whatever their bits, since a == b would refuse them. Zeros must agree in
// sign: 0.0 against -0.0 passes a == b but fails on signbit.
bool same_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Lays the table out as text: the zone count alone on the first record, then one record per step
// with zone_count + 1 values, column 0 included. With 2 zones a row holds 3 values.
void write_fil(const std::string& path, const Table& t) {
  std::string text = ftn::list_record(t->zone_count) + "\n";
  // The test for an empty series keeps value(r, c) from being called when a step count was read
  // but no values are held; only the zone count is then written.
  for (std::int32_t r = 1; r <= t->step_count && !t->series.empty(); ++r) {
    ftn::ListRecord row;
    for (std::int32_t c = 0; c <= t->zone_count; ++c) row << t->value(r, c);
    text += row.str() + "\n";
  }
  write_text_file(path, text);
}

bool same_table(const Table& a, const Table& b) {
  // The sizes are compared first, so that the loop below can index both series with one k.
  if (a->zone_count != b->zone_count || a->step_count != b->step_count ||
      a->series.size() != b->series.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a->series.size(); ++k) {
    if (!same_real(a->series[k], b->series[k])) return false;
  }
  return true;
}

// The map's grid: 6 columns, as many rows as the input fills.
HEADER_QUOR_GENERIC map_grid(std::size_t bytes) {
  HEADER_QUOR_GENERIC g;
  g.nbx = 6;
  // A row is 6 cells of 4 bytes, hence 24. The added 1 gives an empty input one row, and 50 bytes
  // give 50 / 24 + 1 = 3 rows. The cap of 40 bounds the grid however long the input is.
  g.nby = static_cast<std::int32_t>(std::min<std::size_t>(bytes / 24 + 1, 40));
  g.dx = 1.0;
  g.dy = 1.0;
  return g;
}

// Cells of (0.6, 5.3) x (0.6, 38.3): one column and row left out, the
// rest looked at.
void contour_of(VECTOR& v) {
  v.add_vertex_xyz_vector(0.6, 0.6);
  v.add_vertex_xyz_vector(5.3, 0.6);
  v.add_vertex_xyz_vector(5.3, 38.3);
  v.add_vertex_xyz_vector(0.6, 38.3);
  v.close_vector();
}

struct Map {
  std::unique_ptr<PREV_INFILTRATION> t;
  HEADER_QUOR_GENERIC grid;
};

void read_map(const std::string& path, Map& m, const HEADER_QUOR_GENERIC& grid) {
  // A new object for each read, so that nothing from an earlier read can hide a difference.
  m.t = std::make_unique<PREV_INFILTRATION>();
  m.grid = grid;
  VECTOR contour;
  contour_of(contour);
  // The count is set before the map is read, and to the same 2 on both reads. What same_map then
  // finds different in zone_count or zone_count_change comes from the map itself.
  m.t->zone_count = 2;
  m.t->read_prev_infiltration_inf(path, grid, contour);
}

void write_map(const std::string& path, const Map& m) {
  const QUOR_INTEGER_2D& a = m.t->zone_map;
  // The cells go out as bare 4-byte integers with no header. The file does not tell its own shape,
  // so the reader must be given the same grid again.
  BinaryFile out(path, BinaryFile::Mode::create);
  out.write_bytes(a.values.data(), a.values.size() * sizeof(std::int32_t));
  out.close();
}

bool same_map(const Map& a, const Map& b) {
  const QUOR_INTEGER_2D& x = a.t->zone_map;
  const QUOR_INTEGER_2D& y = b.t->zone_map;
  // Equal patch counts are needed before the loop over patches below, which uses the first map's
  // count to index both.
  if (a.t->zone_count != b.t->zone_count || x.patch_count() != y.patch_count() ||
      a.t->zone_count_change != b.t->zone_count_change ||
      a.t->series.size() != b.t->series.size() || a.t->zone_block != b.t->zone_block) {
    return false;
  }
  // The sizes are tested before memcmp, which reads as many bytes from y as x holds.
  if (x.values.size() != y.values.size() ||
      std::memcmp(x.values.data(), y.values.data(), x.values.size() * 4) != 0) {
    return false;
  }
  for (std::int32_t p = 1; p <= x.patch_count(); ++p) {
    const auto u = x.patch(p).values();
    const auto v = y.patch(p).values();
    // The form with both ends also refuses patches of different lengths and does not run past the
    // shorter one.
    if (!std::equal(u.begin(), u.end(), v.begin(), v.end())) return false;
  }
  return true;
}

struct Field {
  std::unique_ptr<QUOR_REAL_2D> a;
};

// A 7 x 5 run whose field holds 1, 2, 3 ...; the input is its ".napbin".
void read_field(const std::string& napbin, Field& f) {
  // Drops the 7 characters of ".napbin", so "run.napbin" leaves "run". The path must end in that
  // extension, which is why it is also handed to check_read_back.
  const std::string stem = napbin.substr(0, napbin.size() - 7);
  std::vector<float> values(35);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k + 1);
  // The field is written beside the ".napbin" under the same stem before the run reads it. Its
  // values are the same at each read, so only the active cells can make two results differ.
  write_binary_file(stem + ".top",
                    std::string_view(reinterpret_cast<const char*>(values.data()), 35 * 4));
  PREV_SIMULATION run;
  run.generic_name = stem;
  // The grid is set by hand and must agree with the 35 values written above: 7 x 5.
  run.mask_array.nbx = 7;
  run.mask_array.nby = 5;
  run.mask_array.dx = 2.0;
  run.mask_array.dy = 2.0;
  f.a = std::make_unique<QUOR_REAL_2D>();
  run.read_masked_field_prev_simulation(".top", *f.a);
}

// Each cell takes two bytes, its mask value and then a zero, with i running fastest. A 7 x 5 field
// gives 70 bytes.
void write_napbin(const std::string& path, const Field& f) {
  std::string bytes;
  for (std::int32_t j = 1; j <= f.a->nby; ++j) {
    for (std::int32_t i = 1; i <= f.a->nbx; ++i) {
      bytes += static_cast<char>(f.a->mask->at(i, j));
      bytes += '\0';
    }
  }
  write_binary_file(path, bytes);
}

bool same_field(const Field& a, const Field& b) {
  if (a.a->values.size() != b.a->values.size()) return false;
  for (std::int32_t j = 1; j <= a.a->nby; ++j) {
    for (std::int32_t i = 1; i <= a.a->nbx; ++i) {
      // The mask is compared as well as the value, so a cell that changes only its active state is
      // noticed.
      if (a.a->mask->at(i, j) != b.a->mask->at(i, j) || a.a->value(i, j) != b.a->value(i, j)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is the selector, so an empty input has nothing to choose with.
  if (size < 1) return 0;
  const std::string_view input = fuzz::bytes(data + 1, size - 1);
  // The remainder picks the reader: a first byte of 7 gives 1, the zone map. The selector is not
  // passed on to the file.
  switch (data[0] % 3) {
    case 0: {
      const std::string path = fuzz::file_with(input, "run.fil");
      fuzz::accept_errors([&] {
        fuzz::check_read_back<Table>(
            path,
            [](const std::string& from, Table& t) {
              t = std::make_unique<PREV_INFILTRATION>();
              t->read_prev_infiltration_fil(from);
            },
            write_fil, same_table, "infiltration table", ".fil");
      });
      break;
    }
    case 1: {
      const std::string path = fuzz::file_with(input, "run.inf");
      // Taken once from the input's size and captured by the read below, so the rewritten map is
      // read on the same grid as the first, whatever its own length.
      const HEADER_QUOR_GENERIC grid = map_grid(input.size());
      fuzz::accept_errors([&] {
        fuzz::check_read_back<Map>(
            path, [&](const std::string& from, Map& m) { read_map(from, m, grid); }, write_map,
            same_map, "zone map", ".inf");
      });
      break;
    }
    default: {
      const std::string path = fuzz::file_with(input, "run.napbin");
      fuzz::accept_errors([&] {
        fuzz::check_read_back<Field>(path, read_field, write_napbin, same_field, "active cells",
                                     ".napbin");
      });
      break;
    }
  }
  return 0;
}
