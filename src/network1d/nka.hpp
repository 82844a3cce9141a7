// Nonlinear Krylov accelerator (Carlson and Miller): fed the successive
// corrections f_k of a fixed-point or pseudo-time iteration, it keeps up to
// m earlier pairs (accelerated correction v, normalised difference of
// unaccelerated corrections w) and returns each new correction less its
// component in the span of the w's, that component replaced by the
// matching combination of the v's. On a linear iteration this is GMRES.
//
// Storage: m + 1 slots of n reals for each of v and w (m pairs and the
// pending one), and an (m + 1)^2 matrix holding the Gram entries
// H(j, k) = w_j . w_k (j newer than k) and, on and below the diagonal in
// list order, their Cholesky factor L. The pairs form a doubly linked list
// from `first` (newest) to `last`; the other slots a singly linked free
// list. Slots are numbered from 1; 0 ends a list. Nothing is allocated
// after init_nka.
//
// Contract: a call before init_nka, or with a correction of another length
// than n, is an ArgumentError (the storage would be read out of bounds).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorozo {

class NKA {
 public:
  using DotProduct = double (*)(std::span<const double> x, std::span<const double> y);

  bool subspace = false;  // at least one pair in the subspace
  bool pending = false;   // the last call's pair waits for the next correction
  std::int32_t vector_length = 0;
  std::int32_t max_vectors = 0;
  double vector_tolerance = 0.01;
  DotProduct dot_product = nullptr;
  // Column k (slot k, from 1) of n reals each; columns() of them.
  std::vector<double> correction_vectors;
  std::vector<double> difference_vectors;
  std::int32_t vector_columns = -1;    // -1 until allocated
  std::vector<double> inner_products;  // (m + 1) x (m + 1), slot (j, k) at (j - 1)(m + 1) + k - 1
  std::int32_t inner_product_order = -1;  // -1 until allocated
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t free = 0;
  // Entry k for slot k; entry 0 unused. Empty until allocated.
  std::vector<std::int32_t> next_slot;
  std::vector<std::int32_t> previous_slot;

  // Sizes n and m, the default dot product, storage for m + 1 slots, then
  // the state of restart_nka. ArgumentError for m < 1 (a pair and the
  // pending one need two slots) or n < 0.
  void init_nka(std::int32_t n, std::int32_t m);
  void set_vector_tolerance_nka(double tolerance) noexcept { vector_tolerance = tolerance; }
  void set_dot_product_nka(DotProduct product) noexcept { dot_product = product; }
  std::int32_t vector_length_nka() const noexcept { return vector_length; }
  // Pairs in the list, the pending one not counted.
  std::int32_t number_of_vectors_nka() const noexcept;
  std::int32_t max_vectors_nka() const noexcept { return max_vectors; }
  double vector_tolerance_nka() const noexcept { return vector_tolerance; }
  std::int32_t storage_size_nka() const noexcept { return 8; }
  // f, the new correction, becomes the accelerated one; the pair (f as
  // given, f as returned) is kept pending for the next call.
  void accelerated_correction_nka(std::span<double> f);
  // The pending pair discarded: for a caller that does not use the last
  // accelerated correction.
  void relax_nka() noexcept;
  // The subspace forgotten, the storage kept.
  void restart_nka() noexcept;
  // Sizes, storage and both lists consistent.
  bool check_nka() const;
  // Every array released.
  void delete_nka() noexcept;

 private:
  double* v(std::int32_t k) noexcept;
  double* w(std::int32_t k) noexcept;
  double& h(std::int32_t j, std::int32_t k) noexcept;
  double dot(const double* x, const double* y) const;
  std::int32_t& next(std::int32_t k) noexcept { return next_slot[static_cast<std::size_t>(k)]; }
  std::int32_t& prev(std::int32_t k) noexcept { return previous_slot[static_cast<std::size_t>(k)]; }
};

// Sum of x_i y_i over the entries of y, in order.
double default_dot_product_nka(std::span<const double> x, std::span<const double> y);

}  // namespace vorozo
