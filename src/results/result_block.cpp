/*
 * Moves one block of a results set between memory and the files, its stored cells kept sparse by
 * columns. Writing puts the index and the fields at the next free records held by the step, notes
 * those records in the block and stores them in the block record of ".HEAD". Reading turns the
 * record numbers back into byte offsets, checks them against the file sizes, derives the selected
 * quantities on the stored cells and spreads them over dense arrays. The block's dense read needs
 * its sparse index read first, while the set's own readers load the index themselves and keep the
 * last one in direct_.
 */
#include "results/result_block.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/grid.hpp"
#include "results/file_names.hpp"
#include "results/results_set.hpp"

namespace vorozo {

namespace results {

// An unlisted selector gives 0 instead of an error. For a block with values the readers take that
// as a request for zeros and open no field file.
std::int32_t selector_quantities(std::int32_t selector) noexcept {
  switch (selector) {
    case select_discharges:
    case select_velocities:
    case select_bounded_velocities:
      return 2;
    case select_depth:
    case select_dissipation:
    case select_turbulent_energy:
    case select_hc:
    case select_depth_over_hc:
    case select_turbulent_viscosity:
    case select_level_set:
      return 1;
    default:
      return 0;
  }
}

// Both depth codes lead to the same file. An unknown code gives an empty text, which
// write_field_quor_result_block turns into an ArgumentError.
std::string_view field_extension(std::int32_t code) noexcept {
  switch (code) {
    case field_depth:
    case field_depth_too:
      return ".RH";
    case field_qx:
      return ".RUH";
    case field_qy:
      return ".RVH";
    case field_rzb:
      return ".RZB";
    case field_dissipation:
      return ".RTE";
    case field_turbulence:
      return ".RTK";
    default:
      return {};
  }
}

}  // namespace results

namespace {

using results::records_spanned;

// Where one block's entry of the current step lies.
struct Entry {
  // Record numbers count from 1 and record lengths are in bytes: record 3 at length 512 starts at
  // byte (3 - 1) x 512 = 1024. The 64-bit types keep such products exact in files larger than 2
  // GiB.
  std::int64_t field_record;
  std::int64_t field_recl;
  std::int64_t rcsr_record;
  std::int64_t rcsr_recl;
  std::int32_t values;
  std::int32_t nbx;
  std::int32_t nby;
  std::int32_t block;
};

// The order of this list must follow the members of Entry, as nothing but their position ties them
// together.
Entry entry_of(const QUOR_RESULT_BLOCK& b) {
  return {b.field_record, b.field_recl, b.rcsr_record, b.rcsr_recl,
          b.nb_values,    b.nbx,        b.nby,         b.block_index};
}

std::string block_text(const Entry& e) {
  return "block " + std::to_string(e.block) + ": ";
}

// The files each read selector opens, in order.
struct SelectorFiles {
  // Unused places stay empty views; only the first count of them are opened.
  std::array<std::string_view, 3> extensions;
  std::size_t count;
};

// derive asks for these files by position, so the order here and the numbers there must agree. For
// the depth over hc, file 0 is ".RHC" and file 1 is ".RH"; swapping them would turn the quotient
// upside down without an error.
SelectorFiles selector_files(std::int32_t selector) {
  using namespace results;
  switch (selector) {
    case select_depth:
      return {{".RH"}, 1};
    case select_discharges:
      return {{".RUH", ".RVH"}, 2};
    case select_velocities:
    case select_bounded_velocities:
      return {{".RH", ".RUH", ".RVH"}, 3};
    case select_dissipation:
      return {{".RTE"}, 1};
    case select_turbulent_energy:
      return {{".RTK"}, 1};
    case select_hc:
      return {{".RHC"}, 1};
    case select_depth_over_hc:
      return {{".RHC", ".RH"}, 2};
    case select_turbulent_viscosity:
      return {{".RTK", ".RTE"}, 2};
    case select_level_set:
      return {{".RLSET"}, 1};
    default:
      return {{}, 0};
  }
}

// The index of an entry: its pointers (nby + 1) read and checked when it is
// opened (from 1, non-decreasing, ending at V + 1), its rows (V) a piece at
// a time wherever the caller wants them, each piece checked to lie within
// 1..nbx while it is in cache.
class IndexFile {
 public:
  // Opens the index and fills the caller's pointers, which keep their content after this object is
  // gone. When a check below throws, the vector may already hold the refused pointers, so callers
  // must not treat it as valid until the constructor has returned.
  IndexFile(const QUOR_RESULTS& set, const Entry& e, std::vector<std::int32_t>& pointers)
      : file_(results::open_existing_file(set.stem, ".RCSR")), e_(e) {
    const std::string& name = file_.path();
    const std::int64_t size = static_cast<std::int64_t>(file_.size_at_open());
    const std::int64_t v = e.values;
    // The rows start at the entry's record and the pointers at the first record after them, not
    // right behind the last row. With 512-byte records, 200 rows take 800 bytes, thus 2 records,
    // and the pointers begin 1024 bytes after the first row. write_sparse_index_quor_result_block
    // lays them out by the same rule.
    rows_at_ = (e.rcsr_record - 1) * e.rcsr_recl;
    const std::int64_t pointers_at =
        (e.rcsr_record - 1 + records_spanned(4 * v, e.rcsr_recl)) * e.rcsr_recl;
    const std::int64_t pointers_bytes = 4 * (static_cast<std::int64_t>(e.nby) + 1);
    // The extent is tested before the pointers are sized, so an absurdly large nby or V from the
    // block record ends in a message with the byte range rather than in a huge allocation.
    if (rows_at_ + 4 * v > size || pointers_at + pointers_bytes > size)
      throw IoError(
          name, block_text(e) + "the index of " + std::to_string(v) + " cells at record " +
                    std::to_string(e.rcsr_record) + " (bytes " + std::to_string(rows_at_) + " to " +
                    std::to_string(pointers_at + pointers_bytes - 1) +
                    ") lies beyond the end of the file (" + std::to_string(size) + " bytes)");
    pointers.resize(static_cast<std::size_t>(e.nby) + 1);
    file_.read_array_at<std::int32_t>(static_cast<std::uint64_t>(pointers_at), pointers);

    // Pointers are positions from 1: column j holds the rows from pointer j up to, but not
    // including, pointer j + 1. The pointers 1, 3, 3, 6 thus describe three columns with 2, 0 and
    // 3 stored cells.
    if (pointers.front() != 1)
      throw FileContentError(name, 0,
                             block_text(e) + "the first column pointer is " +
                                 std::to_string(pointers.front()) + ", not 1");
    // The pass runs over every pointer without leaving early, which keeps its body free of
    // branches. The place of the fault is searched for only once one is known to exist, which is
    // also why the second loop needs no end test.
    bool decreasing = false;
    for (std::size_t j = 1; j < pointers.size(); ++j) decreasing |= pointers[j] < pointers[j - 1];
    if (decreasing) {
      std::size_t j = 1;
      while (pointers[j] >= pointers[j - 1]) ++j;
      throw FileContentError(name, 0,
                             block_text(e) + "column pointer " +
                                 std::to_string(static_cast<std::int64_t>(j) + 1) + " (" +
                                 std::to_string(pointers[j]) + ") is below the one before it (" +
                                 std::to_string(pointers[j - 1]) + ")");
    }
    // Together with the two tests above this confines each column's range to the V stored cells,
    // so later code can index rows and values through the pointers. As v has 64 bits, v + 1 cannot
    // overflow.
    if (pointers.back() != v + 1)
      throw FileContentError(name, 0,
                             block_text(e) + "the last column pointer is " +
                                 std::to_string(pointers.back()) + ", not " +
                                 std::to_string(v + 1));
  }

  // Rows at + 1 .. at + part.size() (at from 0) into part, checked unless
  // the caller checks them.
  void read_rows(std::size_t at, std::span<std::int32_t> part, bool check = true) {
    // A piece is 32768 rows, or 128 KiB, checked right after it is read. An empty part reads
    // nothing.
    constexpr std::size_t piece = std::size_t{1} << 15;
    for (std::size_t done = 0; done < part.size(); done += piece) {
      const std::span<std::int32_t> some = part.subspan(done, std::min(piece, part.size() - done));
      file_.read_array_at<std::int32_t>(static_cast<std::uint64_t>(rows_at_) + 4 * (at + done),
                                        some);
      if (check) check_rows(at + done, some);
    }
  }

  // Rows at + 1 .. at + part.size(), as read, must lie within 1..nbx.
  void check_rows(std::size_t at, std::span<const std::int32_t> part) const {
    // A row passes when 1 <= row <= nbx. The caller gives at, the place of the part within the
    // entry counted from 0, only so that the message can name the position in the whole index.
    const std::uint32_t nbx = static_cast<std::uint32_t>(e_.nbx);
    const std::int32_t* const r = part.data();
    bool outside = false;
    if (e_.nbx < 0) {
      for (const std::int32_t row : part) outside |= static_cast<std::uint32_t>(row) - 1u >= nbx;
    } else {
      // The same test in signed comparisons, which every vector unit has.
      const std::int32_t last = e_.nbx;
      // Bitwise operators instead of short-circuit ones leave the loop without branches, and the
      // or-reduction lets the lanes be joined in whatever order. The result says only that some
      // row is wrong, not which.
      std::int32_t bad = 0;
#pragma omp simd reduction(| : bad)
      for (std::size_t k = 0; k < part.size(); ++k) bad |= (r[k] < 1) | (r[k] > last);
      outside = bad != 0;
    }
    if (!outside) return;
    // A wrong row is known to exist, so the scan stops at it. Subtracting 1 as unsigned covers
    // both ends in one comparison: row 0 becomes 4294967295, which is not below nbx, just like a
    // row that is too large.
    std::size_t k = 0;
    while (static_cast<std::uint32_t>(r[k]) - 1u < nbx) ++k;
    throw FileContentError(file_.path(), 0,
                           block_text(e_) + "row index " + std::to_string(r[k]) + " at position " +
                               std::to_string(static_cast<std::int64_t>(at + k) + 1) +
                               " lies outside 1 to " + std::to_string(e_.nbx));
  }

 private:
  BinaryFile file_;
  Entry e_;
  // Byte offset of the entry's first row, counted from 0.
  std::int64_t rows_at_ = 0;
};

// Reads the index of an entry into rows (V) and pointers (nby + 1) and
// checks it.
void read_index(const QUOR_RESULTS& set, const Entry& e, std::vector<std::int32_t>& rows,
                std::vector<std::int32_t>& pointers) {
  // The constructor has already shown that V rows fit in the file, so rows is sized only for a
  // believable V. The rows then go straight into their final place, each piece checked as it
  // arrives.
  IndexFile index(set, e, pointers);
  rows.resize(static_cast<std::size_t>(e.values));
  index.read_rows(0, rows);
}

// The field files of one selector, opened in order and checked to hold the
// entry's V values.
class FieldFiles {
 public:
  // Opening and measuring all the files up front means that a missing or short second file is
  // reported before the first one has been read into the caller's arrays. A precision other than 4
  // is taken as doubles.
  FieldFiles(const QUOR_RESULTS& set, const Entry& e, std::int32_t selector)
      : values_(e.values), doubles_(set.precision != 4) {
    const SelectorFiles files = selector_files(selector);
    const std::int64_t width = doubles_ ? 8 : 4;
    // One offset serves for every file, because the fields of an entry are written at the same
    // record number with the same record length.
    offset_ = (e.field_record - 1) * e.field_recl;
    for (std::size_t i = 0; i < files.count; ++i) {
      files_[i] = results::open_existing_file(set.stem, files.extensions[i]);
      const std::int64_t size = static_cast<std::int64_t>(files_[i].size_at_open());
      if (offset_ + width * values_ > size)
        throw IoError(files_[i].path(),
                      block_text(e) + std::to_string(values_) + " values at record " +
                          std::to_string(e.field_record) + " (bytes " + std::to_string(offset_) +
                          " to " + std::to_string(offset_ + width * values_ - 1) +
                          ") lie beyond the end of the file (" + std::to_string(size) + " bytes)");
    }
  }

  // The V values of file i, narrowed when the set stores doubles and floats
  // are asked for.
  template <class T>
  void read(std::size_t i, std::span<T> out) {
    // out must hold at least V values. Nothing here widens stored floats, so T = double is only
    // for sets that store doubles; the callers pick T by the precision of the set or ask for
    // floats.
    const std::size_t n = static_cast<std::size_t>(values_);
    const std::uint64_t at = static_cast<std::uint64_t>(offset_);
    if constexpr (std::is_same_v<T, float>) {
      if (doubles_) {
        narrow_.resize(n);
        files_[i].read_array_at<double>(at, narrow_);
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(narrow_[k]);
        return;
      }
    }
    files_[i].read_array_at<T>(at, out.first(n));
  }

  // Values first + 1 .. first + out.size() of file i (first from 0), as
  // read gives them; narrow is room of the caller's for the doubles. Safe
  // from several threads at once (positioned reads).
  template <class T>
  void read_range(std::size_t i, std::size_t first, std::span<T> out, std::vector<double>& narrow) {
    const std::size_t n = out.size();
    const std::uint64_t width = doubles_ ? 8 : 4;
    // The step is the width on disk, not that of T: value 1000 of a set in doubles lies 8000 bytes
    // after the offset even when floats are asked for. Whether the range ends within the V values
    // is left to the caller.
    const std::uint64_t at = static_cast<std::uint64_t>(offset_) + width * first;
    if constexpr (std::is_same_v<T, float>) {
      if (doubles_) {
        narrow.resize(n);
        files_[i].read_array_at<double>(at, narrow);
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<float>(narrow[k]);
        return;
      }
    }
    files_[i].read_array_at<T>(at, out);
  }

 private:
  std::array<BinaryFile, 3> files_;
  std::int64_t offset_ = 0;
  std::int32_t values_ = 0;
  bool doubles_ = false;
  // Room for the doubles that read narrows, kept between calls. Two threads in read would
  // overwrite each other here, which is why read_range takes its room from the caller.
  std::vector<double> narrow_;
};

// The limit is given in the type of the data, so a stored float nearest to 1e-4 equals it and
// counts as not above it.
template <class T>
constexpr T hc_threshold() {
  if constexpr (std::is_same_v<T, float>) {
    return 1e-4f;
  } else {
    return 1e-4;
  }
}

// Reads the files of a selector and derives its quantities on the stored
// cells. q1 receives the first quantity and q2 the second (they may be the
// same array: emit(i, q) is called as soon as quantity i is ready, before
// the array is reused). work is scratch of V values.
template <class T, class Emit>
void derive(std::int32_t selector, FieldFiles& files, std::span<T> q1, std::span<T> q2,
            std::vector<T>& work, Emit&& emit) {
  using namespace results;
  // The number of stored cells is taken from q1, so the caller must pass spans of exactly V
  // elements. q2 needs the same length wherever the selector has two quantities.
  const std::size_t n = q1.size();
  // Works in place on a discharge and needs the depths in work to be free of zeros beforehand.
  const auto divide = [&](std::span<T> q) {
    for (std::size_t k = 0; k < n; ++k) q[k] = q[k] / work[k];
  };
  switch (selector) {
    case select_depth:
    case select_dissipation:
    case select_turbulent_energy:
    case select_hc:
    case select_level_set:
      files.read<T>(0, q1);
      emit(0, q1);
      break;
    case select_discharges:
      files.read<T>(0, q1);
      emit(0, q1);
      files.read<T>(1, q2);
      emit(1, q2);
      break;
    case select_velocities:
    case select_bounded_velocities:
      // The depths need an array of their own: q1 and q2 may be the same storage, and the depths
      // must outlive the first quantity to divide the second.
      work.resize(n);
      files.read<T>(0, std::span<T>(work));
      // Both branches replace a zero depth by 1, which leaves the discharge undivided, and differ
      // for negative ones. With a discharge of 3, the depths 0, 2 and -1 give 3, 1.5 and -3 in the
      // first branch but 3, 1.5 and 3 in the second. A NaN depth stays NaN in the first and
      // becomes 1 in the second, since it fails the comparison.
      if (selector == select_velocities) {
        for (T& h : work) h = h == T(0) ? T(1) : h;  // -0 too; negative depths stay
      } else {
        // The positive depths would be bounded by a limit array that no
        // file of the set provides: the limit is +infinity.
        for (T& h : work) h = h > T(0) ? h : T(1);
      }
      files.read<T>(1, q1);
      divide(q1);
      emit(0, q1);
      // This may overwrite the first quantity, which has been handed over by now, while work still
      // holds the adjusted depths.
      files.read<T>(2, q2);
      divide(q2);
      emit(1, q2);
      break;
    case select_depth_over_hc:
      work.resize(n);
      files.read<T>(0, std::span<T>(work));
      files.read<T>(1, q1);
      // Where hc does not exceed the threshold, the result stays the plain depth. A depth of 2
      // over an hc of 0.5 gives 4, while over an hc of 0.00005 it remains 2.
      for (std::size_t k = 0; k < n; ++k)
        if (work[k] > hc_threshold<T>()) q1[k] = q1[k] / work[k];
      emit(0, q1);
      break;
    case select_turbulent_viscosity:
      work.resize(n);
      files.read<T>(0, std::span<T>(work));  // k
      files.read<T>(1, q1);                  // epsilon
      // q1 holds epsilon on entry and the viscosity on exit, so the guard and the quotient read
      // each element before it is replaced. An epsilon below 1e-9, negative ones included, gives 0
      // instead of a division by almost nothing. For k = 0.1 and epsilon = 0.01 the result is 0.09
      // x 0.01 / 0.01 = 0.09.
      for (std::size_t k = 0; k < n; ++k) {
        // The factor is the float 0.09 on both paths.
        q1[k] = static_cast<double>(q1[k]) < 1e-9
                    ? T(0)
                    : static_cast<T>(0.09f) * (work[k] * work[k]) / q1[k];
      }
      emit(0, q1);
      break;
    default:
      break;
  }
}

// Dense nbx x nby arrays of this width must fit in the machine's memory.
void check_dense_fits(const QUOR_RESULTS& set, const QUOR_RESULT_BLOCK& b, std::size_t width) {
  // The measure is the installed memory, not what is free at the moment, and the test is skipped
  // when the system does not tell it. The product is formed in double because integers could
  // overflow: 100000 x 100000 cells of 4 bytes make 4e10 bytes.
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return;
  const double bytes =
      static_cast<double>(b.nbx) * static_cast<double>(b.nby) * static_cast<double>(width);
  if (bytes > static_cast<double>(pages) * static_cast<double>(page))
    throw FileContentError(set.existing_file_name(".HEAD"), 0,
                           "block " + std::to_string(b.block_index) + ": " + std::to_string(b.nbx) +
                               " x " + std::to_string(b.nby) + " cells do not fit in memory");
}

// An array longer than n is accepted and its tail ignored. A negative n is refused first, before
// it can reach a conversion to an unsigned size.
template <class T>
void check_count(std::span<const T> s, std::int64_t n, const char* what) {
  if (n < 0 || static_cast<std::int64_t>(s.size()) < n)
    throw ArgumentError(std::string("results: ") + what + " holds " +
                        std::to_string(static_cast<std::int64_t>(s.size())) + " elements, " +
                        std::to_string(n) + " wanted");
}

// Callers form the sum in 64 bits, so a record number too large for its 32-bit place is seen here
// instead of wrapping to a negative one.
std::int32_t next_record(const std::string& file, std::int64_t record) {
  if (record > std::numeric_limits<std::int32_t>::max())
    throw IoError(file, "the file would exceed 2^31 - 1 records");
  return static_cast<std::int32_t>(record);
}

}  // namespace

// ---- QUOR_RESULT_BLOCK -------------------------------------------------------

void QUOR_RESULT_BLOCK::reset_keeping_storage() noexcept {
  // Clears the values but not the memory: the vectors keep their capacity and the dense arrays are
  // forgotten rather than released, so a block of similar size can be loaded again without new
  // allocations.
  field_record = field_recl = rcsr_record = rcsr_recl = nb_values = nbx = nby = 0;
  dx = dy = ox = oy = 0.0f;
  spare_1 = spare_2 = 0;
  head_position = 0;
  block_index = 0;
  // The two matrices share their index through the base class but keep values of different types,
  // hence the second parameter.
  const auto reset = [](SPARSE_CSR_MATRIX_POS& m, auto& values) {
    m.init_sparse_csr_matrix(false);
    m.first_index.clear();
    m.second_index.clear();
    m.permutation.clear();
    values.clear();
  };
  reset(sparse_sng, sparse_sng.values);
  reset(sparse_dbl, sparse_dbl.values);
  field_1.forget();
  field_2.forget();
  field_3.forget();
  field_4.forget();
  field_5.forget();
  // After this, results() throws until the block is linked to a step again, and with it the
  // methods that reach the files.
  step_ = nullptr;
}

// The way from a block to its set leads through the step, so a block without a step can hold data
// but cannot read or write.
QUOR_RESULTS& QUOR_RESULT_BLOCK::results() const {
  if (step_ == nullptr) throw Error("results block: not linked to a results set");
  return step_->linked_set();
}

// The set's offset counts from 0 and head_position from 1, so a record at offset 512 gives 513.
// write_step_header_quor_result_block takes the 1 off again before it writes.
std::int64_t QUOR_RESULT_BLOCK::record_position_quor_result_block(std::int32_t n) {
  head_position = results().block_offset(n, block_index) + 1;
  return head_position;
}

void QUOR_RESULT_BLOCK::set_geometry_quor_result_block(std::int32_t new_nbx, std::int32_t new_nby,
                                                       float new_dx, float new_dy, float new_ox,
                                                       float new_oy) {
  nbx = new_nbx;
  nby = new_nby;
  dx = new_dx;
  dy = new_dy;
  ox = new_ox;
  oy = new_oy;
  // Starting values that the writing methods replace: the index write sets rcsr_record, each field
  // write sets field_record and nb_values. The two record lengths are not touched here, and the
  // writers refuse to run until both are positive.
  field_record = 1;
  rcsr_record = 1;
  nb_values = 1;
  spare_1 = 1;
  spare_2 = 1;
}

namespace {

// Each value of the block record with its byte offset, in file order.
template <class Block, class Visit>
void for_each_record_value(Block& b, Visit&& visit) {
  // Storing and loading both go through this one list, so they cannot disagree on the layout. The
  // offsets rise by 4, so the 13 values need members of 4 bytes each; a wider member would run
  // into its neighbour.
  visit(0, b.field_record);
  visit(4, b.field_recl);
  visit(8, b.rcsr_record);
  visit(12, b.rcsr_recl);
  visit(16, b.nb_values);
  visit(20, b.nbx);
  visit(24, b.nby);
  visit(28, b.dx);
  visit(32, b.dy);
  visit(36, b.ox);
  visit(40, b.oy);
  visit(44, b.spare_1);
  visit(48, b.spare_2);
}

}  // namespace

// bytes must have room up to and including the 4-byte value at offset 48.
void QUOR_RESULT_BLOCK::store_record(unsigned char* bytes) const noexcept {
  for_each_record_value(*this, [bytes](int at, const auto& v) { binary::store(bytes + at, v); });
}

// Each member is loaded in its own declared type. The block's number, its head position and its
// link to the step are not part of the record and keep their values.
void QUOR_RESULT_BLOCK::load_record(const unsigned char* bytes) noexcept {
  for_each_record_value(*this, [bytes](int at, auto& v) {
    v = binary::load<std::remove_reference_t<decltype(v)>>(bytes + at);
  });
}

// Stores the block as it stands now, so field_record, rcsr_record and nb_values must already be
// those of the step. write_step_quor_result_block therefore calls it after the index and the
// depth.
void QUOR_RESULT_BLOCK::write_step_header_quor_result_block() {
  QUOR_RESULTS& set = results();
  const std::int32_t n = step_->nb_written;
  // Steps count from 1; a smaller number means that none has been started and there is no place
  // for the record.
  if (n < 1) throw ArgumentError("results block: no step is being written");
  const std::int64_t at = record_position_quor_result_block(n) - 1;
  unsigned char bytes[record_bytes];
  store_record(bytes);
  BinaryFile file(set.existing_file_name(".HEAD"), BinaryFile::Mode::update);
  file.write_bytes_at(static_cast<std::uint64_t>(at), bytes, sizeof bytes);
  file.close();
}

void QUOR_RESULT_BLOCK::write_sparse_index_quor_result_block(std::span<const std::int32_t> rows,
                                                             std::span<const std::int32_t> pointers,
                                                             std::int32_t c1, std::int32_t c2) {
  QUOR_RESULTS& set = results();
  // Negative counts become 0 and write nothing, and the checks below make sure that first(c1) and
  // first(c2) stay within the arrays.
  c1 = std::max<std::int32_t>(c1, 0);
  c2 = std::max<std::int32_t>(c2, 0);
  check_count(rows, c1, "the row index array");
  check_count(pointers, c2, "the column pointer array");
  if (rcsr_recl <= 0)
    throw ArgumentError("results block " + std::to_string(block_index) + ": index record length " +
                        std::to_string(rcsr_recl));
  BinaryFile file(set.existing_file_name(".RCSR"), BinaryFile::Mode::update);
  const std::int64_t recl = rcsr_recl;
  const std::int64_t r = step_->rcsr_next_record;
  // Kept in the block only. It reaches the file with the next write of the block record, so the
  // index has to be written before the header.
  rcsr_record = step_->rcsr_next_record;
  file.write_array_at<std::int32_t>(static_cast<std::uint64_t>((r - 1) * recl), rows.first(c1));
  // The pointers begin on a fresh record. From record 5 with 512-byte records, 200 rows take 2
  // records, so the pointers go to record 7; 101 pointers take 1 more and the next entry starts at
  // record 8.
  const std::int64_t r2 = r + records_spanned(4 * static_cast<std::int64_t>(c1), recl);
  file.write_array_at<std::int32_t>(static_cast<std::uint64_t>((r2 - 1) * recl),
                                    pointers.first(c2));
  // The counter moves on only after both arrays are written, so a write that throws leaves it at
  // the old place.
  step_->rcsr_next_record =
      next_record(file.path(), r2 + records_spanned(4 * static_cast<std::int64_t>(c2), recl));
  file.close();
}

// Writes one field at the step's current field record. Calls with remember false leave the counter
// alone, so that several fields, each in its own file, share one record number; the last call of
// the entry passes true.
void QUOR_RESULT_BLOCK::write_field_quor_result_block(std::span<const double> values,
                                                      std::int32_t n, std::int32_t code,
                                                      bool remember) {
  QUOR_RESULTS& set = results();
  const std::string_view extension = results::field_extension(code);
  if (extension.empty())
    throw ArgumentError("results block: field code " + std::to_string(code) + " names no file");
  n = std::max<std::int32_t>(n, 0);
  check_count(values, n, "the field value array");
  if (field_recl <= 0)
    throw ArgumentError("results block " + std::to_string(block_index) + ": field record length " +
                        std::to_string(field_recl));
  BinaryFile file(set.existing_file_name(extension), BinaryFile::Mode::update);
  // The count goes into the block record, so all the fields of one entry must be written with the
  // same n.
  nb_values = n;
  const std::int64_t r = step_->field_next_record;
  field_record = step_->field_next_record;
  const std::int64_t at = (r - 1) * static_cast<std::int64_t>(field_recl);
  const bool singles = set.precision == 4;
  if (singles) {
    // The values are narrowed through a buffer of 16 KiB on the stack, so a large field needs no
    // second array in memory. With k counting values, 4 x k is the byte distance from the start of
    // the field.
    std::array<float, 4096> chunk;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); k += chunk.size()) {
      const std::size_t m = std::min(chunk.size(), static_cast<std::size_t>(n) - k);
      for (std::size_t q = 0; q < m; ++q) chunk[q] = static_cast<float>(values[k + q]);
      file.write_array_at<float>(static_cast<std::uint64_t>(at) + 4 * k,
                                 std::span<const float>(chunk.data(), m));
    }
  } else {
    file.write_array_at<double>(static_cast<std::uint64_t>(at), values.first(n));
  }
  if (remember) {
    // The space is counted in bytes on disk: 100 doubles are 800 bytes and take 2 records of 512,
    // moving the counter from 5 to 7, while 100 floats take only 1.
    const std::int64_t width = singles ? 4 : 8;
    step_->field_next_record = next_record(file.path(), r + records_spanned(width * n, field_recl));
  }
  file.close();
}

// Writes one whole entry for the block: index, depth, block record, discharges and, when given,
// the turbulence fields. The number of stored cells V is the length of rows.
void QUOR_RESULT_BLOCK::write_step_quor_result_block(
    std::span<const std::int32_t> rows, std::span<const std::int32_t> pointers,
    std::span<const double> h, std::span<const double> qx, std::span<const double> qy,
    std::span<const double> k, std::span<const double> eps) {
  // V is stored in 32 bits, so the length is tested before the conversion.
  if (rows.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw ArgumentError("results block " + std::to_string(block_index) + ": " +
                        std::to_string(static_cast<std::int64_t>(rows.size())) + " stored cells");
  const auto v = static_cast<std::int32_t>(rows.size());
  // One non-empty turbulence array is enough to ask for both, and the check below then wants V
  // values in each. Passing k without eps for a block with stored cells is an ArgumentError.
  const bool turbulence = !k.empty() || !eps.empty();
  // Every array is checked before the first byte is written.
  check_count(pointers, static_cast<std::int64_t>(std::max(nby, 0)) + 1,
              "the column pointer array");
  for (const std::span<const double> values : {h, qx, qy})
    check_count(values, v, "a field value array");
  if (turbulence)
    for (const std::span<const double> values : {k, eps})
      check_count(values, v, "a turbulence value array");
  write_sparse_index_quor_result_block(rows, pointers, v, std::max(nby, 0) + 1);
  // The depth goes first, at the step's field record, so that the block
  // record written next names that record; the other fields share it.
  write_field_quor_result_block(h, v, results::field_depth, false);
  write_step_header_quor_result_block();
  write_field_quor_result_block(qx, v, results::field_qx, false);
  // Whichever field is written last moves the record counter on: this one without turbulence,
  // epsilon with it. Moving it earlier would put the remaining fields at a record the block record
  // does not name.
  write_field_quor_result_block(qy, v, results::field_qy, !turbulence);
  if (turbulence) {
    write_field_quor_result_block(k, v, results::field_turbulence, false);
    write_field_quor_result_block(eps, v, results::field_dissipation, true);
  }
}

HEADER_QUOR_ARRAY QUOR_RESULT_BLOCK::get_header_quor_result_block() const {
  HEADER_QUOR_ARRAY header;
  header.nbx = nbx;
  header.nby = nby;
  header.nbz = 0;
  // The cell sizes are stored as floats, and rounding to four decimals takes the conversion noise
  // out: 0.1f is 0.10000000149 as a double, times 10000 rounds to 1000, and the header gets 0.1.
  // The origin is passed on without rounding.
  header.dx = static_cast<double>(nint(static_cast<double>(dx) * 10000.0)) / 10000.0;
  header.dy = static_cast<double>(nint(static_cast<double>(dy) * 10000.0)) / 10000.0;
  header.dz = 0.0;
  header.origx = ox;
  header.origy = oy;
  header.origz = 0.0;
  const QUOR_RESULTS& set = results();
  header.translx = set.tx;
  header.transly = set.ty;
  header.translz = 0.0;
  header.nbblocks = 0;
  return header;
}

void QUOR_RESULT_BLOCK::read_sparse_index_quor_result_block() {
  if (nb_values < 1) return;
  QUOR_RESULTS& set = results();
  const Entry e = entry_of(*this);
  // The index lives in the base class, so one reference serves both precisions; the casts give the
  // two branches a common type.
  SPARSE_CSR_MATRIX_POS& m = set.precision == 4 ? static_cast<SPARSE_CSR_MATRIX_POS&>(sparse_sng)
                                                : static_cast<SPARSE_CSR_MATRIX_POS&>(sparse_dbl);
  // Until the index is read and checked the matrix describes no column.
  m.compressed_size = 0;
  read_index(set, e, m.first_index, m.second_index);
  // Set only after the index has passed its checks, so a throw above leaves a matrix of 0 columns.
  m.compressed_size = nby;
  // Only the size is set here. The values themselves come with read_step_quor_result_block.
  if (set.precision == 4) {
    sparse_sng.values.resize(static_cast<std::size_t>(nb_values));
  } else {
    sparse_dbl.values.resize(static_cast<std::size_t>(nb_values));
  }
}

void QUOR_RESULT_BLOCK::read_step_quor_result_block() {
  read_step_quor_result_block(results().read_selector);
}

// Fills dense nbx x nby arrays with the quantities of the selector, spreading the values through
// the matrix index. read_sparse_index_quor_result_block must have run for the same entry.
void QUOR_RESULT_BLOCK::read_step_quor_result_block(std::int32_t selector) {
  // A block without stored cells returns before any array is touched, so the fields keep what they
  // held.
  if (nb_values == 0) return;
  QUOR_RESULTS& set = results();
  const bool two = results::selector_quantities(selector) == 2;
  const Entry e = entry_of(*this);
  const auto run = [&](auto& matrix, auto& first, auto& second) {
    using T = typename std::decay_t<decltype(matrix.values)>::value_type;
    check_dense_fits(set, *this, sizeof(T));
    // A selector without quantities still yields one dense array, filled with zeros.
    if (results::selector_quantities(selector) == 0) {
      first.allocate(nbx, nby);
      return;
    }
    // Opened and checked before anything of the block changes.
    FieldFiles files(set, e, selector);
    try {
      // Every element is written by the expansion below.
      first.allocate_for_overwrite(nbx, nby);
      if (two) second.allocate_for_overwrite(nbx, nby);
      matrix.values.resize(static_cast<std::size_t>(nb_values));
      std::vector<T> work;
      const std::span<T> values(matrix.values);
      // Both quantities pass through the matrix's own value array, each spread as soon as it is
      // derived. With two quantities the matrix therefore ends up holding the second one.
      derive<T>(selector, files, values, values, work, [&](int which, std::span<T> q) {
        DenseArray<T>& target = which == 0 ? first : second;
        sparse::expand_by_columns<T, T>(matrix.first_index, matrix.second_index,
                                        std::span<const T>(q), matrix.compressed_size,
                                        target.data(), target.rows(), target.cols());
      });
    } catch (...) {
      // Never leave arrays that were not entirely written.
      first.forget();
      if (two) second.forget();
      throw;
    }
  };
  // A set in floats fills field_1 and field_2, any other field_4 and field_5; the fields of the
  // other precision are left as they are.
  if (set.precision == 4) {
    run(sparse_sng, field_1, field_2);
  } else {
    run(sparse_dbl, field_4, field_5);
  }
}

void QUOR_RESULT_BLOCK::read_step_fields_quor_result_block() {
  read_step_fields_quor_result_block(results().read_selector);
}

// Gives the quantities on the stored cells only, as floats in either precision, one column of
// field_3 per quantity. Nothing is spread, so no index is needed.
void QUOR_RESULT_BLOCK::read_step_fields_quor_result_block(std::int32_t selector) {
  if (nb_values == 0) return;
  QUOR_RESULTS& set = results();
  const std::int32_t quantities = results::selector_quantities(selector);
  const std::int32_t columns = quantities == 2 ? 2 : 1;
  // The files vouch for V before V values are allocated.
  std::optional<FieldFiles> files;
  if (quantities > 0) files.emplace(set, entry_of(*this), selector);
  // An array that already has the right shape is reused with its old content, which derive then
  // overwrites.
  if (!field_3.allocated() || field_3.rows() != nb_values || field_3.cols() != columns)
    field_3.allocate(nb_values, columns);
  // Columns are contiguous, so the second quantity starts at element V: for 500 stored cells it
  // takes elements 500 to 999 counted from 0.
  const std::span<float> all = field_3.values();
  const std::size_t v = static_cast<std::size_t>(nb_values);
  if (quantities == 0) {
    std::fill(all.begin(), all.end(), 0.0f);
    return;
  }
  std::vector<float> work;
  // The quantities have separate places here and are derived where they belong, so there is
  // nothing left to do when one is ready.
  derive<float>(selector, *files, all.first(v), columns == 2 ? all.subspan(v, v) : all.first(v),
                work, [](int, std::span<float>) {});
}

// ---- Field files of the set --------------------------------------------------

void QUOR_RESULTS::create_result_files_quor_results() {
  for (const std::string_view extension : {".RCSR", ".RH", ".RUH", ".RVH"})
    BinaryFile(file_name(extension), BinaryFile::Mode::create).close();
  // The turbulence files are optional: they are made anew only where the set already has them,
  // under the spelling that exists.
  for (const std::string_view extension : {".RTK", ".RTE"}) {
    const std::string name = existing_file_name(extension);
    if (file_exists(name)) BinaryFile(name, BinaryFile::Mode::create).close();
  }
}

// The index file and ".HEAD" are not on the list and stay. Files that do not exist are passed
// over.
void QUOR_RESULTS::delete_result_files_quor_results() {
  for (const std::string_view extension : {".RH", ".RUH", ".RVH", ".RTE", ".RTK"}) {
    const std::string name = existing_file_name(extension);
    if (file_exists(name)) delete_file(name);
  }
}

const QUOR_RESULT_BLOCK& QUOR_RESULTS::direct_index(std::int32_t k) {
  const QUOR_RESULT_BLOCK& b = block(k);
  // The kept index serves again only for the same block number and the same generation of the
  // blocks; either one alone could point to another entry.
  if (!direct_.index_loaded || direct_.generation != blocks_generation_ || direct_.block != k) {
    // The arrays are about to be overwritten, so the mark goes first and comes back last. If the
    // read throws, the half-filled index is not taken for a good one by the next call.
    direct_.index_loaded = false;
    read_index(*this, entry_of(b), direct_.rows, direct_.pointers);
    direct_.generation = blocks_generation_;
    direct_.block = k;
    direct_.index_loaded = true;
  }
  return b;
}

void QUOR_RESULTS::read_block_fields(std::int32_t k, std::int32_t selector, std::span<float> first,
                                     std::span<float> second) {
  const QUOR_RESULT_BLOCK& b = block(k);
  const std::size_t cells = static_cast<std::size_t>(b.nbx) * static_cast<std::size_t>(b.nby);
  const std::int32_t quantities = results::selector_quantities(selector);
  // The sizes must match exactly, since the spread writes the whole block. With a selector of one
  // quantity, second is ignored and may be empty.
  if (first.size() != cells || (quantities == 2 && second.size() != cells))
    throw ArgumentError("results: block " + std::to_string(k) + " has " + std::to_string(b.nbx) +
                        " x " + std::to_string(b.nby) + " cells; the arrays given hold " +
                        std::to_string(static_cast<std::int64_t>(first.size())) + " and " +
                        std::to_string(static_cast<std::int64_t>(second.size())));
  // Zeros are the dense form of a block without stored cells, so neither the index nor a field
  // file is opened.
  if (b.nb_values == 0 || quantities == 0) {
    std::fill(first.begin(), first.end(), 0.0f);
    if (quantities == 2) std::fill(second.begin(), second.end(), 0.0f);
    return;
  }
  direct_index(k);
  FieldFiles files(*this, entry_of(b), selector);
  const std::size_t v = static_cast<std::size_t>(b.nb_values);
  const auto run = [&](auto& buffers) {
    using T = typename std::decay_t<decltype(buffers[0])>::value_type;
    buffers[0].resize(v);
    const std::span<T> q(buffers[0]);
    // The first buffer takes each quantity in turn and the second is scratch. The arithmetic runs
    // in the precision of the set; floats come in only when the result is spread.
    derive<T>(selector, files, q, q, buffers[1], [&](int which, std::span<T> quantity) {
      float* target = which == 0 ? first.data() : second.data();
      sparse::expand_by_columns<T, float>(direct_.rows, direct_.pointers,
                                          std::span<const T>(quantity), b.nby, target, b.nbx,
                                          b.nby);
    });
  };
  if (precision == 4) {
    run(direct_.sng);
  } else {
    run(direct_.dbl);
  }
}

void QUOR_RESULTS::read_depth_and_discharges(std::int32_t k, std::span<float> h,
                                             std::span<float> qx, std::span<float> qy) {
  const QUOR_RESULT_BLOCK& b = block(k);
  read_depth_and_discharges(k, b.nbx, b.nby, h, qx, qy);
}

// The window starts at the block's first cell and covers nbx by nby cells, held with nbx values
// per column. The three fields are read as stored, without the division by depth.
void QUOR_RESULTS::read_depth_and_discharges(std::int32_t k, std::int32_t nbx, std::int32_t nby,
                                             std::span<float> h, std::span<float> qx,
                                             std::span<float> qy) {
  const QUOR_RESULT_BLOCK& b = block(k);
  const auto above = [&](const char* name, std::int32_t value, std::int32_t limit,
                         const char* axis) {
    // A size of 0 passes and stands for an empty window; the arrays must then be empty too.
    if (value < 0 || value > limit)
      throw ArgumentError(
          std::string(name) + " = " + std::to_string(value) + " is " +
          (value < 0 ? "negative" : "above the " + std::to_string(limit) + " cells") +
          " of block " + std::to_string(k) + " along " + axis);
  };
  above("nbx", nbx, b.nbx, "x");
  above("nby", nby, b.nby, "y");
  const std::size_t cells = static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby);
  if (h.size() != cells || qx.size() != cells || qy.size() != cells)
    throw ArgumentError("results: a window of " + std::to_string(nbx) + " x " +
                        std::to_string(nby) + " cells of block " + std::to_string(k) +
                        "; the arrays given hold " +
                        std::to_string(static_cast<std::int64_t>(h.size())) + ", " +
                        std::to_string(static_cast<std::int64_t>(qx.size())) + " and " +
                        std::to_string(static_cast<std::int64_t>(qy.size())));
  if (b.nb_values == 0) {
    for (const std::span<float> a : {h, qx, qy}) std::fill(a.begin(), a.end(), 0.0f);
    return;
  }
  const std::size_t v = static_cast<std::size_t>(b.nb_values);
  // An index not yet at hand has its pointers read now and its rows a band
  // at a time below, each band's just before it is spread: rows read whole
  // first would have left the cache by then.
  std::optional<IndexFile> index;
  // The test is that of direct_index, but the rows are left unread here. The mark is cleared
  // before the pointers are replaced, so a throw from now on forces a full read the next time.
  if (!direct_.index_loaded || direct_.generation != blocks_generation_ || direct_.block != k) {
    direct_.index_loaded = false;
    index.emplace(*this, entry_of(b), direct_.pointers);
    direct_.rows.resize(v);
  }
  // To be called only when every row of the entry has been read and checked, because later calls
  // for this block then use direct_.rows without reading it again.
  const auto index_read = [&] {
    direct_.generation = blocks_generation_;
    direct_.block = k;
    direct_.index_loaded = true;
  };
  // Selector 3 opens exactly ".RH", ".RUH" and ".RVH".
  FieldFiles files(*this, entry_of(b), results::select_velocities);
  const std::span<const std::int32_t> pointers = direct_.pointers;
  // Columns a band at a time, each band's values read and spread while they
  // are in cache: three whole fields would not stay there between the read
  // and the spread. A malformed index (pointers that do not climb from 1 to
  // at most V + 1 over the window) goes through whole, for the kernel's
  // own account of it.
  const std::int32_t window = std::min(nby, b.nby);
  bool banded =
      window >= 1 && pointers.size() > static_cast<std::size_t>(window) && pointers[0] == 1;
  // Each pointer is tested before it is used as an offset, so a band can never reach past the V
  // stored values.
  for (std::int32_t j = 0; banded && j < window; ++j)
    banded = pointers[j + 1] >= pointers[j] && static_cast<std::size_t>(pointers[j + 1] - 1) <= v;
  const auto run = [&](auto& buffers) {
    using T = typename std::decay_t<decltype(buffers[0])>::value_type;
    std::array<std::span<const T>, 3> values;
    if (!banded) {
      // Without bands the whole index is read and checked first, then three complete fields are
      // held in memory at once.
      if (index) {
        index->read_rows(0, direct_.rows);
        index_read();
      }
      for (std::size_t q = 0; q < 3; ++q) {
        buffers[q].resize(v);
        files.read<T>(q, std::span<T>(buffers[q]));
        values[q] = buffers[q];
      }
      sparse::expand_window_by_columns<T, float, 3>(direct_.rows, pointers, values, b.nby, b.nbx,
                                                    {h.data(), qx.data(), qy.data()}, nbx, nby);
      return;
    }
    // A band of 65536 values a field stays in cache from read to spread.
    constexpr std::size_t band_entries = std::size_t{1} << 14;
    std::vector<std::int32_t> starts;  // band b: columns starts[b] .. starts[b + 1] - 1
    for (std::int32_t j0 = 0; j0 < window;) {
      // At least one column, then columns while the band stays small.
      const std::size_t begin = static_cast<std::size_t>(pointers[j0] - 1);
      std::int32_t j1 = j0 + 1;
      // A band grows while it holds at most 16384 entries. Columns of 10000, 5000 and 3000 entries
      // give a band of the first two, as the third would make 18000. A column of 20000 entries
      // forms a band alone.
      while (j1 < window && static_cast<std::size_t>(pointers[j1 + 1] - 1) - begin <= band_entries)
        ++j1;
      starts.push_back(j0);
      j0 = j1;
    }
    // The closing entry gives the last band its end, so n bands need n + 1 starts.
    starts.push_back(window);
    const auto bands = static_cast<std::int32_t>(starts.size() - 1);
    const auto band_of = [&](std::int32_t which, auto& room,
                             std::vector<std::int32_t>& band_pointers,
                             std::vector<double>& narrow) {
      const std::int32_t j0 = starts[static_cast<std::size_t>(which)];
      const std::int32_t j1 = starts[static_cast<std::size_t>(which) + 1];
      const std::size_t begin = static_cast<std::size_t>(pointers[j0] - 1);
      const std::size_t count = static_cast<std::size_t>(pointers[j1] - 1) - begin;
      // A view into the kept index, not a copy: reading band after band fills direct_.rows in
      // place.
      const std::span<std::int32_t> band_rows =
          std::span<std::int32_t>(direct_.rows).subspan(begin, count);
      // The spread checks the rows it takes; one it refuses is then told as
      // the index's fault.
      if (index) index->read_rows(begin, band_rows, false);
      std::array<std::span<const T>, 3> band;
      for (std::size_t q = 0; q < 3; ++q) {
        // The room only grows, and at once to a full band, so the following bands of ordinary size
        // need no allocation.
        if (room[q].size() < count) room[q].resize(std::max(count, band_entries));
        const std::span<T> part(room[q].data(), count);
        files.read_range<T>(q, begin, part, narrow);
        band[q] = part;
      }
      band_pointers.assign(pointers.begin() + j0, pointers.begin() + j1 + 1);
      // The band is handed over as a small matrix of its own whose pointers start at 1 again: with
      // begin = 15000, the pointers 15001 and 18001 become 1 and 3001.
      for (std::int32_t& p : band_pointers) p -= static_cast<std::int32_t>(begin);
      // The target's columns are nbx long, the width of the window and not of the block, so column
      // j0 starts j0 x nbx elements in.
      const std::size_t offset = static_cast<std::size_t>(j0) * static_cast<std::size_t>(nbx);
      try {
        sparse::expand_window_by_columns<T, float, 3>(
            band_rows, band_pointers, band, j1 - j0, b.nbx,
            {h.data() + offset, qx.data() + offset, qy.data() + offset}, nbx, j1 - j0);
      } catch (const ArgumentError&) {
        // When the rows are to blame, this throws a FileContentError with the file and position.
        // Otherwise the original error goes on. Rows from the kept index were checked when they
        // were read.
        if (index) index->check_rows(begin, band_rows);
        throw;
      }
    };
    // One band after the other: on a shared machine, threads waiting for
    // one another here cost more than the spread they would share.
    std::vector<std::int32_t> band_pointers;
    std::vector<double> narrow;
    // This k numbers the bands and hides the block number k of the enclosing method.
    for (std::int32_t k = 0; k < bands; ++k) band_of(k, buffers, band_pointers, narrow);
    if (index) {
      // The rows of the columns past the window are checked as well.
      const std::size_t spread = static_cast<std::size_t>(pointers[window] - 1);
      // Reading the remainder also completes direct_.rows. Without it the index would be marked as
      // loaded with the rows past the window never filled in, and a later read of the whole block
      // would use them.
      index->read_rows(spread, std::span<std::int32_t>(direct_.rows).subspan(spread));
      index_read();
    }
    // The window's columns past the block's.
    const std::size_t done = static_cast<std::size_t>(window) * static_cast<std::size_t>(nbx);
    for (const std::span<float> a : {h, qx, qy}) std::fill(a.begin() + done, a.end(), 0.0f);
  };
  if (precision == 4) {
    run(direct_.sng);
  } else {
    run(direct_.dbl);
  }
}

}  // namespace vorozo
