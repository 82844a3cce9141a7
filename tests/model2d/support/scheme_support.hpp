// A rectangle of nx x ny computed cells (walls all round) of a kind-20
// model with the scheme's settings, its state set cell by cell and run in
// time as the time loop runs it: the time step, the step, the clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo::test {

// The sanitizer build checks memory, not convergence, and runs the scheme
// some thirty times slower: there the long runs take fewer steps, and the
// refinement studies are left to the release build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

struct SchemeSettings {
  std::int8_t reconstruction = 2;
  std::int8_t limiter = 1;
  double tolerance = 0.0;
  std::int8_t choice = 4;
  std::int8_t friction_law = 3;
  std::int32_t stages = 2;  // Heun's weights (1/2, 1/2); 1: forward Euler
  double courant = 0.25;
  double froude = 20.0;
};

class SchemeRun {
 public:
  std::unique_ptr<QUOR_INTEGER_2D> mask;
  MODEL_2D_FV model;
  std::int32_t nx;
  std::int32_t ny;
  double dx;
  double dy;

  SchemeRun(std::int32_t cells_x, std::int32_t cells_y, double size_x, double size_y,
            const SchemeSettings& s = {})
      : nx(cells_x), ny(cells_y), dx(size_x), dy(size_y) {
    mask = ring_mask(nx + 2, ny + 2, dx, dy);
    model.reconstruction = s.reconstruction;
    build_model_2d_fv(model, *mask);
    model.limiter = s.limiter;
    model.limiter_tolerance = s.tolerance;
    model.choice_method = s.choice;
    model.friction_law = s.friction_law;
    model.rk_stages = s.stages;
    model.rk_coefficients = s.stages == 1   ? std::vector<double>{1.0}
                            : s.stages == 2 ? std::vector<double>{0.5, 0.5}
                                            : std::vector<double>{1.0 / 6, 1.0 / 6, 2.0 / 3};
    model.courant_number = s.courant;
    model.maximum_froude = s.froude;
    // One thread: a test's meshes are small, and the threads' own test
    // asks for more.
    model.step_threads = 1;
    model.fill_lists_2d_fv();
  }

  // Cell (i, j) of the rectangle, from 1.
  NODE_2D_FV& cell(std::int32_t i, std::int32_t j) {
    return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i + 1, j + 1) - 1)];
  }
  double x(std::int32_t i) const { return (i - 0.5) * dx; }
  double y(std::int32_t j) const { return (j - 0.5) * dy; }
  // The start level of a cell: bed, depth, discharges.
  void set(std::int32_t i, std::int32_t j, double z, double h, double qx = 0.0, double qy = 0.0) {
    const std::span<UNKNOWNS_NODE> u = cell(i, j).unknowns();
    u[0].previous_value = z;
    u[1].previous_value = h;
    u[2].previous_value = qx;
    u[3].previous_value = qy;
  }
  void set_all(const std::function<void(double x, double y, double& z, double& h)>& f) {
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        double z = 0.0;
        double h = 0.0;
        f(x(i), y(j), z, h);
        set(i, j, z, h);
      }
    }
  }
  double z(std::int32_t i, std::int32_t j) { return cell(i, j).unknowns()[0].previous_value; }
  double h(std::int32_t i, std::int32_t j) { return cell(i, j).unknowns()[1].previous_value; }
  double qx(std::int32_t i, std::int32_t j) { return cell(i, j).unknowns()[2].previous_value; }
  double qy(std::int32_t i, std::int32_t j) { return cell(i, j).unknowns()[3].previous_value; }
  // Manning's n (or a law's coefficient) of every cell.
  void set_friction(double c) {
    for (NODE_2D_FV* node : model.all_nodes) node->auxiliary_values()[0] = c;
  }

  void start() { model.initialise_firststep_mesh_gen(); }
  void step() {
    model.compute_dt();
    model.iterate_onlyone_step_2d_fv();
    model.current_time += model.dt;
    ++model.iteration;
  }
  void steps(std::int32_t n) {
    model.end_time = 1e30;
    for (std::int32_t k = 0; k < n; ++k) step();
  }
  void run_to(double t) {
    model.end_time = t;
    while (t - model.current_time > 1e-12) step();
  }
  // The stored volume: open area times depth, summed in node order.
  double volume() {
    double v = 0.0;
    for (NODE_2D_FV* node : model.all_nodes)
      v += node->open_area * node->unknowns()[1].previous_value;
    return v;
  }
  double booked() const {
    return model.booked_source_volume + model.booked_strong_volume + model.booked_fix_volume;
  }
  // Every level of every unknown of every node, in node order.
  std::vector<double> state() const {
    std::vector<double> s;
    for (const UNKNOWNS_NODE& u : model.node_unknowns()) {
      s.push_back(u.next_value);
      s.push_back(u.previous_value);
      s.push_back(u.estimation);
    }
    return s;
  }
};

// Bitwise equality of two states (NaN included).
inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The exact depth of a dam break on a flat frictionless bed from rest, h_l
// left of the dam, h_r right of it (0: dry), at x from the dam, time t.
class DamBreak {
 public:
  DamBreak(double h_left, double h_right) : hl_(h_left), hr_(h_right) {
    cl_ = std::sqrt(g_ * hl_);
    if (hr_ <= 0.0) return;
    // The middle depth: the rarefaction's velocity equals the shock's.
    double lo = hr_;
    double hi = hl_;
    for (int k = 0; k < 200; ++k) {
      const double hm = 0.5 * (lo + hi);
      const double f = 2.0 * (cl_ - std::sqrt(g_ * hm)) -
                       (hm - hr_) * std::sqrt(0.5 * g_ * (hm + hr_) / (hm * hr_));
      (f > 0.0 ? lo : hi) = hm;
    }
    hm_ = 0.5 * (lo + hi);
    um_ = 2.0 * (cl_ - std::sqrt(g_ * hm_));
    shock_ = hm_ * um_ / (hm_ - hr_);
  }
  double depth(double x, double t) const {
    const double xi = x / t;
    if (xi <= -cl_) return hl_;
    const double fan = (2.0 * cl_ - xi) * (2.0 * cl_ - xi) / (9.0 * g_);
    if (hr_ <= 0.0) return xi <= 2.0 * cl_ ? fan : 0.0;
    if (xi <= um_ - std::sqrt(g_ * hm_)) return fan;
    return xi <= shock_ ? hm_ : hr_;
  }

 private:
  static constexpr double g_ = 9.81;
  double hl_;
  double hr_;
  double cl_ = 0.0;
  double hm_ = 0.0;
  double um_ = 0.0;
  double shock_ = 0.0;
};

// A series of rows (time, value), column 1 its abscissa.
inline std::unique_ptr<TABULAR_VALUES> series_of(
    const std::vector<std::pair<double, double>>& rows) {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->allocate_tabular_values(static_cast<std::int32_t>(rows.size()), 2);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    t->values(static_cast<std::int32_t>(k + 1), 1) = rows[k].first;
    t->values(static_cast<std::int32_t>(k + 1), 2) = rows[k].second;
  }
  t->select_column_tabular_values(1, false);
  return t;
}

}  // namespace vorozo::test
