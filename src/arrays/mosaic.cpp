/*
 * Builds successively coarser copies of a raster file by block averaging and lists them in a
 * tab-separated index. The entry point merges its options into process-wide settings under a
 * mutex, settles one factor per level, then makes the levels in a loop, each from the file the
 * step before it wrote. A level's header is written first; its values then come either from the
 * whole source or from horizontal bands of it, both passing through the same averaging kernel. The
 * levels have to be made in order, because each one is read back from disk.
 */
#include "arrays/mosaic.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

// Held only while the settings are copied or replaced, not during file work, so one mosaic never
// waits for another's reading and writing.
std::mutex settings_mutex;
MosaicSettings settings;  // guarded by settings_mutex

// Coarse rows are independent: below this many fine cells one thread does
// them all.
constexpr std::ptrdiff_t mosaic_parallel_cells = 1 << 16;

constexpr std::string_view index_first_line = "cumulative_step\tlocal_step\tDx\tDy\tFilename";
// A minimum width: shorter names are padded with blanks up to it, longer ones are written whole.
constexpr std::size_t index_name_width = 255;

void require_factor(std::int32_t f) {
  if (f < 1) {
    throw ArgumentError("mosaic: a reduction factor must be 1 or more, not " + std::to_string(f));
  }
}

// The limit later divides the size estimate to give the number of bands, so zero must not get past
// this check.
void require_limit(std::int32_t mb) {
  if (mb < 1) {
    throw ArgumentError("mosaic: the memory limit must be 1 MB or more, not " + std::to_string(mb));
  }
}

// Iw, or the number in full where Iw would write asterisks.
void append_integer_or_full(std::string& out, std::int64_t value, int w) {
  // With w = 12, the value 4096 is right-aligned in 12 columns, while 1000000000000 has 13 digits,
  // turns into asterisks and is formatted again at width 0.
  const std::string field = ftn::format_integer(value, w);
  out += field.front() == '*' ? ftn::format_integer(value, 0) : field;
}

// With a no-data value, the cells that differ from it become the selection.
void select_data_cells(QUOR_REAL_2D& fine, std::optional<float> nodata_value) {
  if (!nodata_value) return;
  FILTER_HEADER condition;
  condition.operator_code = 6;
  condition.real_threshold = *nodata_value;
  fine.mask_by_condition_real_2d(condition);
}

// Passes the mask's bytes on if there is a mask; a null pointer makes the kernel average all
// cells. The coarse values must already hold the fill, since the kernel leaves blocks without data
// alone.
void coarsen(const QUOR_REAL_2D& fine, std::int32_t f, QUOR_REAL_2D& coarse) {
  const std::uint8_t* selected = nullptr;
  if (fine.mask) selected = fine.mask->data();
  coarsen_block_means(fine.values.data(), selected, fine.nbx, fine.nby, f, coarse.values.data(),
                      coarse.nbx, coarse.nby);
}

}  // namespace

MosaicSettings mosaic_settings() {
  const std::scoped_lock lock(settings_mutex);
  return settings;
}

// Walks the fine rows of one block row in storage order and keeps a running sum and count for each
// coarse column. A coarse row is the work of a single thread, so the result does not depend on the
// number of threads.
void coarsen_block_means(const float* fine, const std::uint8_t* selected, std::int32_t fine_nbx,
                         std::int32_t fine_nby, std::int32_t factor, float* coarse,
                         std::int32_t coarse_nbx, std::int32_t coarse_nby) {
  if (coarse_nbx <= 0 || coarse_nby <= 0 || fine_nbx <= 0 || fine_nby <= 0 || factor < 1) return;
  const auto f = static_cast<std::ptrdiff_t>(factor);
  const auto fnx = static_cast<std::ptrdiff_t>(fine_nbx);
  const auto fny = static_cast<std::ptrdiff_t>(fine_nby);
  const auto cnx = static_cast<std::ptrdiff_t>(coarse_nbx);
  const auto cny = static_cast<std::ptrdiff_t>(coarse_nby);
  // Coarse columns whose blocks start inside the fine grid.
  const std::ptrdiff_t columns = std::min(cnx, (fnx + f - 1) / f);
#pragma omp parallel if (fnx * fny >= mosaic_parallel_cells)
  {
    // Declared inside the parallel region, so each thread has its own totals and needs no locking.
    std::vector<float> sums(static_cast<std::size_t>(columns));
    std::vector<std::int32_t> counts(static_cast<std::size_t>(columns));
#pragma omp for schedule(static)
    for (std::ptrdiff_t J = 0; J < cny; ++J) {
      const std::ptrdiff_t j_first = J * f;
      const std::ptrdiff_t j_last = std::min(j_first + f, fny);
      // Coarse rows beyond the fine grid keep what the caller put there. It has to be continue: a
      // loop under omp for may not be left with break.
      if (j_first >= fny) continue;
      std::fill(sums.begin(), sums.end(), 0.0F);
      std::fill(counts.begin(), counts.end(), 0);
      // Row by row and left to right within each block: the order the
      // single-precision sums have always been made in.
      for (std::ptrdiff_t j = j_first; j < j_last; ++j) {
        const float* row = fine + j * fnx;
        const std::uint8_t* flags = selected != nullptr ? selected + j * fnx : nullptr;
        for (std::ptrdiff_t I = 0; I < columns; ++I) {
          const std::ptrdiff_t i_first = I * f;
          const std::ptrdiff_t i_last = std::min(i_first + f, fnx);
          float sum = sums[static_cast<std::size_t>(I)];
          std::int32_t count = counts[static_cast<std::size_t>(I)];
          if (flags == nullptr) {
            for (std::ptrdiff_t i = i_first; i < i_last; ++i) sum += row[i];
            count += static_cast<std::int32_t>(i_last - i_first);
          } else {
            for (std::ptrdiff_t i = i_first; i < i_last; ++i) {
              // Bits other than the lowest are ignored: a byte of 2 counts as not selected.
              if ((flags[i] & 1) != 0) {
                sum += row[i];
                ++count;
              }
            }
          }
          sums[static_cast<std::size_t>(I)] = sum;
          counts[static_cast<std::size_t>(I)] = count;
        }
      }
      float* out = coarse + J * cnx;
      for (std::ptrdiff_t I = 0; I < columns; ++I) {
        const float sum = sums[static_cast<std::size_t>(I)];
        const std::int32_t count = counts[static_cast<std::size_t>(I)];
        // Happens only with a selection, as a block without one has at least one cell here.
        // Skipping it keeps the caller's fill and avoids dividing by zero.
        if (count <= 0) continue;
        out[I] = selected != nullptr
                     ? sum / static_cast<float>(count)
                     : static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
      }
    }
  }
}

std::string write_mosaic_level_real_2d(QUOR_REAL_2D& level, std::string_view source,
                                       std::int32_t factor, std::int32_t memory_limit_mb,
                                       std::optional<float> nodata_value) {
  require_factor(factor);
  require_limit(memory_limit_mb);
  level.filename = array_file_name(clean_text(source));
  level.read_header_array();

  QUOR_REAL_2D fine;
  fine.filename = level.filename;
  fine.read_header_array();
  const HEADER_QUOR_ARRAY source_grid = fine.get_header_with_blocks_array();

  // Integer division drops incomplete blocks: 1001 columns at factor 4 become 250, and the last
  // fine column goes unused.
  level.nbx /= factor;
  level.nby /= factor;
  level.dx *= factor;
  level.dy *= factor;
  level.value_size = 4;
  fine.value_size = 4;

  std::string name = file_without_extension(level.filename) + "_m_s" +
                     std::string(trim_blanks(ftn::format_integer(factor, 0))) + ".bin";
  level.filename = array_file_name(name);
  // Written before the size check, so both paths below only have values left to write.
  level.write_header_array();
  name = level.filename;

  const float fill = nodata_value.value_or(0.0F);
  const std::int64_t estimate = fine.memory_size_mb_array();
  if (estimate <= memory_limit_mb) {
    read_file_whole_array(fine, fine.filename);
    select_data_cells(fine, nodata_value);
    QUOR_REAL_2D coarse;
    coarse.init_real_2d(level.get_header_array());
    std::fill(coarse.values.begin(), coarse.values.end(), fill);
    coarsen(fine, factor, coarse);
    coarse.filename = name;
    coarse.write_data_real_2d();
    return name;
  }

  // In bands of R = Rc f source rows, so that no block straddles two.
  const auto bands = static_cast<std::int64_t>(
      std::ceil(static_cast<double>(estimate) / static_cast<double>(memory_limit_mb)));
  // With an estimate of 1200 MB and a limit of 500 MB there are 3 bands. For 1000 source rows and
  // factor 8 that gives 334 rows, rounded up to 42 coarse rows or 336 fine rows per band.
  const std::int64_t rows = (std::int64_t{source_grid.nby} + bands - 1) / bands;
  const std::int64_t coarse_rows = (rows + factor - 1) / factor;
  const std::int64_t fine_rows = coarse_rows * factor;

  HEADER_QUOR_ARRAY window = source_grid;
  window.nby = static_cast<std::int32_t>(fine_rows);
  // The window is placed by the centre of its first cell rather than by
  // its corner: a corner on a cell edge can round into the cell below,
  // the centre cannot. Only the band's cells are read, by index.
  window.origx = source_grid.origx + 0.5 * source_grid.dx;
  QUOR_REAL_2D coarse;
  HEADER_QUOR_ARRAY coarse_grid = level.get_header_array();
  coarse_grid.nby = static_cast<std::int32_t>(coarse_rows);
  coarse.init_real_2d(coarse_grid);

  for (std::int64_t band = 0; band < bands; ++band) {
    // Computed from the band number each time instead of being added up, so rounding errors do not
    // accumulate over the bands.
    const double shift = static_cast<double>(band * fine_rows) * source_grid.dy;
    window.origy = source_grid.origy + shift + 0.5 * source_grid.dy;
    // The same shift fits the coarse grid, since coarse_rows rows of dy * factor are as high as
    // fine_rows rows of dy.
    coarse.origy = coarse_grid.origy + shift;
    // The buffer is reused: without this a block of no-data cells would keep the mean of the
    // previous band.
    std::fill(coarse.values.begin(), coarse.values.end(), fill);
    fine.read_header_array();
    // Each band is a fresh selection, whatever intersect mode is remembered.
    fine.mask.reset();
    fine.read_data_real_2d(&window);
    select_data_cells(fine, nodata_value);
    coarsen(fine, factor, coarse);
    level.write_part_real_2d(coarse);
  }
  return name;
}

// Works on a private copy of the settings once they are stored, so another thread changing them
// midway does not alter this run.
void write_mosaic_real_2d(QUOR_REAL_2D& array, const MosaicOptions& options) {
  if (options.factor) require_factor(*options.factor);
  if (options.factors) {
    for (std::int32_t f : *options.factors) require_factor(f);
  }
  if (options.memory_limit_mb) require_limit(*options.memory_limit_mb);

  std::unique_lock lock(settings_mutex);
  MosaicSettings s = settings;
  if (options.nb_levels) s.nb_levels = *options.nb_levels;
  if (options.factor) s.factor = *options.factor;
  if (options.memory_limit_mb) s.memory_limit_mb = *options.memory_limit_mb;
  // The derivation would divide by ln(1) = 0. The check runs before the settings are stored, and
  // it applies even when a list of factors is given.
  if (s.nb_levels == 0 && s.factor == 1) {
    throw ArgumentError("mosaic: the level count cannot be derived with a reduction factor of 1");
  }
  settings = s;
  lock.unlock();

  // Changes the caller's array: afterwards it carries this file's name and header.
  if (options.file_name) {
    array.filename = array_file_name(clean_text(*options.file_name));
    array.read_header_array();
  }
  if (s.nb_levels == 0) {
    const std::int32_t smallest = std::min(array.nbx, array.nby);
    if (smallest > 0) {
      // A 1000 x 4000 grid with factor 2 gives ln(1000) / ln(2) = 9.97, rounded up to 10, less 2:
      // 8 levels, the last 3 cells wide on the short side.
      s.nb_levels = static_cast<std::int32_t>(std::ceil(std::log(static_cast<double>(smallest)) /
                                                        std::log(static_cast<double>(s.factor)))) -
                    2;
    }
  }
  const std::vector<std::int32_t> factors =
      options.factors
          ? *options.factors
          : std::vector<std::int32_t>(static_cast<std::size_t>(std::max(s.nb_levels, 0)), s.factor);
  // A list shorter than the level count cuts the count; the surplus of a longer list is not used.
  s.nb_levels = std::min(static_cast<std::int32_t>(factors.size()), s.nb_levels);
  lock.lock();
  settings.nb_levels = s.nb_levels;
  lock.unlock();

  std::string source = array.filename;
  TextFileWriter index(concat_clean_texts(array.filename, ".mosaic"));
  index.write_line(index_first_line);
  QUOR_REAL_2D level;
  std::int64_t step = 1;
  for (std::int32_t k = 0; k < s.nb_levels; ++k) {
    const std::int32_t f = factors[static_cast<std::size_t>(k)];
    const std::string name =
        write_mosaic_level_real_2d(level, source, f, s.memory_limit_mb, options.nodata_value);
    // The next level averages this one's file, so the cell sizes multiply: factors 2, 2 and 4 give
    // cumulative steps of 2, 4 and 16.
    source = name;
    // Saturated: a product past 64 bits names levels of no cells anyway.
    if (__builtin_mul_overflow(step, std::int64_t{f}, &step)) step = INT64_MAX;
    // The line is put together in the writer's own buffer, and the empty write_line at the end of
    // the loop finishes it.
    std::string& line = index.buffer();
    append_integer_or_full(line, step, 12);
    line += '\t';
    append_integer_or_full(line, f, 12);
    line += '\t';
    ftn::append_fixed_or_full(line, level.dx, 15, 5);
    line += '\t';
    ftn::append_fixed_or_full(line, level.dy, 15, 5);
    line += '\t';
    std::string part = file_name_part(name);
    if (part.size() < index_name_width) part.resize(index_name_width, ' ');
    line += part;
    index.write_line("");
  }
  index.close();
}

}  // namespace vorozo
