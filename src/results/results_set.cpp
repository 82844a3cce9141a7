/*
 * Reads and writes the header file of a results set, using a handful of word counts to place its
 * step and block records. The counts come from init_quor_results when writing or from
 * read_header_from when reading, and must be in place before a step can be located. Both end by
 * having the step record recreate its blocks, so block values loaded earlier are lost whenever the
 * global header is read again. The step readers depend on that order: count_steps_in reads the
 * global header first, then read_from fills the fresh blocks. The record points back at the set
 * that owns it and borrows the set's byte buffer.
 */
#include "results/results_set.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "results/file_names.hpp"
#include "results/result_block.hpp"

namespace vorozo {

namespace {

constexpr std::int64_t kGlobalHeaderBytes = 40;
constexpr std::int64_t kStepRecordBytes = 12;   // step_number, time
constexpr std::int64_t kBlockRecordBytes = 52;  // 13 values
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// A header whose first step is not written yet cannot vouch for its block
// count through its size; up to this many bytes of block records per step
// are believed anyway.
constexpr std::int64_t kBlockRecordsWithoutStep = 1 << 20;

// The records must not overlap what they hold: 40 bytes of global header,
// 12 of step record, 52 of block record.
void check_words(const std::string& file, std::int64_t hw, std::int64_t shw, std::int64_t bw,
                 std::int64_t wps) {
  // The minimums are 10, 3 and 13 words. A step of at least one word also keeps the division in
  // count_steps_in away from zero.
  if (hw < kGlobalHeaderBytes / 4 || shw < kStepRecordBytes / 4 || bw < kBlockRecordBytes / 4 ||
      wps < 1)
    throw FileContentError(file, 0,
                           "word counts " + std::to_string(hw) + ", " + std::to_string(shw) + ", " +
                               std::to_string(bw) + " (step of " + std::to_string(wps) +
                               " words) do not describe records of 40, 12 and 52 bytes");
}

}  // namespace

// ---- QUOR_ONE_RESULT ---------------------------------------------------------

QUOR_RESULT_BLOCK& QUOR_ONE_RESULT::block(std::int32_t k) {
  if (k < 1 || k > block_count())
    throw ArgumentError("block " + std::to_string(k) + " outside 1 to " +
                        std::to_string(block_count()));
  return blocks_[static_cast<std::size_t>(k) - 1];
}

const QUOR_RESULT_BLOCK& QUOR_ONE_RESULT::block(std::int32_t k) const {
  return const_cast<QUOR_ONE_RESULT*>(this)->block(k);
}

QUOR_RESULTS& QUOR_ONE_RESULT::linked_set() const {
  if (set_ == nullptr) throw Error("results step record: not linked to a results set");
  return *set_;
}

void QUOR_ONE_RESULT::recreate_blocks(std::int32_t count) {
  // Default blocks; those already there keep their storage, so that reading
  // step after step allocates nothing.
  const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(count, 0));
  if (blocks_.size() > n) blocks_.resize(n);
  for (QUOR_RESULT_BLOCK& b : blocks_) b.reset_keeping_storage();
  blocks_.resize(n);
  // Growing the vector can move the blocks, so links and 1-based indices are set again on all of
  // them, and a reference taken from block() earlier may dangle.
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    blocks_[k].step_ = this;
    blocks_[k].block_index = static_cast<std::int32_t>(k) + 1;
  }
  ++linked_set().blocks_generation_;
}

// The link comes first because recreate_blocks goes through linked_set, and the set's nb_blocks
// must already hold the new count. nb_written is left as it is; allocate_blocks_quor_results
// zeroes it.
void QUOR_ONE_RESULT::init_quor_one_result(QUOR_RESULTS& set) {
  set_ = &set;
  recreate_blocks(set.nb_blocks);
  head_position = 1;
  rcsr_next_record = 1;
  field_next_record = 1;
}

std::int64_t QUOR_ONE_RESULT::record_position_quor_one_result(std::int32_t n) {
  head_position = linked_set().step_offset(n) + 1;
  return head_position;
}

// Opens the file but does not read its global header: the word counts and the number of blocks are
// taken as they stand in memory.
void QUOR_ONE_RESULT::read_quor_one_result(std::int32_t n) {
  QUOR_RESULTS& set = linked_set();
  BinaryFile file = results::open_existing_file(set.stem, ".HEAD");
  read_from(file, n);
}

void QUOR_ONE_RESULT::read_from(BinaryFile& file, std::int32_t n) {
  QUOR_RESULTS& set = linked_set();
  const std::string& name = file.path();
  if (n < 1) throw ArgumentError(name + ": step " + std::to_string(n) + " below 1");
  // Until a header has been read or set up the counts are 0, so this stops the read instead of
  // letting each step start at byte 0.
  set.check_word_counts(name);
  const std::int64_t size = static_cast<std::int64_t>(file.size_at_open());
  const std::int64_t start = set.step_offset(n);
  const std::int64_t blocks = block_count();
  // The read ends with the last block's 52 bytes, not with the full step, so a final step whose
  // trailing padding was never written can still be read. With step_header_words 56, block_words
  // 50 and 2 blocks it takes 224 + 200 + 52 = 476 bytes, while the step owns 624.
  const std::int64_t length =
      blocks == 0
          ? kStepRecordBytes
          : 4 * static_cast<std::int64_t>(set.step_header_words) +
                4 * static_cast<std::int64_t>(set.block_words) * (blocks - 1) + kBlockRecordBytes;
  head_position = start + 1;
  if (start + length > size)
    throw IoError(name, "step " + std::to_string(n) + ": its records (bytes " +
                            std::to_string(start) + " to " + std::to_string(start + length - 1) +
                            ") lie beyond the end of the file (" + std::to_string(size) +
                            " bytes)");
  std::vector<unsigned char>& bytes = set.step_bytes_;
  bytes.resize(static_cast<std::size_t>(length));
  file.read_bytes_at(static_cast<std::uint64_t>(start), bytes.data(), bytes.size());

  const unsigned char* p = bytes.data();
  step_number = binary::load<std::int32_t>(p);
  time = binary::load<double>(p + 4);
  for (std::int64_t k = 1; k <= blocks; ++k) {
    // Relative to the step's start: with counts 56 and 50, block 2 begins at 4 * 106 = 424 and its
    // 52 bytes end at 476, the length read.
    const std::int64_t at = 4 * (static_cast<std::int64_t>(set.step_header_words) +
                                 (k - 1) * static_cast<std::int64_t>(set.block_words));
    const unsigned char* r = p + at;
    QUOR_RESULT_BLOCK& b = blocks_[static_cast<std::size_t>(k) - 1];
    b.head_position = start + at + 1;
    // The block is filled before it is checked, so an exception below leaves the step record
    // partly overwritten.
    b.load_record(r);

    const std::string where = "step " + std::to_string(n) + ", block " + std::to_string(k) + ": ";
    if (b.nbx < 0 || b.nby < 0)
      throw FileContentError(
          name, 0,
          where + "negative size " + std::to_string(b.nbx) + " x " + std::to_string(b.nby));
    require_finite(name, 0, where + "dx", b.dx);
    require_finite(name, 0, where + "dy", b.dy);
    require_finite(name, 0, where + "the x origin", b.ox);
    require_finite(name, 0, where + "the y origin", b.oy);
    // The sizes are known not to be negative here, and the product is taken in 64 bits so that
    // large sizes cannot wrap and spoil the comparison.
    if (b.nb_values < 0 ||
        static_cast<std::int64_t>(b.nb_values) > static_cast<std::int64_t>(b.nbx) * b.nby)
      throw FileContentError(name, 0,
                             where + std::to_string(b.nb_values) + " stored values for " +
                                 std::to_string(b.nbx) + " x " + std::to_string(b.nby) + " cells");
    // For a block without values the record lengths and numbers are not tested and may be 0.
    if (b.nb_values > 0) {
      if (b.field_recl <= 0 || b.rcsr_recl <= 0)
        throw FileContentError(name, 0,
                               where + "record lengths " + std::to_string(b.field_recl) + " and " +
                                   std::to_string(b.rcsr_recl) + " are not positive");
      if (b.field_record < 1 || b.rcsr_record < 1)
        throw FileContentError(name, 0,
                               where + "record numbers " + std::to_string(b.field_record) +
                                   " and " + std::to_string(b.rcsr_record) + " below 1");
    }
  }
}

// The place in the file follows nb_written, while number is just stored in the record, so the two
// may differ. write_header_quor_results creates the file that is updated here.
void QUOR_ONE_RESULT::write_quor_one_result(std::int32_t number, double step_time) {
  QUOR_RESULTS& set = linked_set();
  if (nb_written == std::numeric_limits<std::int32_t>::max())
    throw ArgumentError("results: too many steps written");
  ++nb_written;
  step_number = number;
  time = step_time;
  const std::int64_t start = record_position_quor_one_result(nb_written) - 1;
  unsigned char bytes[kStepRecordBytes];
  binary::store(bytes, step_number);
  binary::store(bytes + 4, time);
  BinaryFile file(set.existing_file_name(".HEAD"), BinaryFile::Mode::update);
  file.write_bytes_at(static_cast<std::uint64_t>(start), bytes, sizeof bytes);
  file.close();
}

// ---- QUOR_RESULTS ------------------------------------------------------------

QUOR_RESULTS::QUOR_RESULTS() {
  step_record.set_ = this;
}

void QUOR_RESULTS::set_stem(std::string_view new_stem) {
  stem = std::string(trim_trailing_blanks(new_stem));
}

std::string QUOR_RESULTS::file_name(std::string_view extension) const {
  return stem + std::string(extension);
}

std::string QUOR_RESULTS::existing_file_name(std::string_view extension) const {
  return results::existing_file_name(stem, extension);
}

// Unchecked arithmetic in 64 bits, since the product of two int32 values can pass 32 bits. With
// the written counts and 2 blocks, words_per_step is 156: step 1 starts at byte 4 * 598 = 2392 and
// step 2 at 4 * 754 = 3016.
std::int64_t QUOR_RESULTS::step_offset(std::int32_t n) const noexcept {
  return 4 * (static_cast<std::int64_t>(header_words) +
              (static_cast<std::int64_t>(n) - 1) * static_cast<std::int64_t>(words_per_step));
}

std::int64_t QUOR_RESULTS::block_offset(std::int32_t n, std::int32_t k) const noexcept {
  return step_offset(n) + 4 * (static_cast<std::int64_t>(step_header_words) +
                               (static_cast<std::int64_t>(k) - 1) * block_words);
}

void QUOR_RESULTS::check_word_counts(const std::string& file) const {
  check_words(file, header_words, step_header_words, block_words, words_per_step);
}

void QUOR_RESULTS::init_quor_results(std::string_view new_stem, std::int32_t blocks,
                                     std::optional<std::array<double, 2>> translation,
                                     std::int32_t new_precision) {
  if (blocks < 0) throw ArgumentError("results: " + std::to_string(blocks) + " blocks");
  // step_flag is set to 0 below, so the sum needs no 10-word term. The limit allows 42949671
  // blocks, and both tests run before a member changes.
  const std::int64_t wps =
      static_cast<std::int64_t>(written_block_words) * blocks + written_step_header_words;
  if (wps > kInt32Max) throw ArgumentError("results: " + std::to_string(blocks) + " blocks");
  precision = new_precision != 0 ? new_precision : 4;
  set_stem(new_stem);
  header_words = written_header_words;
  step_header_words = written_step_header_words;
  block_words = written_block_words;
  nb_blocks = blocks;
  step_flag = 0;
  if (translation) {
    tx = (*translation)[0];
    ty = (*translation)[1];
  }
  words_per_step = static_cast<std::int32_t>(wps);
  step_record.init_quor_one_result(*this);
}

void QUOR_RESULTS::allocate_blocks_quor_results(std::int32_t field_recl, std::int32_t rcsr_recl) {
  if (field_recl <= 0 || rcsr_recl <= 0)
    throw ArgumentError("results: record lengths " + std::to_string(field_recl) + " and " +
                        std::to_string(rcsr_recl) + " must be positive");
  step_record.nb_written = 0;
  // Must precede the loop: it resets the blocks and would wipe record lengths set before it.
  step_record.init_quor_one_result(*this);
  for (std::int32_t k = 1; k <= step_record.block_count(); ++k) {
    step_record.block(k).field_recl = field_recl;
    step_record.block(k).rcsr_recl = rcsr_recl;
  }
}

void QUOR_RESULTS::write_header_quor_results() {
  unsigned char bytes[kGlobalHeaderBytes];
  binary::store(bytes, header_words);
  binary::store(bytes + 4, step_header_words);
  binary::store(bytes + 8, static_cast<std::int32_t>(step_flag));
  binary::store(bytes + 12, nb_blocks);
  binary::store(bytes + 16, block_words);
  binary::store(bytes + 20, tx);
  binary::store(bytes + 28, ty);
  binary::store(bytes + 36, precision);
  BinaryFile file(file_name(".HEAD"), BinaryFile::Mode::create);
  file.write_bytes_at(0, bytes, sizeof bytes);
  file.close();
}

void QUOR_RESULTS::read_header_quor_results() {
  BinaryFile file = results::open_existing_file(stem, ".HEAD");
  read_header_from(file);
}

// The values go into locals and are checked first; members change after the last test, so a
// rejected header leaves the set as it was.
void QUOR_RESULTS::read_header_from(BinaryFile& file) {
  const std::string& name = file.path();
  const std::int64_t size = static_cast<std::int64_t>(file.size_at_open());
  unsigned char bytes[kGlobalHeaderBytes];
  file.read_bytes_at(0, bytes, sizeof bytes);

  const std::int32_t hw = binary::load<std::int32_t>(bytes);
  const std::int32_t shw = binary::load<std::int32_t>(bytes + 4);
  const std::int16_t flag = binary::load<std::int16_t>(bytes + 8);
  const std::int32_t blocks = binary::load<std::int32_t>(bytes + 12);
  const std::int32_t bw = binary::load<std::int32_t>(bytes + 16);
  const double x = binary::load<double>(bytes + 20);
  const double y = binary::load<double>(bytes + 28);
  std::int32_t prec = binary::load<std::int32_t>(bytes + 36);
  if (prec == 0) prec = 4;

  require_finite(name, 0, "the x translation", x);
  require_finite(name, 0, "the y translation", y);
  if (flag < 0) throw FileContentError(name, 0, "negative step flag " + std::to_string(flag));
  if (blocks < 0)
    throw FileContentError(name, 0, "negative number of blocks " + std::to_string(blocks));
  const std::int64_t wps = static_cast<std::int64_t>(bw) * blocks + shw + 10 * flag;
  check_words(name, hw, shw, bw, wps);
  // Within 32 bits first: the byte count below then stays far from overflow.
  if (wps > kInt32Max)
    throw FileContentError(name, 0, "a step of " + std::to_string(wps) + " words is too large");
  // Limits how many blocks recreate_blocks is asked to allocate on the word of the file. With
  // 50-word records, 200 bytes each, a tiny file may claim up to 5242 blocks; a larger count needs
  // a file of matching size.
  if (static_cast<std::int64_t>(blocks) * bw * 4 > std::max(size, kBlockRecordsWithoutStep))
    throw FileContentError(name, 0,
                           std::to_string(blocks) + " blocks of " + std::to_string(bw) +
                               " words each do not fit in a file of " + std::to_string(size) +
                               " bytes");

  header_words = hw;
  step_header_words = shw;
  step_flag = flag;
  nb_blocks = blocks;
  block_words = bw;
  tx = x;
  ty = y;
  precision = prec;
  words_per_step = static_cast<std::int32_t>(wps);
  step_record.init_quor_one_result(*this);
}

std::int32_t QUOR_RESULTS::count_steps_in(BinaryFile& file) {
  if (!file.is_open()) return 0;
  const std::int64_t size = static_cast<std::int64_t>(file.size_at_open());
  if (size == 0) return 0;
  read_header_from(file);
  // A last step still lacking its padding is counted through the rounding. With 2 blocks and
  // 156-word steps, a file ending after step 2's last block record has 3492 bytes or 873 words:
  // (873 - 598) / 156 = 1.76, which rounds to 2. With just step 2's number and time present, 159 /
  // 156 rounds to 1.
  const double steps =
      static_cast<double>(size / 4 - header_words) / static_cast<double>(words_per_step);
  // A file holding just the 40-byte header gives a negative quotient, yet the count becomes 1;
  // reading that step then ends in the IoError of read_from.
  nb_steps = std::max<std::int32_t>(nint(steps), 1);
  return nb_steps;
}

std::int32_t QUOR_RESULTS::get_nb_steps_quor_results() {
  BinaryFile file = results::open_existing_file(stem, ".HEAD", true);
  return count_steps_in(file);
}

void QUOR_RESULTS::read_step_header_quor_results(std::int32_t n) {
  BinaryFile file = results::open_existing_file(stem, ".HEAD", true);
  const std::int32_t stored = count_steps_in(file);
  if (stored == 0) return;
  if (n < 1 || n > stored)
    throw ArgumentError(file.path() + ": step " + std::to_string(n) + " outside 1 to " +
                        std::to_string(stored) + ", the steps stored");
  // Counting the steps read the global header, which recreated the blocks.
  step_record.read_from(file, n);
  // Set after the read, so a step that fails its checks is not recorded as current.
  current_step = n;
}

std::int32_t QUOR_RESULTS::read_step_depth_and_discharges(std::int32_t n, std::int32_t k,
                                                          std::int32_t nbx, std::int32_t nby,
                                                          std::span<float> h, std::span<float> qx,
                                                          std::span<float> qy) {
  BinaryFile file = results::open_existing_file(stem, ".HEAD", true);
  const std::int32_t stored = count_steps_in(file);
  if (stored == 0) throw ArgumentError("no step is stored under the stem \"" + stem + "\"");
  // Resolved here because the number of stored steps comes from the file just counted.
  if (n == -1) n = stored;
  if (n < 1 || n > stored)
    throw ArgumentError("step " + std::to_string(n) + " is outside 1 to " + std::to_string(stored) +
                        ", the steps stored (or -1 for the last)");
  step_record.read_from(file, n);
  current_step = n;
  file.close();
  // nb_blocks is known once the header has been read above. By now step_record and current_step
  // already describe step n, even if k is refused.
  if (k < 1 || k > nb_blocks)
    throw ArgumentError("block " + std::to_string(k) + " is outside 1 to " +
                        std::to_string(nb_blocks) + ", the blocks of the results set");
  read_depth_and_discharges(k, nbx, nby, h, qx, qy);
  return n;
}

}  // namespace vorozo
