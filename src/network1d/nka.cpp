/*
 * Speeds up a fixed-point iteration by keeping pairs of past corrections in a fixed set of slots
 * and solving a small least-squares problem for each new one. After init_nka, each
 * accelerated_correction_nka call finishes the pair left pending by the call before, refactors the
 * Gram matrix, corrects f in place and puts a new pending pair at the head of the list. relax_nka
 * withdraws that pending pair. Slots only move between the pair list and the free list, so each
 * one belongs to exactly one of them between calls.
 */
#include "network1d/nka.hpp"

#include <cmath>
#include <string>

#include "core/error.hpp"

namespace vorozo {

// The length comes from y, so x must hold at least as many entries.
double default_dot_product_nka(std::span<const double> x, std::span<const double> y) {
  double sum = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) sum += x[i] * y[i];
  return sum;
}

// Arguments are checked before any member changes. restart_nka runs last because it needs
// max_vectors and the sized link arrays.
void NKA::init_nka(std::int32_t n, std::int32_t m) {
  if (m < 1 || n < 0) {
    throw ArgumentError("init_nka: " + std::to_string(n) + " entries and " + std::to_string(m) +
                        " vectors; the accelerator needs n >= 0 and m >= 1");
  }
  vector_length = n;
  max_vectors = m;
  dot_product = default_dot_product_nka;
  const auto slots = static_cast<std::size_t>(m) + 1;
  correction_vectors.assign(static_cast<std::size_t>(n) * slots, 0.0);
  difference_vectors.assign(static_cast<std::size_t>(n) * slots, 0.0);
  vector_columns = m + 1;
  inner_products.assign(slots * slots, 0.0);
  inner_product_order = m + 1;
  // One link more than there are slots, as entry 0 is unused: m = 2 gives 3 slots and 4 links.
  next_slot.assign(slots + 1, 0);
  previous_slot.assign(slots + 1, 0);
  restart_nka();
}

std::int32_t NKA::number_of_vectors_nka() const noexcept {
  std::int32_t count = 0;
  const auto size = static_cast<std::int32_t>(next_slot.size());
  // The list length is bounded by the slots, even in a damaged state.
  for (std::int32_t k = first; k > 0 && k < size && count < size; k = next_slot[k]) ++count;
  return pending ? count - 1 : count;
}

double* NKA::v(std::int32_t k) noexcept {
  return correction_vectors.data() + static_cast<std::size_t>(k - 1) * vector_length;
}
double* NKA::w(std::int32_t k) noexcept {
  return difference_vectors.data() + static_cast<std::size_t>(k - 1) * vector_length;
}
double& NKA::h(std::int32_t j, std::int32_t k) noexcept {
  return inner_products[static_cast<std::size_t>(j - 1) *
                            static_cast<std::size_t>(max_vectors + 1) +
                        static_cast<std::size_t>(k - 1)];
}

double NKA::dot(const double* x, const double* y) const {
  const auto n = static_cast<std::size_t>(vector_length);
  return dot_product({x, n}, {y, n});
}

// Example with n = 1: a first call with f = 4 returns 4 and stores v = w = 4. A second with f = 2
// gives w = 4 - 2 = 2 and s = 2, hence v = 2 and w = 1; the solve yields c = 2 and f becomes 2 + 2
// (2 - 1) = 4.
void NKA::accelerated_correction_nka(std::span<double> f) {
  if (vector_columns != max_vectors + 1 || max_vectors < 1 ||
      f.size() != static_cast<std::size_t>(vector_length)) {
    throw ArgumentError("accelerated_correction_nka: a correction of " + std::to_string(f.size()) +
                        " entries for an accelerator " +
                        (vector_columns < 0 ? std::string("not initialised")
                                            : "of " + std::to_string(vector_length)));
  }
  const auto n = static_cast<std::size_t>(vector_length);
  if (pending) {
    double* wf = w(first);
    // The head's w still holds the previous f as given, so this leaves the change between two
    // successive corrections.
    for (std::size_t i = 0; i < n; ++i) wf[i] -= f[i];
    const double s = std::sqrt(dot(wf, wf));
    // Two identical corrections give no direction, and the scaling below would divide by zero.
    if (s == 0.0) {
      relax_nka();
    } else {
      double* vf = v(first);
      for (std::size_t i = 0; i < n; ++i) {
        vf[i] /= s;
        wf[i] /= s;
      }
      // Only the new pair's row is computed. The Gram entries of older pairs survive from earlier
      // calls because the factor is written at (older, newer), not at (newer, older).
      for (std::int32_t k = next(first); k != 0; k = next(k)) h(first, k) = dot(wf, w(k));
      h(first, first) = 1.0;
      // Cholesky factor of the Gram matrix in list order, dropping the
      // pairs whose w lies almost in the span of the newer ones.
      std::int32_t c = 1;
      std::int32_t k = next(first);
      while (k != 0) {
        // c counts the pairs kept so far. Once it equals m, k is the oldest entry and goes to the
        // free list, making room for the new f.
        if (max_vectors < c + 1) {
          next(last) = free;
          free = k;
          last = prev(k);
          next(last) = 0;
          break;
        }
        // w_k has unit length, so hkk starts at 1 and ends as its squared distance from the span
        // of the newer kept vectors.
        double hkk = 1.0;
        for (std::int32_t j = first; j != k; j = next(j)) {
          double sum = h(j, k);
          for (std::int32_t i = first; i != j; i = next(i)) sum -= h(k, i) * h(j, i);
          h(k, j) = sum / h(j, j);
          hkk -= h(k, j) * h(k, j);
        }
        // hkk is a square, so a tolerance of 0.01 drops the pair at 0.0001 or less.
        if (hkk <= vector_tolerance * vector_tolerance) {
          // Read before next(k) is redirected to the free list. k has a predecessor here, since
          // the walk starts after first.
          const std::int32_t after = next(k);
          next(prev(k)) = after;
          if (after == 0) {
            last = prev(k);
          } else {
            prev(after) = prev(k);
          }
          next(k) = free;
          free = k;
          k = after;
          continue;
        }
        h(k, k) = std::sqrt(hkk);
        c += 1;
        k = next(k);
      }
      subspace = true;
      pending = false;
    }
  }
  // The list holds at most m pairs at this point, so one of the m + 1 slots is free.
  const std::int32_t slot = free;
  free = next(slot);
  double* w_new = w(slot);
  // Saved before f is changed: the next call needs the raw correction for its difference.
  for (std::size_t i = 0; i < n; ++i) w_new[i] = f[i];
  if (subspace && first != 0) {
    // Solve L L^T c = b, b_k = f . w_k. The coefficients are kept in the
    // new slot's row of H, which no pair of the list reads.
    double* coefficient = &h(slot, 1);
    const auto c_of = [&](std::int32_t k) -> double& { return coefficient[k - 1]; };
    for (std::int32_t k = first; k != 0; k = next(k)) {
      double sum = dot(f.data(), w(k));
      for (std::int32_t j = first; j != k; j = next(j)) sum -= h(k, j) * c_of(j);
      c_of(k) = sum / h(k, k);
    }
    for (std::int32_t k = last; k != 0; k = prev(k)) {
      double sum = c_of(k);
      for (std::int32_t j = next(k); j != 0; j = next(j)) sum -= h(j, k) * c_of(j);
      c_of(k) = sum / h(k, k);
    }
    // f changes only once every coefficient is known, since the products with w_k above need it as
    // given.
    for (std::int32_t k = first; k != 0; k = next(k)) {
      const double ck = c_of(k);
      const double* vk = v(k);
      const double* wk = w(k);
      for (std::size_t i = 0; i < n; ++i) f[i] += ck * (vk[i] - wk[i]);
    }
  }
  double* v_new = v(slot);
  for (std::size_t i = 0; i < n; ++i) v_new[i] = f[i];
  prev(slot) = 0;
  next(slot) = first;
  if (first == 0) {
    last = slot;
  } else {
    prev(first) = slot;
  }
  first = slot;
  pending = true;
}

// Without the pending test a second call would remove a finished pair. The factor of the other
// pairs stays valid, as the pending one has not entered it yet.
void NKA::relax_nka() noexcept {
  if (!pending || first == 0) return;
  const std::int32_t slot = first;
  first = next(slot);
  if (first == 0) {
    last = 0;
  } else {
    prev(first) = 0;
  }
  next(slot) = free;
  free = slot;
  pending = false;
}

void NKA::restart_nka() noexcept {
  subspace = false;
  pending = false;
  first = 0;
  last = 0;
  free = 1;
  // Before init_nka or after delete_nka there are no links to write.
  if (next_slot.size() < static_cast<std::size_t>(max_vectors) + 2) return;
  // Chains all slots into the free list: m = 2 gives 1, 2, 3, then 0. Back links are written when
  // a slot enters the pair list.
  for (std::int32_t k = 1; k <= max_vectors; ++k) next(k) = k + 1;
  next(max_vectors + 1) = 0;
}

bool NKA::check_nka() const {
  const std::int32_t m = max_vectors;
  if (m < 1) return false;
  const std::int32_t slots = m + 1;
  const auto vector_size =
      static_cast<std::size_t>(vector_length) * static_cast<std::size_t>(slots);
  if (vector_columns != slots || correction_vectors.size() != vector_size ||
      difference_vectors.size() != vector_size) {
    return false;
  }
  if (inner_product_order != slots ||
      inner_products.size() != static_cast<std::size_t>(slots) * static_cast<std::size_t>(slots)) {
    return false;
  }
  const auto links = static_cast<std::size_t>(slots) + 1;
  if (next_slot.size() != links || previous_slot.size() != links) return false;
  if (!(vector_tolerance > 0.0)) return false;
  // Links must be in range before the walks below use them as indices.
  for (std::int32_t k = 1; k <= slots; ++k) {
    if (next_slot[static_cast<std::size_t>(k)] < 0 ||
        next_slot[static_cast<std::size_t>(k)] > slots)
      return false;
  }
  if (first < 0 || first > slots || free < 0 || free > slots) return false;
  std::vector<char> seen(links, 0);
  if (first == 0) {
    if (last != 0) return false;
  } else {
    if (previous_slot[static_cast<std::size_t>(first)] != 0) return false;
    std::int32_t before = 0;
    std::int32_t k = first;
    while (k != 0) {
      // A slot met twice means a cycle, which would keep the walk from ending.
      if (seen[static_cast<std::size_t>(k)] != 0) return false;
      seen[static_cast<std::size_t>(k)] = 1;
      if (previous_slot[static_cast<std::size_t>(k)] != before) return false;
      before = k;
      k = next_slot[static_cast<std::size_t>(k)];
    }
    if (before != last) return false;
  }
  for (std::int32_t k = free; k != 0; k = next_slot[static_cast<std::size_t>(k)]) {
    if (seen[static_cast<std::size_t>(k)] != 0) return false;
    seen[static_cast<std::size_t>(k)] = 1;
  }
  // A slot found in neither list could not be used again until a restart.
  for (std::int32_t k = 1; k <= slots; ++k) {
    if (seen[static_cast<std::size_t>(k)] == 0) return false;
  }
  return true;
}

void NKA::delete_nka() noexcept {
  correction_vectors = {};
  difference_vectors = {};
  inner_products = {};
  next_slot = {};
  previous_slot = {};
  // n and m stay set, so it is this -1 that makes a later correction call throw.
  vector_columns = -1;
  inner_product_order = -1;
}

}  // namespace vorozo
