// Turning senses of nested outlines: operations of ZONE and ZONES.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

struct Box {
  double x_min, x_max, y_min, y_max;
  bool holds(double x, double y) const {
    return x >= x_min && x <= x_max && y >= y_min && y <= y_max;
  }
};

// The rings that may hold a test point, found by box. The point test is
// the arbiter; the boxes only spare it the rings that cannot answer yes.
// They are widened by far more than any tolerance of that test, and a ring
// whose box is not finite is always tried. Rings are known by their place
// in the list when the walk starts (the walk moves them to the front).
class RingIndex {
 public:
  explicit RingIndex(const DYNAMIC_LIST_OF_VECTOR& vectors) {
    const std::int32_t n = vectors.count();
    rings_.assign(static_cast<std::size_t>(n), nullptr);
    boxes_.resize(static_cast<std::size_t>(n));
    Box all{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    std::vector<std::int32_t> boxed;
    for (std::int32_t k = 0; k < n; ++k) {
      VECTOR* ring = vectors(k + 1).get();
      // The point test says no to the others, and they stay so: the walk
      // only turns and moves rings.
      if (ring == nullptr || ring->nb_vertices() < 2 || !ring->closed()) continue;
      rings_[static_cast<std::size_t>(k)] = ring;
      Box box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
      const SEGMENT_PTR* node = ring->first();
      for (std::int32_t m = 0; m < ring->nb_vertices(); ++m, node = node->next) {
        box.x_min = std::min(box.x_min, node->vertex->x);
        box.x_max = std::max(box.x_max, node->vertex->x);
        box.y_min = std::min(box.y_min, node->vertex->y);
        box.y_max = std::max(box.y_max, node->vertex->y);
      }
      if (std::isfinite(box.x_min) && std::isfinite(box.x_max) && std::isfinite(box.y_min) &&
          std::isfinite(box.y_max)) {
        boxes_[static_cast<std::size_t>(k)] = box;
        boxed.push_back(k);
        all = {std::min(all.x_min, box.x_min), std::max(all.x_max, box.x_max),
               std::min(all.y_min, box.y_min), std::max(all.y_max, box.y_max)};
      } else {
        always_.push_back(k);
      }
    }
    if (boxed.empty()) return;
    const double margin = 1e-6 * (1.0 + std::max(all.x_max - all.x_min, all.y_max - all.y_min));
    for (const std::int32_t k : boxed) {
      Box& box = boxes_[static_cast<std::size_t>(k)];
      box = {box.x_min - margin, box.x_max + margin, box.y_min - margin, box.y_max + margin};
    }
    extent_ = {all.x_min - margin, all.x_max + margin, all.y_min - margin, all.y_max + margin};
    // About one bucket a ring; a ring spread over many buckets is tried
    // from every one of them through a short list of its own.
    side_ = std::clamp(static_cast<std::int32_t>(std::sqrt(static_cast<double>(boxed.size()))), 1,
                       1024);
    const std::int32_t spread_limit = std::max(16, side_ * side_ / 16);
    std::vector<std::int32_t> first_i(boxed.size()), last_i(boxed.size());
    std::vector<std::int32_t> first_j(boxed.size()), last_j(boxed.size());
    starts_.assign(static_cast<std::size_t>(side_) * side_ + 1, 0);
    for (std::size_t b = 0; b < boxed.size(); ++b) {
      const Box& box = boxes_[static_cast<std::size_t>(boxed[b])];
      first_i[b] = column(box.x_min);
      last_i[b] = column(box.x_max);
      first_j[b] = row(box.y_min);
      last_j[b] = row(box.y_max);
      const std::int64_t spread =
          std::int64_t{last_i[b] - first_i[b] + 1} * (last_j[b] - first_j[b] + 1);
      if (spread > spread_limit) {
        wide_.push_back(boxed[b]);
        last_i[b] = first_i[b] - 1;  // in no bucket
        continue;
      }
      for (std::int32_t j = first_j[b]; j <= last_j[b]; ++j)
        for (std::int32_t i = first_i[b]; i <= last_i[b]; ++i) ++starts_[bucket(i, j) + 1];
    }
    for (std::size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
    members_.resize(static_cast<std::size_t>(starts_.back()));
    std::vector<std::int32_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::size_t b = 0; b < boxed.size(); ++b) {
      for (std::int32_t j = first_j[b]; j <= last_j[b]; ++j)
        for (std::int32_t i = first_i[b]; i <= last_i[b]; ++i)
          members_[static_cast<std::size_t>(fill[bucket(i, j)]++)] = boxed[b];
    }
  }

  // How many rings other than the one first at place `self` hold the point.
  std::int32_t count_holding(const VERTEX& point, std::int32_t self) const {
    std::int32_t count = 0;
    const auto try_ring = [&](std::int32_t k) {
      if (k != self && point.isinside_vector_vertex(*rings_[static_cast<std::size_t>(k)])) ++count;
    };
    for (const std::int32_t k : always_) try_ring(k);
    if (side_ == 0 || !extent_.holds(point.x, point.y)) return count;
    const auto boxed = [&](std::int32_t k) {
      if (boxes_[static_cast<std::size_t>(k)].holds(point.x, point.y)) try_ring(k);
    };
    for (const std::int32_t k : wide_) boxed(k);
    const std::size_t c = bucket(column(point.x), row(point.y));
    for (std::int32_t m = starts_[c]; m < starts_[c + 1]; ++m)
      boxed(members_[static_cast<std::size_t>(m)]);
    return count;
  }

 private:
  std::int32_t cell_of(double v, double low, double high) const {
    const double t = (v - low) / (high - low) * side_;
    // also a zero extent (t NaN) goes to the first cell
    if (!(t > 0.0)) return 0;
    return std::min(static_cast<std::int32_t>(t), side_ - 1);
  }
  std::int32_t column(double x) const { return cell_of(x, extent_.x_min, extent_.x_max); }
  std::int32_t row(double y) const { return cell_of(y, extent_.y_min, extent_.y_max); }
  std::size_t bucket(std::int32_t i, std::int32_t j) const {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(side_) +
           static_cast<std::size_t>(i);
  }

  std::vector<VECTOR*> rings_;  // by place, null where no point can be inside
  std::vector<Box> boxes_;
  std::vector<std::int32_t> always_;  // boxes not finite
  std::vector<std::int32_t> wide_;    // over too many buckets
  Box extent_{};
  std::int32_t side_ = 0;
  std::vector<std::int32_t> starts_;   // bucket c holds members_[starts_[c], starts_[c + 1])
  std::vector<std::int32_t> members_;  // places
};

}  // namespace

void ZONE::orient_polygons_zone(bool clockwise_outside) {
  const std::int32_t n = vectors.count();
  bool numbered = false;
  const RingIndex rings(vectors);
  // The walk moves a ring only between its own place and the first, which
  // it has passed: at step i, place i still holds the ring first there.
  for (std::int32_t i = 1; i <= n; ++i) {
    if (vectors(i) == nullptr || vectors(i)->nb_vertices() == 0) continue;
    VECTOR& v = *vectors(i);
    v.compute_area_vector();
    std::int32_t count = 0;
    // Two vertices give the test point; one alone gives none.
    const bool nests = n >= 2 && v.nb_vertices() >= 2;
    if (nests) {
      const VERTEX& a = *v.first()->vertex;
      const VERTEX& b = *v.first()->next->vertex;
      VERTEX middle((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
      middle.dimension = a.dimension;
      count = rings.count_holding(middle, i - 1);
    }
    if (n >= 2) {
      // Numbered once; the swaps keep the numbers.
      if (!numbered) vectors.number_list_of_vector();
      numbered = true;
      // An outline inside no other goes to the front, so that outer
      // boundaries come before their holes.
      if (nests && count == 0 && v.index > 1) swap_vectors_zone(v.index, 1, false);
    }
    // Even nesting (outer boundaries, islands) turns one way, odd (holes)
    // the other; -1 is counter-clockwise, 1 clockwise.
    const std::int8_t wanted = (count % 2 == 0) == clockwise_outside ? 1 : -1;
    if (v.orientation != 0 && v.orientation != wanted) v.reverse_vector();
  }
}

void ZONES::orient_polygons_zones(bool clockwise_outside) {
  for (const auto& zone : zones) {
    if (zone != nullptr) zone->orient_polygons_zone(clockwise_outside);
  }
}

}  // namespace vorozo
