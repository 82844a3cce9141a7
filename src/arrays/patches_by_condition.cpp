// Patches by condition: the array's patches become the regions of cells that
// a condition on the values picks. Cells are scanned row by row from the
// bottom (i fastest); a region is grown breadth-first to completion, with
// neighbours in stencil order, before the scan moves on, so numbering and
// cell order are part of the result. A candidate byte per cell records which
// cells are still free; every cell is taken at most once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_stencil.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

// Growth step of a new patch's cell list: a hundredth of the grid, at least
// 10, so a large region is stored with few enlargements.
std::int32_t patch_capacity(std::int32_t nx, std::int32_t ny) noexcept {
  return static_cast<std::int32_t>(std::max<std::int64_t>(10, std::int64_t{nx} * ny / 100));
}

// Empties list and gives it room for n values at least, with growth step
// `step` for what comes after. A list's new storage is zeroed: room taken a
// growth step at a time would zero a hundredth of the grid for every patch
// however small (and hold it: many small patches would exhaust memory), so
// patches are sized to what they hold.
void make_room(DYNAMIC_LIST_OF_INTEGER& list, std::int32_t n, std::int32_t step) {
  list.init_list_integer(1);
  if (n > list.capacity()) list.extend_list_integer(n);
  list.init_list_integer(step);
}

template <class T>
class PatchSearch {
 public:
  // Empties the patches of a (making the set when absent) and builds the
  // candidates. ArgumentError for a grid whose cell numbers pass 32 bits or
  // whose values are fewer than its cells.
  PatchSearch(QUOR_ARRAY& a, const CellValues<T>& values, const FILTER_HEADER& condition,
              bool use_mask, const char* operation)
      : a_(a),
        nx_(a.nbx),
        ny_(a.nby),
        stencil_(condition.offsets, std::max(nx_, 1), std::max(ny_, 1)),
        capacity_(patch_capacity(nx_, ny_)) {
    a.init_patches_array();
    if (nx_ <= 0 || ny_ <= 0) return;
    const std::int64_t cells = std::int64_t{nx_} * ny_;
    if (cells > std::numeric_limits<std::int32_t>::max()) {
      throw ArgumentError(std::string(operation) + ": a grid of " + std::to_string(nx_) + " x " +
                          std::to_string(ny_) + " cells has cell numbers beyond 32 bits");
    }
    if (values.size() < static_cast<std::size_t>(cells)) {
      throw ArgumentError(std::string(operation) + ": the array holds " +
                          std::to_string(values.size()) + " values for " + std::to_string(cells) +
                          " cells");
    }
    cells_ = static_cast<std::size_t>(cells);
    v_ = values.data();
    candidate_ = selected_cells(a, use_mask);
  }

  std::size_t cells() const noexcept { return cells_; }
  const T* v() const noexcept { return v_; }
  std::vector<std::uint8_t>& candidate() noexcept { return candidate_; }
  const CellStencil& stencil() const noexcept { return stencil_; }
  std::int32_t nx() const noexcept { return nx_; }
  std::int32_t ny() const noexcept { return ny_; }
  std::int32_t capacity() const noexcept { return capacity_; }

  // A new current patch holding cell c (0-based); grow gives it its growth
  // step.
  DYNAMIC_LIST_OF_INTEGER& start(std::size_t c) {
    // The set grows by ten patches at a time, moving every patch it holds:
    // a terrain with a million sinks would take hours. It doubles here.
    DYNAMIC_SET_OF_INTEGERS& set = *a_.patches;
    if (const std::int32_t n = set.count(); n > 0 && n == set.capacity()) {
      set.extend_set_of_integers(n);
      set.extend_set_of_integers(-n);
    }
    const auto nx = static_cast<std::size_t>(nx_);
    a_.add_patch_array(static_cast<std::int32_t>(c % nx) + 1, static_cast<std::int32_t>(c / nx) + 1,
                       1);
    return *a_.current_patch;
  }

  // Takes the cells of list in order, those appended meanwhile included,
  // visiting the neighbour positions of stencil; join(taken, n, l) says
  // whether position n, of column l (from 1), joins (and updates its
  // candidate byte). The region is gathered apart, then stored.
  template <class Join>
  void grow(DYNAMIC_LIST_OF_INTEGER& list, Join&& join) {
    grow(stencil_, list, join);
  }
  template <class Join>
  void grow(const CellStencil& stencil, DYNAMIC_LIST_OF_INTEGER& list, Join&& join) {
    region_.assign(list.values().begin(), list.values().end());
    for (std::size_t q = 0; q < region_.size(); ++q) {
      const auto taken = static_cast<std::size_t>(region_[q] - 1);
      std::size_t l = 0;
      stencil.for_each_neighbour(taken, [&](std::size_t n) {
        if (join(taken, n, ++l)) region_.push_back(static_cast<std::int32_t>(n) + 1);
        return false;
      });
    }
    make_room(list, static_cast<std::int32_t>(region_.size()), capacity_);
    for (const std::int32_t k : region_) list.append_list_integer(k);
  }

  // Codes 1 to 6 and the like: the connected components of the candidates
  // that pass; a candidate is spent at its visit whether it passes or not.
  template <class Pass>
  void threshold_regions(Pass&& pass) {
    std::uint8_t* cand = candidate_.data();
    for (std::size_t c = 0; c < cells_; ++c) {
      if (cand[c] == 0) continue;
      cand[c] = 0;
      if (!pass(v_[c])) continue;
      grow_threshold_region(start(c), pass);
    }
  }

  template <class Pass>
  void grow_threshold_region(DYNAMIC_LIST_OF_INTEGER& list, Pass&& pass) {
    std::uint8_t* cand = candidate_.data();
    grow(list, [&](std::size_t, std::size_t n, std::size_t) {
      if (cand[n] == 0) return false;
      cand[n] = 0;
      return pass(v_[n]);
    });
  }

  // Connected areas of equal values (NaN equals nothing). With
  // need_partner an area needs two cells at least: a cell with no free
  // neighbour of its value starts none.
  void equal_value_regions(bool need_partner) {
    std::uint8_t* cand = candidate_.data();
    for (std::size_t c = 0; c < cells_; ++c) {
      if (cand[c] == 0) continue;
      cand[c] = 0;
      const T a = v_[c];
      if (need_partner) {
        bool partner = false;
        stencil_.for_each_neighbour(
            c, [&](std::size_t n) { return partner = cand[n] != 0 && v_[n] == a; });
        if (!partner) continue;
      }
      grow(start(c), [&](std::size_t, std::size_t n, std::size_t) {
        if (cand[n] == 0 || !(v_[n] == a)) return false;
        cand[n] = 0;
        return true;
      });
    }
  }

  // Regions climbing from pits: a pit is a free cell lower than every
  // neighbour position (whatever their bytes; a position clamped onto the
  // cell itself is not higher), and a free position joins from a lower
  // taken cell.
  void uphill_from_pits() {
    std::uint8_t* cand = candidate_.data();
    const std::size_t n = stencil_.size();
    for (std::size_t c = 0; c < cells_; ++c) {
      if (cand[c] == 0) continue;
      const T a = v_[c];
      std::size_t higher = 0;
      stencil_.for_each_neighbour(c, [&](std::size_t q) {
        if (v_[q] > a) ++higher;
        return false;
      });
      if (higher < n) continue;
      DYNAMIC_LIST_OF_INTEGER& list = start(c);
      cand[c] = 0;
      grow(list, [&](std::size_t taken, std::size_t q, std::size_t) {
        if (cand[q] == 0 || !(v_[q] > v_[taken])) return false;
        cand[q] = 0;
        return true;
      });
    }
  }

  // The connected areas of the cells that were not candidates at the start.
  void left_out_regions() {
    std::uint8_t* cand = candidate_.data();
    for (std::size_t c = 0; c < cells_; ++c) {
      if (cand[c] != 0) continue;
      cand[c] = 1;
      grow(start(c), [&](std::size_t, std::size_t n, std::size_t) {
        if (cand[n] != 0) return false;
        cand[n] = 1;
        return true;
      });
    }
  }

 private:
  QUOR_ARRAY& a_;
  std::int32_t nx_;
  std::int32_t ny_;
  CellStencil stencil_;
  std::int32_t capacity_;
  std::size_t cells_ = 0;
  const T* v_ = nullptr;
  std::vector<std::uint8_t> candidate_;
  std::vector<std::int32_t> region_;
};

// Codes 1 to 7 and the uphill code 8, common to every kind; false for
// another code.
template <class T>
bool common_codes(PatchSearch<T>& search, std::int32_t code, T t) {
  switch (code) {
    case 1:
      search.threshold_regions([t](T x) { return x > t; });
      return true;
    case 2:
      search.threshold_regions([t](T x) { return x < t; });
      return true;
    case 3:
      search.threshold_regions([t](T x) { return x == t; });
      return true;
    case 4:
      search.threshold_regions([t](T x) { return x >= t; });
      return true;
    case 5:
      search.threshold_regions([t](T x) { return x <= t; });
      return true;
    case 6:
      search.threshold_regions([t](T x) { return x != t; });
      return true;
    case 7:
      search.equal_value_regions(true);
      return true;
    default:
      return false;
  }
}

template <class T>
void uphill_kind(QUOR_ARRAY& a, const CellValues<T>& values, FILTER_HEADER& condition,
                 bool use_mask, T t, const char* operation) {
  PatchSearch<T> search(a, values, condition, use_mask, operation);
  if (search.cells() == 0) return;
  if (condition.operator_code == 8) {
    search.uphill_from_pits();
  } else {
    common_codes(search, condition.operator_code, t);
  }
}

// ---- Steepest-descent catchments of the real kind ---------------------------------

void descent_catchments(PatchSearch<float>& search, QUOR_ARRAY& a,
                        const std::vector<NeighbourOffset>& offsets) {
  if (offsets.size() > 255) {
    throw ArgumentError("patches_by_condition_real_2d: code 8 takes at most 255 neighbours, not " +
                        std::to_string(offsets.size()));
  }
  std::vector<float> length(offsets.size());
  for (std::size_t l = 0; l < offsets.size(); ++l) {
    const NeighbourOffset& o = offsets[l];
    length[l] = std::sqrt(static_cast<float>(o.di * o.di + o.dj * o.dj));
  }
  const std::size_t cells = search.cells();
  const float* v = search.v();
  std::uint8_t* cand = search.candidate().data();
  // Column (1-based) of each cell's steepest strictly descending free
  // neighbour, 0 for a sink; the first column wins among equal slopes. A
  // column (0, 0) has no slope.
  std::vector<std::uint8_t> descent(cells, 0);
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    float best = 0.0F;
    std::uint8_t column = 0;
    std::size_t l = 0;
    search.stencil().for_each_neighbour(c, [&](std::size_t p) {
      const std::size_t here = l++;
      if (length[here] == 0.0F || cand[p] == 0) return false;
      const float slope = (v[c] - v[p]) / length[here];
      if (slope > best) {
        best = slope;
        column = static_cast<std::uint8_t>(here + 1);
      }
      return false;
    });
    descent[c] = column;
    if (column == 0) search.start(c);
  }
  // Against the descent: position q upstream of a taken cell through
  // column l joins when l is q's descent column. Each cell has one column,
  // so it joins one patch whatever the order the patches grow in.
  std::vector<NeighbourOffset> reversed(offsets);
  for (NeighbourOffset& o : reversed) {
    o.di = -o.di;
    o.dj = -o.dj;
  }
  const CellStencil upstream(reversed, search.nx(), search.ny());
  for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
    search.grow(upstream, a.patches->member(p), [&](std::size_t, std::size_t n, std::size_t l) {
      if (cand[n] == 0 || descent[n] != l) return false;
      cand[n] = 0;
      return true;
    });
  }
}

// ---- Value classes of the real kind -------------------------------------------------

// Codes 10 and 13 make one patch per class, also an empty one. Beyond the
// candidate cells most classes must stay empty, and 2^31 empty patches
// cannot be held: a class count above the cells and above 65536 is refused
// before a patch is made.
constexpr std::int64_t kClassesWithoutCells = 65536;

void check_class_count(std::int64_t classes, std::size_t cells, const char* operation) {
  const std::int64_t most =
      std::max<std::int64_t>(kClassesWithoutCells, static_cast<std::int64_t>(cells));
  if (classes > most) {
    throw ArgumentError(std::string(operation) + ": " + std::to_string(classes) + " classes for " +
                        std::to_string(cells) + " cells; at most " + std::to_string(most) +
                        " patches are made, one a class");
  }
}

// Classes of equal width w from vmin + class_real; n classes, the top one
// taking everything above. A width or count that makes no sense gives one
// class holding every candidate.
struct RealClasses {
  float vmin = 0.0F;
  float origin = 0.0F;  // class_real
  float w = 0.0F;
  std::int32_t n = 1;
  bool single = false;

  // trunc(((x - vmin) - origin) / w) + 1, at most n; 0 for NaN. Classes
  // below 1 come from values below the first class.
  std::int32_t of(float x) const noexcept {
    if (single) return 1;
    const float q = ((x - vmin) - origin) / w;
    if (std::isnan(q)) return 0;
    if (q >= static_cast<float>(n)) return n;
    if (q <= -2.0e9F) return -2000000000;
    return static_cast<std::int32_t>(std::trunc(q)) + 1;
  }

  // "a<=x<b" with the class's nominal bounds, without vmin.
  std::string name(std::int32_t k) const {
    const float a = static_cast<float>(k - 1) * w + origin;
    const float b = static_cast<float>(k) * w + origin;
    return ftn::format_scientific(a, 10, 3) + "<=x<" + ftn::format_scientific(b, 10, 3);
  }
};

void value_classes(PatchSearch<float>& search, QUOR_ARRAY& a, const FILTER_HEADER& condition,
                   bool connected) {
  const std::size_t cells = search.cells();
  const float* v = search.v();
  std::uint8_t* cand = search.candidate().data();
  float vmin = std::numeric_limits<float>::max();
  float vmax = -std::numeric_limits<float>::max();
  bool any = false;
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    any = true;
    if (!std::isnan(v[c])) {
      vmin = std::min(vmin, v[c]);
      vmax = std::max(vmax, v[c]);
    }
  }
  if (!any) return;

  RealClasses k;
  k.vmin = vmin;
  k.origin = condition.class_real;
  const float span = (vmax - vmin) - condition.class_real;
  if (condition.class_integer != 0) {
    k.n = condition.class_integer;
    k.w = span / static_cast<float>(k.n);
  } else {
    k.w = condition.real_threshold;
    const float q = span / k.w + 1.0F;
    if (std::isfinite(q) && q >= 1.0F && q < 2147483648.0F) {
      k.n = static_cast<std::int32_t>(q);
    } else {
      k.n = 0;
    }
  }
  if (k.n < 1 || !(k.w > 0.0F) || !std::isfinite(k.w)) {
    k.single = true;
    k.n = 1;
  }

  if (connected) {
    a.init_patches_array(search.capacity());
    for (std::size_t c = 0; c < cells; ++c) {
      if (cand[c] == 0) continue;
      cand[c] = 0;
      const std::int32_t cls = k.of(v[c]);
      DYNAMIC_LIST_OF_INTEGER& list = search.start(c);
      list.set_name(clean_text(k.name(cls)));
      search.grow(list, [&](std::size_t, std::size_t n, std::size_t) {
        if (cand[n] == 0 || k.of(v[n]) != cls) return false;
        cand[n] = 0;
        return true;
      });
    }
    return;
  }

  check_class_count(k.n, cells, "patches_by_condition_real_2d");
  std::vector<std::int32_t> sizes(static_cast<std::size_t>(k.n) + 1, 0);
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    if (const std::int32_t cls = k.of(v[c]); cls >= 1) ++sizes[static_cast<std::size_t>(cls)];
  }
  a.init_patches_array(k.n);
  DYNAMIC_SET_OF_INTEGERS& set = *a.patches;
  set.extend_set_of_integers(k.n);
  const auto step = static_cast<std::int32_t>(static_cast<std::int64_t>(cells) / 10);
  for (std::int32_t cls = 1; cls <= k.n; ++cls) {
    DYNAMIC_LIST_OF_INTEGER& list = set.member(cls);
    make_room(list, sizes[static_cast<std::size_t>(cls)], step);
    list.set_row_length(search.nx());
    list.set_name(clean_text(k.name(cls)));
  }
  std::int32_t last = k.n;
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    cand[c] = 0;
    const std::int32_t cls = k.of(v[c]);
    if (cls < 1) continue;
    set.member(cls).append_list_integer(static_cast<std::int32_t>(c) + 1);
    last = cls;
  }
  a.current_patch = &set.member(last);
}

// ---- Value classes of the integer kind ------------------------------------------------

// Classes of width w from the smallest value m plus the offset o; class k
// holds d = v - m - o with trunc(d / w + 1) = k (single precision), the top
// class everything above.
void integer_classes(PatchSearch<std::int32_t>& search, QUOR_ARRAY& a,
                     const FILTER_HEADER& condition) {
  const std::int32_t w = condition.int_threshold;
  const std::int64_t o = condition.class_integer;
  const std::size_t cells = search.cells();
  const std::int32_t* v = search.v();
  std::uint8_t* cand = search.candidate().data();
  std::int32_t m = std::numeric_limits<std::int32_t>::max();
  std::int32_t big = std::numeric_limits<std::int32_t>::min();
  bool any = false;
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    any = true;
    m = std::min(m, v[c]);
    big = std::max(big, v[c]);
  }
  if (!any || w <= 0) return;
  const std::int64_t count = (std::int64_t{big} - m - o) / w + 1;
  if (count > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("patches_by_condition_integer_2d: values from " + std::to_string(m) +
                        " to " + std::to_string(big) + " in classes of " + std::to_string(w) +
                        " make " + std::to_string(count) + " classes, beyond 32 bits");
  }
  if (count < 1) return;
  check_class_count(count, cells, "patches_by_condition_integer_2d");
  const auto n = static_cast<std::int32_t>(count);
  const auto width = static_cast<float>(w);
  const auto class_of = [&](std::int32_t value) -> std::int32_t {
    const std::int64_t d = std::int64_t{value} - m - o;
    const float q = static_cast<float>(d) / width + 1.0F;
    if (!(q >= 1.0F)) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(q), n));
  };
  std::vector<std::int32_t> sizes(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] != 0) ++sizes[static_cast<std::size_t>(class_of(v[c]))];
  }
  a.init_patches_array(n);
  DYNAMIC_SET_OF_INTEGERS& set = *a.patches;
  for (std::int32_t k = 1; k <= n; ++k) {
    set.add_list_set_of_integers(1);
    DYNAMIC_LIST_OF_INTEGER& list = set.member(k);
    make_room(list, sizes[static_cast<std::size_t>(k)], search.capacity());
    list.set_row_length(search.nx());
    list.set_name("");
  }
  for (std::size_t c = 0; c < cells; ++c) {
    if (cand[c] == 0) continue;
    cand[c] = 0;
    const std::int32_t k = class_of(v[c]);
    if (k < 1) continue;
    set.member(k).append_list_integer(static_cast<std::int32_t>(c) + 1);
    a.current_patch = &set.member(k);
  }
}

}  // namespace

void QUOR_REAL_2D::patches_by_condition_real_2d(FILTER_HEADER& condition, bool use_mask) {
  const std::int32_t code = condition.operator_code;
  // Seeded regions grow through the side neighbours, and the caller's
  // record keeps that stencil.
  if (code == 11) condition.init_filter_4();
  PatchSearch<float> search(*this, values, condition, use_mask, "patches_by_condition_real_2d");
  if (search.cells() == 0) return;
  const float t = condition.real_threshold;
  if (common_codes(search, code, t)) return;
  switch (code) {
    case 8:
      descent_catchments(search, *this, condition.offsets);
      return;
    case 10:
    case 13:
      value_classes(search, *this, condition, false);
      return;
    case 12:
      value_classes(search, *this, condition, true);
      return;
    case 11: {
      std::uint8_t* cand = search.candidate().data();
      const auto pass = [t](float x) { return x <= t; };
      for (const SeedCell& s : condition.seed_cells) {
        if (s.i < 1 || s.i > nbx || s.j < 1 || s.j > nby) continue;
        const std::size_t c = static_cast<std::size_t>(s.j - 1) * nbx + (s.i - 1);
        if (cand[c] == 0) continue;
        cand[c] = 0;
        if (pass(values[c])) search.grow_threshold_region(search.start(c), pass);
      }
      return;
    }
    case 14:
      search.left_out_regions();
      return;
    case 15:
      search.equal_value_regions(false);
      return;
    default:
      return;
  }
}

void QUOR_DOUBLE_2D::patches_by_condition_double_2d(FILTER_HEADER& condition, bool use_mask) {
  uphill_kind(*this, values, condition, use_mask, condition.double_threshold,
              "patches_by_condition_double_2d");
}

void QUOR_INTEGER8_2D::patches_by_condition_integer8_2d(FILTER_HEADER& condition, bool use_mask) {
  uphill_kind(*this, values, condition, use_mask, condition.int8_threshold,
              "patches_by_condition_integer8_2d");
}

void QUOR_INTEGER_2D::patches_by_condition_integer_2d(FILTER_HEADER& condition, bool use_mask) {
  if (condition.operator_code != 13) {
    uphill_kind(*this, values, condition, use_mask, condition.int_threshold,
                "patches_by_condition_integer_2d");
    return;
  }
  PatchSearch<std::int32_t> search(*this, values, condition, use_mask,
                                   "patches_by_condition_integer_2d");
  if (search.cells() == 0) return;
  integer_classes(search, *this, condition);
}

void QUOR_REAL_MB_2D::patches_by_condition_real_mb_2d(FILTER_HEADER& condition, bool use_mask) {
  for (std::int32_t b = 1; b <= nb_blocks; ++b) {
    if (QUOR_REAL_2D* blk = block(b)) blk->patches_by_condition_real_2d(condition, use_mask);
  }
}

void QUOR_INTEGER_MB_2D::patches_by_condition_integer_mb_2d(FILTER_HEADER& condition,
                                                            bool use_mask) {
  for (std::int32_t b = 1; b <= nb_blocks; ++b) {
    if (QUOR_INTEGER_2D* blk = block(b)) blk->patches_by_condition_integer_2d(condition, use_mask);
  }
}

}  // namespace vorozo
