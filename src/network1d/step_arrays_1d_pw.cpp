// The layout of the plain step's array passes and the passes themselves
// (contract in step_arrays_1d_pw.hpp). Each pass writes, for a record it
// serves, what the record's operations write, with their arithmetic in
// their order: the operations they stand for are named at each.
#include "network1d/step_arrays_1d_pw.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <span>
#include <typeinfo>
#include <utility>

#include "core/team_size.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

namespace {

// A pass's items go to the threads in chunks of this many; a thread takes
// at least kArrayPassItems items (team_size).
constexpr std::size_t kArrayChunk = 1024;
constexpr std::int64_t kArrayPassItems = 8192;
constexpr std::int64_t kArrayBusyThreadItems = 65536;
// How far ahead a sweep asks for the records it will write.
constexpr std::size_t kAhead = 16;

// The exception of the lowest item that threw, kept from any thread: a pass
// throws it after its loop, so which failure it reports does not depend on
// the threads either.
template <class Index>
class LowestFailure {
 public:
  explicit LowestFailure(Index none) : at_(none) {}
  // From inside a catch block.
  void keep(Index at) {
#pragma omp critical(vorozo_array_pass_1d_failure)
    {
      if (at < at_) {
        at_ = at;
        failure_ = std::current_exception();
      }
    }
  }
  void rethrow_if_any() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  Index at_;
  std::exception_ptr failure_;
};

// body(begin, end) over chunks of [0, n). No exception leaves the team: the
// one of the first chunk that threw is thrown after the loop.
template <class Body>
void for_each_chunk(std::size_t n, const Body& body) {
  const std::size_t chunks = (n + kArrayChunk - 1) / kArrayChunk;
  const int team = team_size(static_cast<std::int64_t>(n), kArrayPassItems, kArrayBusyThreadItems);
  LowestFailure<std::size_t> failure(chunks);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
  for (std::size_t c = 0; c < chunks; ++c) {
    try {
      body(c * kArrayChunk, std::min(n, (c + 1) * kArrayChunk));
    } catch (...) {
      failure.keep(c);
    }
  }
  failure.rethrow_if_any();
}

// A store that leaves the line clean where the value is there already
// (the same bits): widths and directions rarely change.
template <class T>
inline void keep_or_store(T& at, T value) noexcept {
  if (std::memcmp(&at, &value, sizeof(T)) != 0) at = value;
}

// The same for a border's width and direction, against what the layout
// knows the pass wrote last.
inline void store_width(const BorderRows1D& b, double w) noexcept {
  if ((b.known & 1) != 0 && std::memcmp(&b.known_width, &w, sizeof w) == 0) return;
  b.border->width = w;
  b.known_width = w;
  b.known |= 1;
}
inline void store_direction(const BorderRows1D& b, std::uint8_t d) noexcept {
  if ((b.known & 2) != 0 && b.known_direction == d) return;
  b.border->splitting_index = d;
  b.known_direction = d;
  b.known |= 2;
}

inline void prefetch_border(const BorderRows1D& b) noexcept {
  const char* u = reinterpret_cast<const char*>(b.unknowns);
  const char* r = reinterpret_cast<const char*>(b.records);
  __builtin_prefetch(u, 1);
  __builtin_prefetch(u + 64, 1);
  __builtin_prefetch(r, 1);
  __builtin_prefetch(r + 64, 1);
  __builtin_prefetch(b.fluxes, 1);
}
inline void prefetch_cell(const CellRows1D& c, std::uint32_t gen) noexcept {
  const char* u = reinterpret_cast<const char*>(c.unknowns);
  __builtin_prefetch(u, 1);
  __builtin_prefetch(u + 64, 1);
  __builtin_prefetch(c.rhs, 1);
  __builtin_prefetch(c.source, 1);
  __builtin_prefetch(c.section, 0);
  if (c.known_in != gen) __builtin_prefetch(&c.cell->length, 1);
}

// A cell's length and width from its row once its record was read this
// step (CellRows1D::known_in); the width a pass computes stored where it
// differs.
inline void know_cell(const CellRows1D& c, std::uint32_t gen) noexcept {
  if (c.known_in == gen) return;
  c.known_length = c.cell->length;
  c.known_width = c.cell->width;
  c.known_in = gen;
}
inline double cell_length(const CellRows1D& c, std::uint32_t gen) noexcept {
  know_cell(c, gen);
  return c.known_length;
}
inline double cell_width(const CellRows1D& c, std::uint32_t gen) noexcept {
  know_cell(c, gen);
  return c.known_width;
}
inline void store_cell_width(const CellRows1D& c, double w, std::uint32_t gen) noexcept {
  know_cell(c, gen);
  if (std::memcmp(&c.known_width, &w, sizeof w) == 0) return;
  c.cell->width = w;
  c.known_width = w;
}

bool linked(const UNKNOWNS_BORDER& u) noexcept {
  return u.left_value != nullptr && u.right_value != nullptr;
}

// BORDER_FV_1D::flow_direction_border_fv, then
// BORDER_1D_PURE_WATER::states_by_direction; false, with nothing written,
// where the operations would refuse.
// With gen (not 0) a border of the sweep reads its cells' widths from their
// rows.
bool border_states(const BorderRows1D& b, std::uint32_t gen) {
  UNKNOWNS_BORDER* const u = b.unknowns;
  UNKNOWNS_BORDER* const r = b.records;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!linked(u[k]) || !linked(r[k])) return false;
  }
  const std::uint8_t direction =
      BORDER_FV::flow_direction_code(*u[2].left_value, *u[2].right_value);
  const auto width_of = [gen](const CellRows1D& row) {
    return gen != 0 ? cell_width(row, gen) : row.cell->width;
  };
  const auto upstream_width = [&] {
    return b.by_rows ? width_of(*b.upstream_row) : *b.upstream_width;
  };
  const auto downstream_width = [&] {
    return b.by_rows ? width_of(*b.downstream_row) : *b.downstream_width;
  };
  store_direction(b, direction);
  switch (direction) {
    case 1:
      u[0].center_value = *u[0].right_value;
      u[1].center_value = *u[1].right_value;
      u[2].center_value = *u[2].left_value;
      for (std::size_t k = 0; k < 3; ++k) r[k].center_value = *r[k].right_value;
      *b.convective_area = *u[1].left_value;
      store_width(b, downstream_width());
      return true;
    case 2:
      u[0].center_value = *u[0].left_value;
      u[1].center_value = *u[1].left_value;
      u[2].center_value = *u[2].right_value;
      for (std::size_t k = 0; k < 3; ++k) r[k].center_value = *r[k].left_value;
      *b.convective_area = *u[1].right_value;
      store_width(b, upstream_width());
      return true;
    case 3:
    case 4:
    case 5: {
      for (std::size_t k = 0; k < 3; ++k) {
        u[k].center_value = 0.5 * (*u[k].left_value + *u[k].right_value);
      }
      for (std::size_t k = 0; k < 3; ++k) {
        r[k].center_value = 0.5 * (*r[k].left_value + *r[k].right_value);
      }
      double area = u[1].center_value;
      store_width(b, 0.5 * (upstream_width() + downstream_width()));
      if (direction == 5) {
        if (*u[1].left_value == 0.0 || *u[1].right_value == 0.0) u[2].center_value = 0.0;
        if (area == 0.0) area = 1.0;
      }
      *b.convective_area = area;
      return true;
    }
    default:
      return true;
  }
}

// BORDER_1D_PURE_WATER::mass_flux_border_1d_pw (with mass) and
// momentum_flux_border_1d_pw.
void border_fluxes(const BorderRows1D& b, bool mass) {
  const UNKNOWNS_BORDER* const u = b.unknowns;
  double* const f = b.fluxes;
  if (mass) f[0] = u[2].center_value;
  const double q = u[2].center_value;
  const double a = u[1].center_value;
  f[1] = q * q / *b.convective_area;
  f[2] = a;
  f[3] = a * a;
  f[4] = u[0].center_value + b.records[1].center_value;
}

// NODE_1D_FV::compute_section_node_1d_fv of a rectangular cell at the
// level's area; false where it would refuse (nothing written then).
bool sections_can_follow(const CellRows1D& c) noexcept {
  double* const* s = c.section;
  return s[0] != nullptr && s[1] != nullptr && s[2] != nullptr && s[3] != nullptr && *s[3] > 0.0;
}

void rectangular_section(const CellRows1D& c, double area, std::uint32_t gen) {
  double* const* s = c.section;
  const double b = *s[3];
  store_cell_width(c, b, gen);
  *s[0] = area;
  *s[1] = area / b;
  *s[2] = 2.0 * area / b + b;
}

// The bound of the Froude cap's quick test (see limit_froude): most^2 g
// less a margin far above the rounding of either test, or 0 where the test
// does not apply (a cap that is not a positive finite number).
constexpr double kFroudeMargin = 0.98;
double quick_froude_bound(double most) noexcept {
  if (!(most > 0.0) || !std::isfinite(most)) return 0.0;
  return kFroudeMargin * most * most * kGravity1d;
}

// NODE_1D_PURE_WATER::limit_froude_node_1d_pw on the level's area a and
// discharge q. Most cells are far below the cap: q^2 < 0.98 most^2 g h a^2,
// with every product a normal number, proves that the operation's Froude
// number |q| / a / sqrt(g h), rounded as it rounds it, is below most, so
// that it would change nothing; the division and root are left to the
// others.
inline void limit_froude(const CellRows1D& c, double& a, double& q, double most, double bound) {
  if (a < kDryCellArea) {
    a = 0.0;
    q = 0.0;
    for (std::size_t k = 0; k < 3; ++k) *c.section[k] = 0.0;
    return;
  }
  const double depth_value = *c.section[1];
  const double quick = bound * depth_value * a * a;
  if (quick > 1e-280 && std::isfinite(quick) && q * q < quick) return;
  double velocity = 0.0;
  double depth = 1e-200;
  if (a != 0.0) {
    velocity = std::abs(q) / a;
    depth = depth_value;
  }
  const double froude = velocity / std::sqrt(kGravity1d * depth);
  if (froude > most) q *= most / froude;
}

// A stage of a served cell, in two parts: friction_term_node_1d_pw with
// Manning's law; then continuity_rhs_node_1d_pw, momentum_rhs_node_1d_pw,
// update_area_node_1d_pw, update_discharge_node_1d_pw,
// compute_section_node_1d_fv and limit_froude_node_1d_pw at the current
// level, accumulate_rk_stage_node_1d_pw.
inline void cell_friction(const CellRows1D& c) {
  const UNKNOWNS_NODE* const u = c.unknowns;
  double* const s = c.source;
  s[1] = 0.0;
  const double a = u[1].estimation;
  if (a <= 0.0) return;
  const double velocity = std::abs(u[2].estimation) / a;
  const double r = a / *c.section[2];
  const double n = *c.roughness;
  s[1] = r <= kManningSmallestRadius ? 0.0 : n * n * velocity / std::pow(r, 4.0 / 3.0);
}

inline void cell_update(const CellRows1D& c, double dt, double most, double bound, double weight,
                        std::uint32_t gen) {
  UNKNOWNS_NODE* const u = c.unknowns;
  const double* const s = c.source;
  double* const rhs = c.rhs;
  const double length = cell_length(c, gen);
  const double* const up = c.upstream_fluxes;
  const double* const down = c.downstream_fluxes;
  rhs[0] = s[0] + s[2] - (down[0] - up[0]) / length;
  {
    const double mean_area = 0.5 * (down[2] + up[2]);
    double r = -((down[1] - up[1]) + kGravity1d * mean_area * (down[4] - up[4])) / length;
    const double a = u[1].estimation;
    const double velocity = a == 0.0 ? 0.0 : u[2].estimation / a;
    if (s[0] != 0.0) r += velocity * s[0];
    if (s[2] != 0.0) r += velocity * s[2];
    rhs[1] = r;
  }
  u[1].estimation = u[1].previous_value + dt * rhs[0];
  u[2].estimation = (u[2].previous_value + dt * rhs[1]) / (1.0 + dt * (kGravity1d * s[1]));
  rectangular_section(c, u[1].estimation, gen);
  limit_froude(c, u[1].estimation, u[2].estimation, most, bound);
  u[1].next_value += weight * u[1].estimation;
  u[2].next_value += weight * u[2].estimation;
}

// Two cells at once where both are served with sections of their own: the
// same arithmetic lane by lane (each lane of a pair operation is the IEEE
// operation of one cell, rounded as the scalar one), so that the
// divisions, the slowest of it, go two at a time. Every value is read
// before any is written: the two cells share no row.
using Pair = double __attribute__((vector_size(16)));

inline Pair pair(double a, double b) noexcept {
  return Pair{a, b};
}
inline bool pairs_with(const CellRows1D& c) noexcept {
  return c.served && c.own_sections && sections_can_follow(c);
}

// cell_friction of a and b.
inline void friction_pair(const CellRows1D& ca, const CellRows1D& cb) {
  const UNKNOWNS_NODE* const ua = ca.unknowns;
  const UNKNOWNS_NODE* const ub = cb.unknowns;
  const Pair a = pair(ua[1].estimation, ub[1].estimation);
  const Pair velocity = pair(std::abs(ua[2].estimation), std::abs(ub[2].estimation)) / a;
  const Pair r = a / pair(*ca.section[2], *cb.section[2]);
  const Pair n = pair(*ca.roughness, *cb.roughness);
  const bool with_a = !(a[0] <= 0.0) && !(r[0] <= kManningSmallestRadius);
  const bool with_b = !(a[1] <= 0.0) && !(r[1] <= kManningSmallestRadius);
  const Pair power =
      pair(with_a ? std::pow(r[0], 4.0 / 3.0) : 1.0, with_b ? std::pow(r[1], 4.0 / 3.0) : 1.0);
  const Pair s2 = n * n * velocity / power;
  ca.source[1] = with_a ? s2[0] : 0.0;
  cb.source[1] = with_b ? s2[1] : 0.0;
}

// cell_update of a and b.
inline void update_pair(const CellRows1D& ca, const CellRows1D& cb, double dt, double most,
                        double bound, double weight, std::uint32_t gen) {
  UNKNOWNS_NODE* const ua = ca.unknowns;
  UNKNOWNS_NODE* const ub = cb.unknowns;
  const double* const sa = ca.source;
  const double* const sb = cb.source;
  const double* const upa = ca.upstream_fluxes;
  const double* const upb = cb.upstream_fluxes;
  const double* const downa = ca.downstream_fluxes;
  const double* const downb = cb.downstream_fluxes;
  const Pair zero = pair(0.0, 0.0);
  const Pair g = pair(kGravity1d, kGravity1d);
  const Pair length = pair(cell_length(ca, gen), cell_length(cb, gen));
  const Pair s0 = pair(sa[0], sb[0]);
  const Pair s1 = pair(sa[1], sb[1]);
  const Pair s2 = pair(sa[2], sb[2]);
  const Pair rhs0 = s0 + s2 - (pair(downa[0], downb[0]) - pair(upa[0], upb[0])) / length;
  const Pair mean_area = pair(0.5, 0.5) * (pair(downa[2], downb[2]) + pair(upa[2], upb[2]));
  Pair r = -((pair(downa[1], downb[1]) - pair(upa[1], upb[1])) +
             g * mean_area * (pair(downa[4], downb[4]) - pair(upa[4], upb[4]))) /
           length;
  const Pair a = pair(ua[1].estimation, ub[1].estimation);
  const Pair quotient = pair(ua[2].estimation, ub[2].estimation) / a;
  const Pair velocity = a == zero ? zero : quotient;
  r = s0 != zero ? r + velocity * s0 : r;
  r = s2 != zero ? r + velocity * s2 : r;
  const Pair step = pair(dt, dt);
  const Pair area = pair(ua[1].previous_value, ub[1].previous_value) + step * rhs0;
  const Pair discharge = (pair(ua[2].previous_value, ub[2].previous_value) + step * r) /
                         (pair(1.0, 1.0) + step * (g * s1));
  const Pair b = pair(*ca.section[3], *cb.section[3]);
  const Pair depth = area / b;
  const Pair perimeter = pair(2.0, 2.0) * area / b + b;
  ca.rhs[0] = rhs0[0];
  cb.rhs[0] = rhs0[1];
  ca.rhs[1] = r[0];
  cb.rhs[1] = r[1];
  ua[1].estimation = area[0];
  ub[1].estimation = area[1];
  ua[2].estimation = discharge[0];
  ub[2].estimation = discharge[1];
  store_cell_width(ca, b[0], gen);
  store_cell_width(cb, b[1], gen);
  *ca.section[0] = area[0];
  *cb.section[0] = area[1];
  *ca.section[1] = depth[0];
  *cb.section[1] = depth[1];
  *ca.section[2] = perimeter[0];
  *cb.section[2] = perimeter[1];
  // The Froude cap's quick test of limit_froude for both; a cell it does
  // not clear takes the cap itself.
  const Pair quick = pair(bound, bound) * depth * area * area;
  for (int k = 0; k < 2; ++k) {
    const CellRows1D& c = k == 0 ? ca : cb;
    const bool clear = !(area[k] < kDryCellArea) && quick[k] > 1e-280 && std::isfinite(quick[k]) &&
                       discharge[k] * discharge[k] < quick[k];
    if (!clear) limit_froude(c, c.unknowns[1].estimation, c.unknowns[2].estimation, most, bound);
  }
  for (UNKNOWNS_NODE* u : {ua, ub}) {
    u[1].next_value += weight * u[1].estimation;
    u[2].next_value += weight * u[2].estimation;
  }
}

void cell_stage_by_operations(NODE_1D_FV& cell, std::int8_t node_update, std::int8_t friction) {
  cell.dispatch_friction_node_1d_pw(friction);
  cell.dispatch_rhs_node_1d_pw(node_update);
  cell.dispatch_update_node_1d_pw(node_update);
  cell.compute_section_node_1d_fv(kLevelCurrent);
  cell.limit_froude_node_1d_pw(kLevelCurrent);
  cell.accumulate_rk_stage_node_1d_pw();
}

// A served border's states and fluxes, or else its operations'.
inline void border_states_and_fluxes(const BorderRows1D& b, std::int8_t selector, std::int8_t flag,
                                     bool mass, std::uint32_t gen) {
  if (border_states(b, gen)) {
    border_fluxes(b, mass);
    return;
  }
  b.known = 0;
  b.border->dispatch_border_fv(selector, flag);
  b.border->dispatch_fluxes_border_fv(selector);
}

// The end of a step for a served cell: compute_section_node_1d_fv and
// limit_froude_node_1d_pw at the accumulated level, then
// shift_time_levels_node_1d_fv.
void cell_end(const CellRows1D& c, double most, double bound, std::uint32_t gen) {
  UNKNOWNS_NODE* const u = c.unknowns;
  rectangular_section(c, u[1].next_value, gen);
  limit_froude(c, u[1].next_value, u[2].next_value, most, bound);
  for (std::size_t k = 1; k < 3; ++k) {
    u[k].previous_value = u[k].next_value;
    u[k].next_value = 0.0;
    u[k].estimation = u[k].previous_value;
  }
}

template <class T>
bool same_list(const std::vector<T*>& laid, std::span<T* const> now) noexcept {
  return laid.size() == now.size() && std::equal(now.begin(), now.end(), laid.begin());
}

}  // namespace

// ---- Layout ------------------------------------------------------------------------------

void StepLayout1D::lay_if_changed(NETWORK_1D_FV_PW& net) {
  if (!current(net)) lay(net);
}

void StepLayout1D::forget_cell(const NODE_1D_FV* cell) const noexcept {
  if (cell == nullptr) return;
  const std::int32_t k = cell->list_index - 1;
  if (k >= 0 && static_cast<std::size_t>(k) < cell_rows_.size() &&
      cell_rows_[static_cast<std::size_t>(k)].cell == cell) {
    cell_rows_[static_cast<std::size_t>(k)].known_in = 0;
    return;
  }
  for (const CellRows1D& row : cell_rows_) {
    if (row.cell == cell) row.known_in = 0;
  }
}

bool StepLayout1D::current(const NETWORK_1D_FV_PW& net) const {
  bool same = owner_ == &net && same_list(cells_, net.computed_nodes.in_use()) &&
              same_list(borders_, net.computed_borders.in_use());
  if (same) {
    std::size_t k = 0;
    const std::size_t count =
        std::min(net.junctions.size(),
                 static_cast<std::size_t>(std::max(net.number_of_junctions, std::int32_t{0})));
    for (std::size_t j = 0; same && j < count; ++j) {
      for (BORDER_FV_1D* b : net.junctions[j].connections) {
        if (k >= junction_borders_.size() || junction_borders_[k] != b) {
          same = false;
          break;
        }
        ++k;
      }
    }
    same = same && k == junction_borders_.size();
  }
  return same;
}

void StepLayout1D::lay(NETWORK_1D_FV_PW& net) {
  ++laid_;
  owner_ = &net;
  const std::span<NODE_1D_FV* const> cells = net.computed_nodes.in_use();
  const std::span<BORDER_FV_1D* const> listed = net.computed_borders.in_use();
  cells_.assign(cells.begin(), cells.end());
  borders_.assign(listed.begin(), listed.end());
  junction_borders_.clear();
  const std::size_t count =
      std::min(net.junctions.size(),
               static_cast<std::size_t>(std::max(net.number_of_junctions, std::int32_t{0})));
  for (std::size_t j = 0; j < count; ++j) {
    for (BORDER_FV_1D* b : net.junctions[j].connections) junction_borders_.push_back(b);
  }
  std::vector<BORDER_FV_1D*> read_by_junctions = junction_borders_;
  std::sort(read_by_junctions.begin(), read_by_junctions.end());

  own_.clear();
  others_.clear();
  border_rows_.clear();
  later_fluxes_.clear();
  for (BORDER_FV_1D* border : listed) {
    if (!states_of_its_own(*border)) {
      others_.push_back(border);
      later_fluxes_.push_back(border);
      continue;
    }
    own_.push_back(border);
    BorderRows1D rows;
    rows.border = border;
    const std::span<UNKNOWNS_BORDER> u = border->unknowns();
    const std::span<UNKNOWNS_BORDER> r = border->extra_unknowns();
    const std::span<double> f = border->fluxes();
    const std::int32_t row = border->value_row_1d_fv();
    rows.served = border->upstream_node != nullptr && border->downstream_node != nullptr &&
                  border->mesh == &net && u.size() == 3 && r.size() >= kBorderSectionRecords &&
                  f.size() >= 5 && row >= 0 && row < net.convective_area_values.rows() &&
                  !net.convective_area_values.row(row).empty();
    if (rows.served) {
      rows.unknowns = u.data();
      rows.records = r.data();
      rows.fluxes = f.data();
      rows.convective_area = net.convective_area_values.row(row).data();
      rows.upstream_width = &border->upstream_node->width;
      rows.downstream_width = &border->downstream_node->width;
      rows.fluxes_follow =
          !std::binary_search(read_by_junctions.begin(), read_by_junctions.end(), border);
    }
    if (!rows.fluxes_follow) later_fluxes_.push_back(border);
    border_rows_.push_back(rows);
  }

  cell_rows_.assign(cells.size(), CellRows1D{});
  for (std::size_t k = 0; k < cells.size(); ++k) {
    NODE_1D_FV* cell = cells[k];
    CellRows1D& rows = cell_rows_[k];
    rows.cell = cell;
    if (cell == nullptr || typeid(*cell) != typeid(NODE_1D_PURE_WATER)) continue;
    if (cell->section_type != kSectionRectangular) continue;
    if (cell->mesh != static_cast<MESH_GEN*>(&net)) continue;
    const std::span<UNKNOWNS_NODE> u = cell->unknowns();
    const std::span<double> rhs = cell->rhs();
    const std::span<double> s = cell->source();
    const std::span<double> aux = cell->auxiliary_values();
    const std::span<double*> links = cell->section_values();
    const BORDER_FV_1D* up = cell->upstream_border;
    const BORDER_FV_1D* down = cell->downstream_border;
    if (u.size() != 3 || rhs.size() < 2 || s.size() < 3 || aux.empty() || links.size() < 4)
      continue;
    if (up == nullptr || down == nullptr || up->fluxes().size() < 5 || down->fluxes().size() < 5)
      continue;
    rows.unknowns = u.data();
    rows.rhs = rhs.data();
    rows.source = s.data();
    rows.roughness = aux.data();
    rows.section = links.data();
    rows.upstream_fluxes = up->fluxes().data();
    rows.downstream_fluxes = down->fluxes().data();
    rows.own_sections = cell->section_table == nullptr;
    rows.served = true;
  }
  lay_sweep(cells);
}

void StepLayout1D::lay_sweep(std::span<NODE_1D_FV* const> cells) {
  // Which own-state border is row i, and how many listed cells read each
  // border's fluxes.
  std::vector<std::pair<const BORDER_FV_1D*, std::uint32_t>> row_of;
  row_of.reserve(border_rows_.size());
  for (std::size_t i = 0; i < border_rows_.size(); ++i) {
    row_of.emplace_back(border_rows_[i].border, static_cast<std::uint32_t>(i));
  }
  std::sort(row_of.begin(), row_of.end());
  std::vector<const BORDER_FV_1D*> readers;
  readers.reserve(2 * cells.size());
  for (const NODE_1D_FV* cell : cells) {
    if (cell == nullptr) continue;
    readers.push_back(cell->upstream_border);
    readers.push_back(cell->downstream_border);
  }
  std::sort(readers.begin(), readers.end());
  const auto count_of = [](const auto& sorted, const BORDER_FV_1D* b) {
    const auto range = std::equal_range(sorted.begin(), sorted.end(), b);
    return static_cast<std::size_t>(range.second - range.first);
  };
  const auto only_row = [&](const BORDER_FV_1D* b) -> std::int64_t {
    const auto at = std::lower_bound(row_of.begin(), row_of.end(),
                                     std::pair<const BORDER_FV_1D*, std::uint32_t>{b, 0});
    if (at == row_of.end() || at->first != b) return -1;
    if (at + 1 != row_of.end() && (at + 1)->first == b) return -1;  // listed twice
    return at->second;
  };

  is_swept_.assign(border_rows_.size(), 0);
  swept_.clear();
  sweep_begin_.assign(1, 0);
  for (std::size_t first = 0; first < cells.size(); first += kSweepCells) {
    const std::size_t last = std::min(cells.size(), first + kSweepCells);
    for (std::size_t j = first; j + 1 < last; ++j) {
      const CellRows1D& a = cell_rows_[j];
      const CellRows1D& b = cell_rows_[j + 1];
      if (!a.served || !b.served) continue;
      const BORDER_FV_1D* border = a.cell->downstream_border;
      if (border != b.cell->upstream_border || border->upstream_node != a.cell ||
          border->downstream_node != b.cell || count_of(readers, border) != 2) {
        continue;
      }
      const std::int64_t i = only_row(border);
      if (i < 0) continue;
      const BorderRows1D& rows = border_rows_[static_cast<std::size_t>(i)];
      if (!rows.served || !rows.fluxes_follow) continue;
      is_swept_[static_cast<std::size_t>(i)] = 1;
      BorderRows1D& swept = border_rows_[static_cast<std::size_t>(i)];
      swept.upstream_row = &a;  // the cells of its record (checked above)
      swept.downstream_row = &b;
      swept.by_rows = true;
      swept_.push_back(static_cast<std::uint32_t>(i));
    }
    sweep_begin_.push_back(static_cast<std::uint32_t>(swept_.size()));
  }
  unswept_.clear();
  for (std::size_t i = 0; i < border_rows_.size(); ++i) {
    if (is_swept_[i] == 0) unswept_.push_back(static_cast<std::uint32_t>(i));
  }
}

// ---- Passes ------------------------------------------------------------------------------

void NETWORK_1D_FV_PW::border_states_1d_pw(std::int8_t selector, bool with_fluxes, bool but_swept) {
  const StepLayout1D& layout = step_layout_;
  const std::vector<BorderRows1D>& rows = layout.border_rows();
  const bool by_arrays = !object_sweeps && (selector == 3 || selector == 4);
  const bool follow = with_fluxes && by_arrays;
  const bool skip = but_swept && follow;
  const bool mass = selector == 4;
  const std::int8_t flag = border_update_flag;
  // Left to the sweep, the borders inside its chunks: only the others here.
  const std::vector<std::uint32_t>& unswept = layout.unswept_borders();
  const std::size_t n = skip ? unswept.size() : rows.size();
  for_each_chunk(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const BorderRows1D& b = rows[skip ? unswept[e] : e];
      if (!by_arrays || !b.served || !border_states(b, 0)) {
        b.known = 0;
        b.border->dispatch_border_fv(selector, flag);
        if (follow && b.fluxes_follow) b.border->dispatch_fluxes_border_fv(selector);
        continue;
      }
      if (follow && b.fluxes_follow) border_fluxes(b, mass);
    }
  });
  for (BORDER_FV_1D* border : layout.other_states()) {
    border->dispatch_border_fv(selector, flag);
  }
}

bool NETWORK_1D_FV_PW::sweep_serves_1d_pw(std::int8_t border_update, std::int8_t node_update,
                                          std::int8_t friction) const {
  return !object_sweeps && (border_update == 3 || border_update == 4) && node_update == 1 &&
         friction == 1 && friction_law == kFrictionManning && current_stage >= 1 &&
         static_cast<std::size_t>(current_stage) <= rk_coefficients.size();
}

void NETWORK_1D_FV_PW::sweep_1d_pw(std::size_t count, std::int8_t selector) {
  const StepLayout1D& layout = step_layout_;
  const std::vector<BorderRows1D>& borders = layout.border_rows();
  const std::vector<CellRows1D>& rows = layout.cell_rows();
  const std::vector<std::uint32_t>& begins = layout.sweep_begin();
  const std::vector<std::uint32_t>& swept = layout.swept_borders();
  const double weight = rk_coefficients[static_cast<std::size_t>(current_stage - 1)];
  const double step = dt;
  const double most = max_froude;
  const double bound = quick_froude_bound(most);
  const std::uint32_t gen = step_layout_.generation();
  const bool mass = selector == 4;
  const std::int8_t flag = border_update_flag;
  const std::size_t chunks = begins.size() - 1;
  const std::size_t cells = rows.size();
  const int team =
      team_size(static_cast<std::int64_t>(cells), kArrayPassItems, kArrayBusyThreadItems);
  LowestFailure<std::size_t> failure(chunks);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
  for (std::size_t c = 0; c < chunks; ++c) {
    try {
      const std::size_t first = c * StepLayout1D::kSweepCells;
      const std::size_t last = std::min({cells, count, first + StepLayout1D::kSweepCells});
      // The rows the sweep reads next are asked for ahead: they come from
      // many arrays at once, more streams than the processor follows.
      std::size_t ahead = first + kAhead;
      for (std::uint32_t i = begins[c]; i < begins[c + 1]; ++i) {
        if (i + kAhead < begins[c + 1]) prefetch_border(borders[swept[i + kAhead]]);
        if (ahead < last) prefetch_cell(rows[ahead++], gen);
        border_states_and_fluxes(borders[swept[i]], selector, flag, mass, gen);
      }
      // The friction laws apart: their powers do not wait for each other.
      for (std::size_t k = first; k < last;) {
        if (k + 1 < last && pairs_with(rows[k]) && pairs_with(rows[k + 1])) {
          friction_pair(rows[k], rows[k + 1]);
          k += 2;
          continue;
        }
        if (rows[k].served && sections_can_follow(rows[k])) cell_friction(rows[k]);
        ++k;
      }
      for (std::size_t k = first; k < last;) {
        if (k + 1 < last && pairs_with(rows[k]) && pairs_with(rows[k + 1])) {
          update_pair(rows[k], rows[k + 1], step, most, bound, weight, gen);
          k += 2;
          continue;
        }
        const CellRows1D& cell = rows[k];
        if (cell.served && sections_can_follow(cell)) {
          cell_update(cell, step, most, bound, weight, gen);
        } else {
          cell.known_in = 0;
          cell_stage_by_operations(*cell.cell, 1, 1);
        }
        ++k;
      }
    } catch (...) {
      failure.keep(c);
    }
  }
  failure.rethrow_if_any();
}

void NETWORK_1D_FV_PW::later_fluxes_1d_pw(std::int8_t selector) {
  const bool followed = !object_sweeps && (selector == 3 || selector == 4);
  // Where no fluxes followed their states, every border's come here.
  const std::span<BORDER_FV_1D* const> borders =
      followed ? std::span<BORDER_FV_1D* const>(step_layout_.later_fluxes())
               : computed_borders.in_use();
  for_each_chunk(borders.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) borders[k]->dispatch_fluxes_border_fv(selector);
  });
}

void NETWORK_1D_FV_PW::cells_by_arrays_1d_pw(std::size_t count, std::int8_t node_update,
                                             std::int8_t friction) {
  const std::vector<CellRows1D>& rows = step_layout_.cell_rows();
  const bool by_arrays = !object_sweeps && node_update == 1 && friction == 1 &&
                         friction_law == kFrictionManning && current_stage >= 1 &&
                         static_cast<std::size_t>(current_stage) <= rk_coefficients.size();
  const double weight =
      by_arrays ? rk_coefficients[static_cast<std::size_t>(current_stage - 1)] : 0.0;
  const double step = dt;
  const double most = max_froude;
  const double bound = quick_froude_bound(most);
  const std::uint32_t gen = step_layout_.generation();
  for_each_chunk(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const CellRows1D& c = rows[k];
      if (by_arrays && c.served && sections_can_follow(c)) {
        cell_friction(c);
        cell_update(c, step, most, bound, weight, gen);
        continue;
      }
      c.known_in = 0;
      cell_stage_by_operations(*c.cell, node_update, friction);
    }
  });
}

void NETWORK_1D_FV_PW::end_by_arrays_1d_pw() {
  const std::vector<CellRows1D>& rows = step_layout_.cell_rows();
  const double most = max_froude;
  const double bound = quick_froude_bound(most);
  const std::uint32_t gen = step_layout_.generation();
  const bool by_arrays = !object_sweeps;
  // While each cell's values are at hand, what the finite check and the
  // stays-wet test of the lists would read (each cell's last writer is
  // its own end): the same tests on the same values.
  std::atomic<bool> all_finite{true};
  std::atomic<std::size_t> first_not_wet{rows.size()};
  for_each_chunk(rows.size(), [&](std::size_t begin, std::size_t end) {
    bool finite = true;
    std::size_t not_wet = rows.size();
    for (std::size_t k = begin; k < end; ++k) {
      const CellRows1D& c = rows[k];
      if (by_arrays && c.served && sections_can_follow(c)) {
        cell_end(c, most, bound, gen);
      } else {
        c.known_in = 0;
        c.cell->compute_section_node_1d_fv(kLevelAccumulated);
        c.cell->limit_froude_node_1d_pw(kLevelAccumulated);
        c.cell->shift_time_levels_node_1d_fv();
      }
      if (!c.served) {
        finite = false;
        not_wet = std::min(not_wet, k);
        continue;
      }
      const UNKNOWNS_NODE* const u = c.unknowns;
      finite = finite && std::isfinite(u[0].previous_value) && std::isfinite(u[1].previous_value) &&
               std::isfinite(u[2].previous_value);
      if (u[1].previous_value < kDryCellArea) not_wet = std::min(not_wet, k);
    }
    if (!finite) all_finite.store(false, std::memory_order_relaxed);
    std::size_t seen = first_not_wet.load(std::memory_order_relaxed);
    while (not_wet < seen && !first_not_wet.compare_exchange_weak(seen, not_wet)) {
    }
  });
  const std::span<NODE_1D_FV* const> listed = computed_nodes.in_use();
  step_end_facts_.fresh = by_arrays && rows.size() == listed.size();
  step_end_facts_.all_finite = all_finite.load();
  step_end_facts_.leading_wet = static_cast<std::int64_t>(first_not_wet.load());
  step_end_facts_.cells = listed.data();
  step_end_facts_.count = listed.size();
}

void NETWORK_1D_FV_PW::after_step_1d_fv() {
  const StepEndFacts facts = std::exchange(step_end_facts_, StepEndFacts{});
  const std::span<NODE_1D_FV* const> listed = computed_nodes.in_use();
  const bool known =
      facts.fresh && !object_sweeps && facts.cells == listed.data() && facts.count == listed.size();
  // A value that is not finite, or a cell the layout does not serve: the
  // full check finds and names it.
  if (!known || !facts.all_finite) check_finite_unknowns_1d_fv();
  leading_cells_stay_wet_ = known && facts.leading_wet >= number_of_cfl_nodes;
  update_computed_lists_1d_fv();
}

// ---- The time step's bound and the finite check ----------------------------------

void NETWORK_1D_FV_PW::bound_time_step_1d_fv(std::int32_t n, double courant, double& m, double& c) {
  step_layout_.lay_if_changed(*this);
  const std::vector<CellRows1D>& rows = step_layout_.cell_rows();
  if (object_sweeps || static_cast<std::size_t>(std::max(n, 0)) > rows.size()) {
    MESH_1D_FV::bound_time_step_1d_fv(n, courant, m, c);
    return;
  }
  const bool time_accurate = step_mode == StepMode::time_accurate;
  LowestFailure<std::int32_t> failure(n);
  double low = m;
  double fast = c;
  const int team = team_size(n, kArrayPassItems, kArrayBusyThreadItems);
#pragma omp parallel for schedule(static) reduction(min : low, fast) num_threads(team) if (team > 1)
  for (std::int32_t i = 0; i < n; ++i) {
    const CellRows1D& row = rows[static_cast<std::size_t>(i)];
    double celerity = 0.0;
    if (row.served && row.section[1] != nullptr) {
      // NODE_1D_PURE_WATER::celerity_node_1d_pw (velocity_node_1d_pw at
      // the current level).
      const double a = row.unknowns[1].estimation;
      double velocity = 0.0;
      double depth = 1e-200;
      if (a != 0.0) {
        velocity = std::abs(row.unknowns[2].estimation) / a;
        depth = *row.section[1];
      }
      celerity = time_accurate ? velocity + std::sqrt(kGravity1d * depth)
                               : std::abs(kGravity1d * depth - velocity * velocity);
      row.cell->celerity = celerity;
    } else {
      try {
        celerity = row.cell->celerity_node_1d_pw();
      } catch (...) {
        failure.keep(i);
        continue;
      }
    }
    if (!(celerity > 0.0) || !std::isfinite(celerity)) continue;
    low = std::min(low, courant * row.cell->length / celerity);
    fast = std::min(fast, -celerity);
  }
  failure.rethrow_if_any();
  m = low;
  c = fast;
}

bool NETWORK_1D_FV_PW::cells_stay_wet_1d_pw(std::int32_t n) const {
  const std::vector<CellRows1D>& rows = step_layout_.cell_rows();
  const auto count = std::min<std::int64_t>(std::max(n, 0), static_cast<std::int64_t>(rows.size()));
  if (count < n) return false;
  bool wet = true;
  const int team = team_size(count, kArrayPassItems, kArrayBusyThreadItems);
#pragma omp parallel for schedule(static) reduction(&& : wet) num_threads(team) if (team > 1)
  for (std::int64_t k = 0; k < count; ++k) {
    const CellRows1D& row = rows[static_cast<std::size_t>(k)];
    wet = wet && row.served && !(row.unknowns[1].previous_value < kDryCellArea);
  }
  return wet;
}

void NETWORK_1D_FV_PW::check_finite_unknowns_1d_fv() const {
  const std::vector<CellRows1D>& rows = step_layout_.cell_rows();
  bool all_finite = !object_sweeps && step_layout_.current(*this);
  if (all_finite) {
    const auto n = static_cast<std::int64_t>(rows.size());
    const int team = team_size(n, kArrayPassItems, kArrayBusyThreadItems);
#pragma omp parallel for schedule(static) reduction(&& : all_finite) num_threads(team) if (team > 1)
    for (std::int64_t k = 0; k < n; ++k) {
      const CellRows1D& row = rows[static_cast<std::size_t>(k)];
      all_finite = all_finite && row.served && std::isfinite(row.unknowns[0].previous_value) &&
                   std::isfinite(row.unknowns[1].previous_value) &&
                   std::isfinite(row.unknowns[2].previous_value);
    }
  }
  // A value that is not finite, or a cell the layout does not serve: the
  // base finds and names it.
  if (!all_finite) MESH_1D_FV::check_finite_unknowns_1d_fv();
}

}  // namespace vorozo
