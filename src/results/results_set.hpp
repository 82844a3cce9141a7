// A two-dimensional results set: the time steps a 2-D model stores, block
// by block, in files sharing one stem. The header file (stem + ".HEAD") is
// a little-endian grid of 4-byte words without markers:
//
//   global header, at byte 0, owning header_words words (40 bytes written):
//     0 header_words, 4 step_header_words, 8 step_flag (int32 written, int16
//     read), 12 nb_blocks, 16 block_words, 20 tx (f64), 28 ty (f64),
//     36 precision
//   step n at S(n) = 4 (hw + (n - 1) wps), owning wps words:
//     0 step_number, 4 time (f64); block records from 4 shw
//   block k of step n at B(n, k) = S(n) + 4 (shw + (k - 1) bw), 13 values:
//     field_record, field_recl, rcsr_record, rcsr_recl, nb_values, nbx, nby
//     (int32), dx, dy, ox, oy (f32), spare_1, spare_2 (int32)
//
// with wps = shw + 10 step_flag + bw nb_blocks. The number of stored steps
// follows from the size of the header file. The field and index files are
// described in result_block.hpp.
//
// Writing: init_quor_results, allocate_blocks_quor_results,
// set_geometry on each block, write_header_quor_results,
// create_result_files_quor_results; then per step write_quor_one_result
// and per block write_step_quor_result_block. Reading: set the stem,
// get_nb_steps_quor_results, read_step_header_quor_results(n), then per
// block read_sparse_index and read_step (with a selector), or
// read_block_fields; or read_step_depth_and_discharges for all of it.
//
// Every operation opens the files it needs, each once, and closes them
// before it returns; nothing is held open or buffered between calls, so a
// reader can follow a run that is still writing. What is read is checked before use: a
// set that fails is an Error (IoError, FileContentError or ArgumentError)
// naming the file, never an access outside the arrays.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/binary_file.hpp"
#include "core/opengl_item.hpp"
#include "results/result_block.hpp"

namespace vorozo {

// The record of one time step: its number and time, the next free records
// of the index and field files while writing, and the blocks.
class QUOR_ONE_RESULT : public OPENGL_ITEM {
 public:
  std::int32_t step_number = 0;  // the writer's own number for the step
  double time = 0.0;
  std::int64_t head_position = 0;  // 1-based byte position of the step record
  std::int32_t rcsr_next_record = 0;
  std::int32_t field_next_record = 0;
  std::int32_t nb_written = 0;  // steps written by this object; the last is being written

  QUOR_ONE_RESULT() = default;
  QUOR_ONE_RESULT(const QUOR_ONE_RESULT&) = delete;
  QUOR_ONE_RESULT& operator=(const QUOR_ONE_RESULT&) = delete;

  QUOR_RESULTS* results() const noexcept { return set_; }
  std::int32_t block_count() const noexcept { return static_cast<std::int32_t>(blocks_.size()); }
  // Block k, 1-based; ArgumentError outside 1..block_count().
  QUOR_RESULT_BLOCK& block(std::int32_t k);
  const QUOR_RESULT_BLOCK& block(std::int32_t k) const;

  // Links the record to a set and recreates the set's nb_blocks default
  // blocks; the three positions and counters become 1.
  virtual void init_quor_one_result(QUOR_RESULTS& set);
  // Reads the step record of step n and every block record of it.
  virtual void read_quor_one_result(std::int32_t n);
  virtual double get_time_quor_one_result() const { return time; }
  // Counts a new step and writes its number and time at the place of the
  // object's own count of written steps.
  virtual void write_quor_one_result(std::int32_t number, double step_time);

  // 1-based byte position of the record of step n, also stored in
  // head_position.
  std::int64_t record_position_quor_one_result(std::int32_t n);

 private:
  friend class QUOR_RESULTS;
  friend class QUOR_RESULT_BLOCK;
  // read_quor_one_result from the header file already open.
  void read_from(BinaryFile& file, std::int32_t n);
  void recreate_blocks(std::int32_t count);
  QUOR_RESULTS& linked_set() const;

  QUOR_RESULTS* set_ = nullptr;
  std::vector<QUOR_RESULT_BLOCK> blocks_;
};

class QUOR_RESULTS : public OPENGL_ITEM {
 public:
  // The sizes every writer uses.
  static constexpr std::int32_t written_header_words = 598;
  static constexpr std::int32_t written_step_header_words = 56;
  static constexpr std::int32_t written_block_words = 50;

  std::string stem;  // files are stem + extension
  std::int32_t header_words = 0;
  std::int32_t step_header_words = 0;
  std::int32_t block_words = 0;
  std::int32_t nb_blocks = 0;
  std::int16_t step_flag = 0;  // each unit adds 10 words to every step record
  double tx = 0.0;
  double ty = 0.0;
  std::int32_t precision = 0;  // 4: values stored as floats; otherwise doubles
  std::int32_t words_per_step = 0;
  std::int32_t read_selector = 0;  // see results::select_*
  QUOR_ONE_RESULT step_record;     // the current step; owns the blocks
  std::int32_t current_step = 0;
  std::int32_t nb_steps = 0;

  QUOR_RESULTS();
  // The blocks point back at the set: it stays where it was made.
  QUOR_RESULTS(const QUOR_RESULTS&) = delete;
  QUOR_RESULTS& operator=(const QUOR_RESULTS&) = delete;

  // Block k of the current step, 1-based; ArgumentError outside 1..nb_blocks.
  QUOR_RESULT_BLOCK& block(std::int32_t k) { return step_record.block(k); }
  const QUOR_RESULT_BLOCK& block(std::int32_t k) const { return step_record.block(k); }

  // Only the stem changes (trailing blanks removed).
  void set_stem(std::string_view new_stem);
  // stem + extension: the name a writer creates.
  std::string file_name(std::string_view extension) const;
  // The name a reader opens: stem + extension, or stem + the extension in
  // lower case when only that file exists (sets copied from systems that
  // lower-case names).
  std::string existing_file_name(std::string_view extension) const;

  // ---- Header file ----

  // Sets the set up for writing: the writers' word counts, nb_blocks default
  // blocks, counters 1. A translation, when given, replaces tx and ty; a
  // precision of 0 (or none) means 4.
  virtual void init_quor_results(std::string_view new_stem, std::int32_t blocks,
                                 std::optional<std::array<double, 2>> translation = std::nullopt,
                                 std::int32_t new_precision = 0);
  // Recreates the blocks and gives them both record lengths (bytes, > 0);
  // nb_written becomes 0.
  virtual void allocate_blocks_quor_results(std::int32_t field_recl, std::int32_t rcsr_recl);
  // Creates (or replaces) the header file with the global header.
  virtual void write_header_quor_results();
  // Reads and checks the global header of the existing header file and
  // recreates the blocks.
  virtual void read_header_quor_results();
  // Stored steps from the size of the header file: 0 when it is missing or
  // empty (nb_steps then keeps its value); otherwise the global header is
  // read and the count rounded to the nearest integer, at least 1.
  virtual std::int32_t get_nb_steps_quor_results();
  // Reads step n's record and its block records into step_record. With a
  // missing or empty header file nothing changes; otherwise n must lie in
  // 1..nb_steps (ArgumentError).
  virtual void read_step_header_quor_results(std::int32_t n);

  // ---- Field files ----

  // Creates ".RCSR", ".RH", ".RUH" and ".RVH" empty, and empties ".RTK" and
  // ".RTE" where they exist.
  virtual void create_result_files_quor_results();
  // Deletes ".RH", ".RUH", ".RVH", ".RTE" and ".RTK" where they exist.
  virtual void delete_result_files_quor_results();

  // ---- Direct reads into the caller's arrays ----

  // Reads block k (1-based) of the current step (read_step_header first)
  // for a read selector straight into the caller's column-major arrays of
  // nbx x nby floats: `first` receives the first quantity, `second` the
  // second one for selectors 2, 3 and 14 (ignored, and may be empty, for the
  // others). Cells without a stored value get 0, and so does every cell for
  // a block without values at the step or a selector that reads nothing.
  // Sets of precision 8 are derived in double precision and rounded to
  // float. The block's own arrays and read_selector are not touched; the
  // block's index is read once per step and kept for the next call. Nothing
  // is allocated once the buffers have grown to the block's size.
  void read_block_fields(std::int32_t k, std::int32_t selector, std::span<float> first,
                         std::span<float> second = {});
  // The same as selector 1 into h and selector 2 into qx and qy, in one pass
  // over the index: what a caller of water depth and discharges wants.
  void read_depth_and_discharges(std::int32_t k, std::span<float> h, std::span<float> qx,
                                 std::span<float> qy);
  // The same for a window of the block: its first nbx rows of its first nby
  // columns (at most the block's sizes; ArgumentError otherwise), into
  // column-major arrays of nbx x nby. Only the stored values are read:
  // nothing of the block's own size is made.
  void read_depth_and_discharges(std::int32_t k, std::int32_t nbx, std::int32_t nby,
                                 std::span<float> h, std::span<float> qx, std::span<float> qy);
  // read_step_header_quor_results(n) (n = -1: the last stored step), then
  // the window read above, with the header file opened once for both.
  // Returns the step read. ArgumentError when no step is stored or n or k
  // lies outside what is stored.
  std::int32_t read_step_depth_and_discharges(std::int32_t n, std::int32_t k, std::int32_t nbx,
                                              std::int32_t nby, std::span<float> h,
                                              std::span<float> qx, std::span<float> qy);

 private:
  friend class QUOR_ONE_RESULT;
  friend class QUOR_RESULT_BLOCK;

  std::int64_t step_offset(std::int32_t n) const noexcept;
  std::int64_t block_offset(std::int32_t n, std::int32_t k) const noexcept;
  void check_word_counts(const std::string& file) const;
  // read_header_quor_results from the header file already open.
  void read_header_from(BinaryFile& file);
  // get_nb_steps_quor_results on the header file already open (or closed
  // when missing).
  std::int32_t count_steps_in(BinaryFile& file);

  // The records of the last step read, kept for the next read.
  std::vector<unsigned char> step_bytes_;

  // Bumped whenever the blocks are recreated, so that a kept index is never
  // used for another step.
  std::uint64_t blocks_generation_ = 0;

  // Buffers of read_block_fields, kept between calls.
  struct DirectRead {
    std::uint64_t generation = 0;
    std::int32_t block = 0;
    bool index_loaded = false;
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> pointers;
    std::array<std::vector<float>, 3> sng;
    std::array<std::vector<double>, 3> dbl;
  };
  DirectRead direct_;
  // Block k's index of the current step into direct_, unless it is there.
  const QUOR_RESULT_BLOCK& direct_index(std::int32_t k);
};

}  // namespace vorozo
