// One block of a two-dimensional results set: its geometry, where its entry
// of the current step lies in the index and field files, and the arrays the
// readers fill. Also the layout of the field files (one file per quantity,
// plus the sparse index file ".RCSR"), shared by writers and readers.
//
// Index and field files are direct-access files without markers: records
// of a fixed length L bytes, record r starting at byte (r - 1) L; an item
// of n bytes written or read at record r covers ceil(n / L) records and the
// next item starts after them. Per block and step the index file holds the
// V row indices at `rcsr_record` and the nby + 1 column pointers at
// `rcsr_record` + ceil(4 V / `rcsr_recl`); each field file holds V values
// (float for precision 4, else double) at `field_record`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/grid_header.hpp"
#include "core/opengl_item.hpp"
#include "results/dense_array.hpp"
#include "results/sparse_matrix.hpp"

namespace vorozo {

class QUOR_ONE_RESULT;
class QUOR_RESULTS;

namespace results {

// Values of QUOR_RESULTS::read_selector: which quantities the block readers
// load. The first quantity goes to field_1 / field_4 (column 1 of field_3),
// the second to field_2 / field_5 (column 2).
inline constexpr std::int32_t select_depth = 1;                 // h
inline constexpr std::int32_t select_discharges = 2;            // qx, qy
inline constexpr std::int32_t select_velocities = 3;            // qx / h, qy / h (h = 0 -> 1)
inline constexpr std::int32_t select_dissipation = 9;           // epsilon, ".RTE"
inline constexpr std::int32_t select_turbulent_energy = 10;     // k, ".RTK"
inline constexpr std::int32_t select_hc = 11;                   // ".RHC"
inline constexpr std::int32_t select_depth_over_hc = 12;        // h / hc where hc > 1e-4
inline constexpr std::int32_t select_turbulent_viscosity = 13;  // 0.09 k^2 / epsilon
inline constexpr std::int32_t select_bounded_velocities = 14;   // qx / h, qy / h (h <= 0 -> 1)
inline constexpr std::int32_t select_level_set = 16;            // ".RLSET"

// Quantities a selector gives: 2 for 2, 3 and 14; 1 for the other
// selectors that read a file; 0 for those that read nothing.
std::int32_t selector_quantities(std::int32_t selector) noexcept;

// Field codes of write_field_quor_result_block.
inline constexpr std::int32_t field_depth = 1;        // ".RH"
inline constexpr std::int32_t field_qx = 2;           // ".RUH"
inline constexpr std::int32_t field_qy = 3;           // ".RVH"
inline constexpr std::int32_t field_rzb = 4;          // ".RZB"
inline constexpr std::int32_t field_depth_too = 5;    // ".RH"
inline constexpr std::int32_t field_dissipation = 9;  // ".RTE"
inline constexpr std::int32_t field_turbulence = 10;  // ".RTK"

// The extension of a field code; empty when the code names no file.
std::string_view field_extension(std::int32_t code) noexcept;

// Records covered by an item of `bytes` bytes in records of `record_length`.
inline std::int64_t records_spanned(std::int64_t bytes, std::int64_t record_length) noexcept {
  return bytes / record_length + (bytes % record_length != 0 ? 1 : 0);
}

}  // namespace results

class QUOR_RESULT_BLOCK : public OPENGL_ITEM {
 public:
  // The block record of the current step (header file), in file order.
  std::int32_t field_record = 0;  // first record of this block's values in every field file
  std::int32_t field_recl = 0;    // record length of the field files, bytes
  std::int32_t rcsr_record = 0;   // first record of this block's index in ".RCSR"
  std::int32_t rcsr_recl = 0;     // record length of the index file, bytes
  std::int32_t nb_values = 0;     // V: cells stored at the current step
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  float dx = 0.0f;
  float dy = 0.0f;
  float ox = 0.0f;  // lower-left corner, local coordinates
  float oy = 0.0f;
  std::int32_t spare_1 = 0;
  std::int32_t spare_2 = 0;

  std::int64_t head_position = 0;  // 1-based byte position of the block record
  std::int32_t block_index = 0;    // 1-based place in the set

  // The index of the current step, loaded by read_sparse_index: sparse_sng
  // for sets of precision 4, sparse_dbl otherwise.
  SPARSE_CSC_MATRIX_SNG sparse_sng;
  SPARSE_CSC_MATRIX sparse_dbl;
  // Dense nbx x nby quantities of the current step: field_1 and field_2 for
  // precision 4, field_4 and field_5 otherwise. field_3 holds the same
  // quantities compressed: V rows, one column per quantity.
  DenseArray<float> field_1;
  DenseArray<float> field_2;
  DenseArray<float> field_3;
  DenseArray<double> field_4;
  DenseArray<double> field_5;

  QUOR_RESULT_BLOCK() = default;
  QUOR_RESULT_BLOCK(QUOR_RESULT_BLOCK&&) = default;
  QUOR_RESULT_BLOCK& operator=(QUOR_RESULT_BLOCK&&) = default;
  QUOR_RESULT_BLOCK(const QUOR_RESULT_BLOCK&) = delete;
  QUOR_RESULT_BLOCK& operator=(const QUOR_RESULT_BLOCK&) = delete;

  QUOR_ONE_RESULT* step_record() const noexcept { return step_; }
  // The set the block belongs to; Error when the block is not linked to one.
  QUOR_RESULTS& results() const;

  // ---- Reading the current step (after the set read its step header) ----

  // Loads the block's index of the step into the matrix of the set's
  // precision. Nothing happens when V is 0. The index is checked: rows
  // within 1..nbx, pointers from 1, non-decreasing, ending at V + 1.
  virtual void read_sparse_index_quor_result_block();
  // Reads the files of the set's read_selector, derives its quantities on
  // the stored cells and expands them into the dense arrays (0 where no
  // value is stored). Needs read_sparse_index first. Nothing happens when V
  // is 0; a selector that reads nothing leaves a first array of zeros.
  virtual void read_step_quor_result_block();
  // The same for the selector given; read_selector is not used.
  void read_step_quor_result_block(std::int32_t selector);
  // The same quantities left compressed in field_3, always as floats
  // (values of a set of precision 8 are narrowed).
  virtual void read_step_fields_quor_result_block();
  void read_step_fields_quor_result_block(std::int32_t selector);

  // ---- Writing the step being written (QUOR_ONE_RESULT::nb_written) ----

  // Stores the geometry; field_record, rcsr_record, nb_values and both
  // spares become 1; the record lengths stay.
  virtual void set_geometry_quor_result_block(std::int32_t nbx, std::int32_t nby, float dx,
                                              float dy, float ox, float oy);
  // Writes the 13 values of the block record into the existing header file.
  virtual void write_step_header_quor_result_block();
  // Appends c1 row indices and c2 column pointers to the index file at the
  // step record's next free record and moves that counter past both.
  virtual void write_sparse_index_quor_result_block(std::span<const std::int32_t> rows,
                                                    std::span<const std::int32_t> pointers,
                                                    std::int32_t c1, std::int32_t c2);
  // Writes n values (as floats for precision 4) into the file of the field
  // code at the next free field record; with remember the counter moves past
  // them. ArgumentError for a code that names no file.
  virtual void write_field_quor_result_block(std::span<const double> values, std::int32_t n,
                                             std::int32_t code, bool remember);
  // The whole step of the block in the order its files need: the index
  // (the V = rows.size() row indices and the nby + 1 column pointers), the
  // depth, the block record, qx and qy; then, when given, the turbulent
  // energy k and its dissipation eps. Every value array holds at least V
  // values (ArgumentError otherwise); the next free records move past it.
  void write_step_quor_result_block(std::span<const std::int32_t> rows,
                                    std::span<const std::int32_t> pointers,
                                    std::span<const double> h, std::span<const double> qx,
                                    std::span<const double> qy, std::span<const double> k = {},
                                    std::span<const double> eps = {});

  // The block's grid; cell sizes rounded to 1e-4 so that 0.1 stored as a
  // float comes back as the double 0.1.
  virtual HEADER_QUOR_ARRAY get_header_quor_result_block() const;

  // 1-based byte position of this block's record of step n, also stored in
  // head_position.
  std::int64_t record_position_quor_result_block(std::int32_t n);

  // The 13 values of the block record, in file order, as stored in the
  // header file (52 bytes): the one layout both the reader and the writer use.
  static constexpr std::size_t record_bytes = 52;
  void store_record(unsigned char* bytes) const noexcept;
  void load_record(const unsigned char* bytes) noexcept;

 private:
  friend class QUOR_ONE_RESULT;
  // The default state, but the arrays keep their storage for the next step.
  void reset_keeping_storage() noexcept;

  QUOR_ONE_RESULT* step_ = nullptr;
};

}  // namespace vorozo
