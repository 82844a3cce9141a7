// The scheme's node and border operations: one record at a time, through
// the records' own values and links, with the kernels the step's array
// passes use.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "mesh/time_levels.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"
#include "model2d/side_faces_2d_fv.hpp"
#include "numerics/circular_conduit.hpp"

namespace vorozo {

using scheme2d::CellState;
using scheme2d::Slopes;

namespace scheme2d {

// Gives the factor that update_node_2d_fv later takes as kappa, from depth, discharge and the
// roughness c. Laws 3 and 1 are closed formulas: for law 3 with h = 1, c = 0.03 and q = 2 the
// result is 0.0018 times kGravity. The other laws go through a dimensionless lambda, and an
// unlisted law gives 0.
double friction_coefficient(std::int8_t law, double h, double qx, double qy, double c) {
  // The negated test also sends a NaN depth to 0, and a depth at or below kDryDepth stops here
  // before anything is divided by it.
  if (!(h > kDryDepth) || c == 0.0) return 0.0;
  const double q = std::sqrt(qx * qx + qy * qy);
  switch (law) {
    case 3:
      return kGravity * c * c * q / std::pow(h, 7.0 / 3.0);
    case 1: {
      const double root = std::sqrt(h);
      const double chezy = 87.0 * root / (root + c);
      return kGravity * q / (chezy * chezy * h * h);
    }
    default: {
      const double diameter = 4.0 * h;
      // Velocity q / h times the diameter 4h leaves 4q, so the Reynolds number does not depend on
      // depth: q = 0.5 gives 2,000,000.
      const double reynolds = 4.0 * q / 1e-6;
      const double relative = c / diameter;
      double lambda = 0.0;
      // Still water leaves here because reynolds is then 0, and laws 5 and 6 divide by it.
      if (q == 0.0) return 0.0;
      switch (law) {
        case 2:
          lambda = friction_factor_regimes_checked(relative, reynolds);
          break;
        case 4:
          lambda = friction_factor_regimes(relative, reynolds);
          break;
        case 5: {
          const double inverse = -1.8 * std::log10(std::pow(relative / 3.7, 1.11) + 6.9 / reynolds);
          lambda = 1.0 / (inverse * inverse);
          break;
        }
        case 6: {
          const double l = std::log10(relative / 3.7 + 5.74 / std::pow(reynolds, 0.9));
          lambda = 0.25 / (l * l);
          break;
        }
        default:
          return 0.0;
      }
      // With lambda = 0.02, q = 2 and h = 1 this is 0.04 / 8 = 0.005; halving the depth multiplies
      // it by four for the same lambda.
      return lambda * q / (8.0 * h * h);
    }
  }
}

}  // namespace scheme2d

namespace {

MODEL_2D_FV& model_of(MESH_GEN* mesh, const char* operation) {
  // dynamic_cast of a null pointer gives null, so a record without a mesh and one on another kind
  // of mesh end in the same error.
  auto* model = dynamic_cast<MODEL_2D_FV*>(mesh);
  if (model == nullptr) {
    throw ArgumentError(std::string(operation) + ": the record is not on a 2-D model's mesh");
  }
  return *model;
}

MODEL_2D_FV& model_of(NODE_2D_FV& node, const char* operation) {
  return model_of(node.mesh, operation);
}

MODEL_2D_FV& model_of(BORDER_FV_2D& border, const char* operation) {
  return model_of(border.mesh, operation);
}

void check_code(std::uint8_t code, std::uint8_t served, const char* operation) {
  if (code != served) {
    throw Error(std::string(operation) + ": code " + std::to_string(code) +
                " is not served by the shallow-water scheme");
  }
}

// The first four unknowns are bed, depth, x discharge and y discharge, in that order. Callers
// index 0 to 3 without looking again, so the size is settled here; further unknowns are allowed.
std::span<UNKNOWNS_NODE> unknowns_of(const NODE_2D_FV& node, const char* operation) {
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  if (u.size() < 4) {
    throw ArgumentError(std::string(operation) + ": the node has fewer than four unknowns");
  }
  return u;
}

CellState current(const NODE_2D_FV& node, const char* operation) {
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, operation);
  return {u[0].estimation, u[1].estimation, u[2].estimation, u[3].estimation};
}

// A side state of a border, through its state references.
CellState side(const BORDER_FV_2D& border, bool left, const char* operation) {
  const std::span<UNKNOWNS_BORDER> u = border.unknowns();
  if (u.size() < 4) {
    throw ArgumentError(std::string(operation) + ": the border has fewer than four unknowns");
  }
  CellState s;
  double* values[4];
  for (std::size_t k = 0; k < 4; ++k) {
    values[k] = border.side_value(k, left);
    if (values[k] == nullptr) {
      throw ArgumentError(std::string(operation) + ": a side state of the border is not linked");
    }
  }
  s.z = *values[0];
  s.h = *values[1];
  s.qx = *values[2];
  s.qy = *values[3];
  return s;
}

BORDER_FV_2D& border_of(BORDER_FV_2D* border, const char* operation) {
  if (border == nullptr) {
    throw ArgumentError(std::string(operation) + ": the node lacks a border");
  }
  return *border;
}

double* fluxes_of(BORDER_FV_2D* border, const char* operation) {
  const std::span<double> f = border_of(border, operation).fluxes();
  if (f.size() < 6)
    throw ArgumentError(std::string(operation) + ": a border has fewer than six fluxes");
  return f.data();
}

// The first face of each of the node's sides (left, right, bottom, top):
// the border itself, or a side in pieces' first member holding the node.
struct SideFaces {
  BORDER_FV_2D* at[4];
  bool further = false;  // some side has more faces
};

// Null entries are not refused here but by border_of and fluxes_of at the point of use. The
// further flag lets callers choose between a visitor and NoFurtherFaces.
SideFaces side_faces(NODE_2D_FV& node) {
  SideFaces f{};
  for (int s = 0; s < 4; ++s) f.at[s] = side_face_2d_fv(node, s);
  for_each_further_face_2d_fv(node, [&](BORDER_FV_2D&, int) { f.further = true; });
  return f;
}

// The step's visit of the node's further faces' fluxes.
auto further_fluxes(NODE_2D_FV& node, const char* operation) {
  return [&node, operation](auto&& visit) {
    for_each_further_face_2d_fv(node, [&](BORDER_FV_2D& face, int side) {
      visit(static_cast<const double*>(fluxes_of(&face, operation)), side);
    });
  };
}

// The node's outflow factor this stage (see scheme2d::outflow_factor).
double outflow_theta(MODEL_2D_FV& model, NODE_2D_FV& node, const char* operation) {
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, operation);
  const bool last = model.current_stage == model.rk_stages;
  const double w_last = model.rk_stages >= 1
                            ? model.rk_coefficients[static_cast<std::size_t>(model.rk_stages - 1)]
                            : 1.0;
  const double h0 = u[1].previous_value;
  // Outside the last stage a cell can give up its starting depth h0. In the last stage the step's
  // result is next_value + w_last * estimation, so the depth that may leave is what keeps that sum
  // at zero or above: with h0 = 2, next_value = 1 and w_last = 0.5 it is (1 + 1) / 0.5 = 4.
  const double content = last ? (u[1].next_value + w_last * h0) / w_last : h0;
  const std::span<double> s = node.source();
  const SideFaces f = side_faces(node);
  if (f.further) {
    return scheme2d::outflow_factor(fluxes_of(f.at[0], operation), fluxes_of(f.at[1], operation),
                                    fluxes_of(f.at[2], operation), fluxes_of(f.at[3], operation),
                                    further_fluxes(node, operation), node.open_area,
                                    s.empty() ? 0.0 : s[0], content, model.dt);
  }
  return scheme2d::outflow_factor(fluxes_of(f.at[0], operation), fluxes_of(f.at[1], operation),
                                  fluxes_of(f.at[2], operation), fluxes_of(f.at[3], operation),
                                  scheme2d::NoFurtherFaces{}, node.open_area,
                                  s.empty() ? 0.0 : s[0], content, model.dt);
}

const SchemeWork2D::Boundary& boundary_of(const MODEL_2D_FV& model, const SchemeWork2D& w,
                                          const BORDER_FV_2D& border, const char* operation) {
  const SchemeWork2D::Boundary* b = boundary_of_border_2d_fv(model, w, border);
  if (b == nullptr) {
    throw ArgumentError(std::string(operation) +
                        ": the border's weak condition is not in the step's work");
  }
  return *b;
}

// The mean of a face's two sides, as the border's own state when it is
// averaged.
void average_sides(BORDER_FV_2D& border, const CellState& left, const CellState& right) {
  if (border.average_index <= 0) return;
  const std::span<UNKNOWNS_BORDER> u = border.unknowns();
  u[0].center_value = 0.5 * (left.z + right.z);
  u[1].center_value = 0.5 * (left.h + right.h);
  u[2].center_value = 0.5 * (left.qx + right.qx);
  u[3].center_value = 0.5 * (left.qy + right.qy);
}

std::size_t row_of(const MODEL_2D_FV& model, const NODE_2D_FV& node, const char* operation) {
  // The row indexes the work's slopes and areas and, divided by kRowsPerChunk, its partial sums,
  // so a negative or too large one must stop here.
  const std::int32_t r = node.store_row();
  if (r < 0 || r >= static_cast<std::int32_t>(model.all_nodes.size())) {
    throw ArgumentError(std::string(operation) + ": the node has no row of its mesh's arrays");
  }
  return static_cast<std::size_t>(r);
}

}  // namespace

void compute_border_derivatives_2d_fv(BORDER_FV_2D& border) {
  constexpr const char* kOperation = "compute_border_derivatives_2d_fv";
  const std::span<double> d = border.derivative_values();
  const BorderRole role = border_role(border);
  if (d.size() < 4 || role == BorderRole::kIdle) return;
  const double distance = border.normal_spacing() != nullptr ? *border.normal_spacing() : 1.0;
  CellState a;
  CellState b;
  // The cells go in as callables, so a node is dereferenced, or a ghost cell built from the step's
  // work, only when border_cells asks for it.
  border_cells(
      role, border.orientation == 2 ? 2 : 1,
      [&] { return current(*border.left_node(), kOperation); },
      [&] { return current(*border.right_node(), kOperation); },
      [&] {
        MODEL_2D_FV& model = model_of(border, kOperation);
        const SchemeWork2D& w = model.prepared_work();
        return ghost_cell_2d_fv(model, w, boundary_of(model, w, border, kOperation));
      },
      a, b);
  scheme2d::border_derivatives(a, b, distance, d.data());
}

// Builds a stencil from the cell, its four neighbours and the derivatives stored on its borders,
// then writes limited slopes into the work's row for this node. compute_border_derivatives_2d_fv
// must therefore have run for the same stage, and reconstruct_side reads the row afterwards.
void limited_slopes_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance) {
  constexpr const char* kOperation = "limited_slopes_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  SchemeWork2D& w = model.prepared_work();
  const std::size_t r = row_of(model, node, kOperation);
  scheme2d::SlopeStencil s;
  s.cell = current(node, kOperation);
  const SideFaces faces = side_faces(node);
  BORDER_FV_2D* const* sides = faces.at;
  CellState* neighbours[4] = {&s.left, &s.right, &s.down, &s.up};
  const double* d[4] = {};
  static const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    BORDER_FV_2D& border = border_of(sides[k], kOperation);
    const std::span<double> values = border.derivative_values();
    // A border without four stored derivatives enters as a zero gradient.
    d[k] = values.size() >= 4 ? values.data() : zeros;
    *neighbours[k] = neighbour_across(
        border_role(border), border.orientation == 2 ? 2 : 1, s.cell,
        [&] {
          return current(border.left_node() == &node ? *border.right_node() : *border.left_node(),
                         kOperation);
        },
        [&] { return ghost_cell_2d_fv(model, w, boundary_of(model, w, border, kOperation)); },
        s.dry_neighbour);
  }
  s.d_left = d[0];
  s.d_right = d[1];
  s.d_down = d[2];
  s.d_up = d[3];
  SchemeWork2D::CellSlopes& out = w.slopes_of_object(r);
  scheme2d::cell_slopes(s, limiter, tolerance, model.dx, model.dy, out.x, out.y);
}

namespace {

// A cell's state at a level.
CellState at_level(const NODE_2D_FV& node, TimeLevel level, const char* operation) {
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, operation);
  return {value_at_level(u[0], level), value_at_level(u[1], level), value_at_level(u[2], level),
          value_at_level(u[3], level)};
}

// One side of a border (side 1 from its cell A, side 2 from its cell B)
// moved along the cell's slopes from the cell's level, for the listed
// unknowns (every one when the list is empty); then the side fixes asked
// for. Unknowns past the fourth have no slope: they take the cell's value.
void reconstruct_side(BORDER_FV_2D& border, std::int8_t side, TimeLevel level,
                      std::span<const std::int32_t> listed, bool fix_dry, bool fix_turbulence,
                      const char* operation) {
  MODEL_2D_FV& model = model_of(border, operation);
  // Sides are left as they are unless reconstruction is 2 and the border has orientation 1 or 2; a
  // side without a cell is skipped below.
  if (model.reconstruction != 2 || border.orientation < 1 || border.orientation > 2) return;
  NODE_2D_FV* node = side == 1 ? border.left_node() : border.right_node();
  if (node == nullptr) return;
  SchemeWork2D& w = model.prepared_work();
  const bool along_x = border.orientation == 1;
  const double half = along_x ? model.dx / 2.0 : model.dy / 2.0;
  const std::size_t r = row_of(model, *node, operation);
  // The face lies half a cell beyond cell A and half a cell before cell B: with dx = 10 side 1
  // moves by +5 and side 2 by -5. The slope row is the one last written for the node, so
  // limited_slopes_node_2d_fv must precede a current-level call and
  // limited_slopes_previous_node_2d_fv a start-level one.
  const CellState moved = scheme2d::moved_state(
      at_level(*node, level, operation),
      along_x ? w.slopes_of_object(r).x : w.slopes_of_object(r).y, side == 1 ? half : -half);
  const std::span<UNKNOWNS_NODE> cell = node->unknowns();
  const std::span<UNKNOWNS_BORDER> u = border.unknowns();
  // k counts from 1. Numbers out of range and unset side references are passed over without an
  // error, so a list may name unknowns this border does not hold.
  const auto write = [&](std::int32_t k) {
    if (k < 1 || static_cast<std::size_t>(k) > u.size()) return;
    const auto i = static_cast<std::size_t>(k - 1);
    double* to = border.side_value(i, side == 1);
    if (to == nullptr) return;
    const double values[4] = {moved.z, moved.h, moved.qx, moved.qy};
    if (i < 4) {
      *to = values[i];
    } else if (i < cell.size()) {
      *to = value_at_level(cell[i], level);
    }
  };
  if (listed.empty()) {
    for (std::size_t k = 1; k <= u.size(); ++k) write(static_cast<std::int32_t>(k));
  } else {
    for (const std::int32_t k : listed) write(k);
  }
  // The fixes read the side as it now stands, including unknowns the list left out, so they come
  // after the writes.
  if (fix_dry) fix_dry_state_border_2d_fv(border, side);
  if (fix_turbulence) fix_turbulence_state_border_2d_fv(border, side);
}

}  // namespace

void reconstruct_first_side_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence) {
  reconstruct_side(border, 1, TimeLevel::kCurrent, {}, fix_dry, fix_turbulence,
                   "reconstruct_first_side_border_2d_fv");
}

void reconstruct_second_side_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence) {
  reconstruct_side(border, 2, TimeLevel::kCurrent, {}, fix_dry, fix_turbulence,
                   "reconstruct_second_side_border_2d_fv");
}

void reconstruct_sides_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence) {
  reconstruct_first_side_border_2d_fv(border, fix_dry, fix_turbulence);
  reconstruct_second_side_border_2d_fv(border, fix_dry, fix_turbulence);
}

void reconstruct_first_side_previous_border_2d_fv(BORDER_FV_2D& border,
                                                  std::span<const std::int32_t> unknowns,
                                                  bool fix_dry, bool fix_turbulence) {
  reconstruct_side(border, 1, TimeLevel::kStart, unknowns, fix_dry, fix_turbulence,
                   "reconstruct_first_side_previous_border_2d_fv");
}

void reconstruct_second_side_previous_border_2d_fv(BORDER_FV_2D& border,
                                                   std::span<const std::int32_t> unknowns,
                                                   bool fix_dry, bool fix_turbulence) {
  reconstruct_side(border, 2, TimeLevel::kStart, unknowns, fix_dry, fix_turbulence,
                   "reconstruct_second_side_previous_border_2d_fv");
}

void reconstruct_sides_previous_border_2d_fv(BORDER_FV_2D& border,
                                             std::span<const std::int32_t> unknowns, bool fix_dry,
                                             bool fix_turbulence) {
  reconstruct_first_side_previous_border_2d_fv(border, unknowns, fix_dry, fix_turbulence);
  reconstruct_second_side_previous_border_2d_fv(border, unknowns, fix_dry, fix_turbulence);
}

// Same stencil as limited_slopes_node_2d_fv but at the start level, and written over the same
// slope row. The border derivatives are worked out locally in d, so those stored on the borders
// are neither needed nor changed; a side that is no plain face takes the cell's mirrored state
// instead of a ghost cell.
void limited_slopes_previous_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance) {
  constexpr const char* kOperation = "limited_slopes_previous_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  SchemeWork2D& w = model.prepared_work();
  const std::size_t r = row_of(model, node, kOperation);
  scheme2d::SlopeStencil s;
  s.cell = at_level(node, TimeLevel::kStart, kOperation);
  const SideFaces faces = side_faces(node);
  BORDER_FV_2D* const* sides = faces.at;
  CellState* neighbours[4] = {&s.left, &s.right, &s.down, &s.up};
  double d[4][4] = {};
  for (int k = 0; k < 4; ++k) {
    BORDER_FV_2D& border = border_of(sides[k], kOperation);
    if (border_role(border) == BorderRole::kFace) {
      NODE_2D_FV* other = border.left_node() == &node ? border.right_node() : border.left_node();
      *neighbours[k] = at_level(*other, TimeLevel::kStart, kOperation);
      // Negated so that a NaN depth counts as dry too.
      if (!(neighbours[k]->h > scheme2d::kDryDepth)) s.dry_neighbour = true;
    } else {
      *neighbours[k] = scheme2d::mirrored(s.cell, border.orientation == 2 ? 2 : 1);
    }
    // The border's derivatives at this level, A to B.
    const double distance = border.normal_spacing() != nullptr ? *border.normal_spacing() : 1.0;
    // On the left and bottom sides (k 0 and 2) the cell itself is the border's cell B, on the
    // right and top its cell A; swapping the arguments accordingly keeps the derivative's
    // direction the same on all four sides.
    const bool before = k == 0 || k == 2;  // the neighbour is the border's cell A
    scheme2d::border_derivatives(before ? *neighbours[k] : s.cell, before ? s.cell : *neighbours[k],
                                 distance, d[k]);
  }
  s.d_left = d[0];
  s.d_right = d[1];
  s.d_down = d[2];
  s.d_up = d[3];
  SchemeWork2D::CellSlopes& out = w.slopes_of_object(r);
  scheme2d::cell_slopes(s, limiter, tolerance, model.dx, model.dy, out.x, out.y);
}

namespace {

// The state references of one side of a border; empty for another side.
std::vector<double*> side_values(const BORDER_FV_2D& border, std::int8_t side) {
  std::vector<double*> values;
  if (side != 1 && side != 2) return values;
  for (std::size_t k = 0; k < border.unknowns().size(); ++k) {
    values.push_back(border.side_value(k, side == 1));
  }
  return values;
}

}  // namespace

// Clears a side whose depth is zero or below: depth -0.01 with x discharge 0.3 becomes 0 and 0.
// The loop starts at 1 to keep the bed, and runs on past the discharges to clear further unknowns
// as well. A side other than 1 or 2 gives an empty list and changes nothing.
void fix_dry_state_border_2d_fv(BORDER_FV_2D& border, std::int8_t side) {
  const std::vector<double*> v = side_values(border, side);
  if (v.size() < 2 || v[1] == nullptr || *v[1] > 0.0) return;
  for (std::size_t k = 1; k < v.size(); ++k) {
    if (v[k] != nullptr) *v[k] = 0.0;
  }
}

// Works on the fifth and sixth unknowns as a pair: (-0.001, 2) becomes (0, 0), since a negative
// fifth clears both, while (0.5, -0.1) becomes (0.5, 0). Nothing happens when either is missing.
void fix_turbulence_state_border_2d_fv(BORDER_FV_2D& border, std::int8_t side) {
  const std::vector<double*> v = side_values(border, side);
  if (v.size() < 6 || v[4] == nullptr || v[5] == nullptr) return;
  if (*v[4] < 0.0) {
    *v[4] = 0.0;
    *v[5] = 0.0;
  } else {
    *v[5] = std::max(0.0, *v[5]);
  }
}

// Fills the border's six fluxes by its role: zero for an idle border or a face between two
// waterless cells, boundary_flux where one side is a ghost, face_flux otherwise. The last two also
// raise the model's largest_face_speed where theirs is higher, and refresh the mean of an averaged
// border.
void compute_flux_border_2d_fv(BORDER_FV_2D& border, std::uint8_t code, std::int8_t choice) {
  constexpr const char* kOperation = "compute_flux_border_2d_fv";
  MODEL_2D_FV& model = model_of(border, kOperation);
  check_code(code, 4, kOperation);
  const std::span<double> f = border.fluxes();
  if (f.size() < 6)
    throw ArgumentError(std::string(kOperation) + ": the border has fewer than six fluxes");
  const BorderRole role = border_role(border);
  if (role == BorderRole::kIdle) {
    // Zeros are written rather than left out, because update_node_2d_fv reads these entries
    // whatever the border's role.
    std::fill(f.begin(), f.begin() + 6, 0.0);
    return;
  }
  // As the array passes: nothing crosses between two cells without water.
  if (role == BorderRole::kFace && border.average_index <= 0 &&
      unknowns_of(*border.left_node(), kOperation)[1].estimation == 0.0 &&
      unknowns_of(*border.right_node(), kOperation)[1].estimation == 0.0) {
    // Averaged borders do not take this exit: it skips average_sides and would leave their
    // center_value from an earlier call.
    std::fill(f.begin(), f.begin() + 6, 0.0);
    return;
  }
  const std::uint8_t orientation = border.orientation == 2 ? 2 : 1;
  CellState left;
  CellState right;
  CellState ca;
  CellState cb;
  const double length = border.open_length() != nullptr ? *border.open_length() : 0.0;
  if (role == BorderRole::kGhostInnerA || role == BorderRole::kGhostInnerB) {
    const SchemeWork2D::Boundary& g = boundary_of(model, model.prepared_work(), border, kOperation);
    const CellState inner = side(border, g.inner_is_a, kOperation);
    const CellState cell =
        current(g.inner_is_a ? *border.left_node() : *border.right_node(), kOperation);
    const double speed =
        scheme2d::boundary_flux(inner, cell, g.condition, orientation, g.inner_is_a, choice,
                                model.hydrostatic, length, f.data());
    model.largest_face_speed = std::max(model.largest_face_speed, speed);
    // The flux is already in f; the ghost is formed here for the mean, and goes to the side
    // opposite the inner cell so that left and right keep their meaning.
    const CellState ghost = scheme2d::ghost_state(inner, g.condition, orientation, g.inner_is_a);
    left = g.inner_is_a ? inner : ghost;
    right = g.inner_is_a ? ghost : inner;
    average_sides(border, left, right);
    return;
  }
  border_sides(
      role, orientation, [&] { return current(*border.left_node(), kOperation); },
      [&] { return current(*border.right_node(), kOperation); },
      [&] { return side(border, true, kOperation); },
      [&] { return side(border, false, kOperation); }, ca, cb, left, right);
  const double speed = scheme2d::face_flux(left, right, ca, cb, orientation, choice,
                                           model.hydrostatic, length, f.data());
  model.largest_face_speed = std::max(model.largest_face_speed, speed);
  average_sides(border, left, right);
}

// Scales a border's first three fluxes by the outflow factor of the cell that loses water, picked
// by the sign of f[5]: positive leaves the left node, negative the right one. The factor reads the
// fluxes of all that cell's faces, so compute_flux_border_2d_fv must have run on each of them
// first.
void limit_outflow_border_2d_fv(BORDER_FV_2D& border, std::uint8_t code) {
  constexpr const char* kOperation = "limit_outflow_border_2d_fv";
  MODEL_2D_FV& model = model_of(border, kOperation);
  check_code(code, 4, kOperation);
  if (border_role(border) == BorderRole::kIdle) return;
  const std::span<double> f = border.fluxes();
  double factor = 1.0;
  const BorderRole role = border_role(border);
  if (role == BorderRole::kGhostInnerA || role == BorderRole::kGhostInnerB) {
    // Only what leaves the inner cell is limited: an inflow is imposed.
    if (role == BorderRole::kGhostInnerA ? f[5] > 0.0 : f[5] < 0.0) {
      factor = outflow_theta(
          model, role == BorderRole::kGhostInnerA ? *border.left_node() : *border.right_node(),
          kOperation);
    }
  } else if (f[5] > 0.0) {
    factor = outflow_theta(model, *border.left_node(), kOperation);
  } else if (f[5] < 0.0) {
    factor = outflow_theta(model, *border.right_node(), kOperation);
  }
  // f[3] to f[5] stay as computed, so the sign that chose the cell can still be read afterwards.
  f[0] *= factor;
  f[1] *= factor;
  f[2] *= factor;
}

void friction_node_2d_fv(NODE_2D_FV& node, std::uint8_t code) {
  constexpr const char* kOperation = "friction_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  check_code(code, 1, kOperation);
  const CellState c = current(node, kOperation);
  const std::span<double> aux = node.auxiliary_values();
  const std::span<double> s = node.source();
  if (s.size() < 4)
    throw ArgumentError(std::string(kOperation) + ": the node has fewer than six sources");
  // The first auxiliary value serves as roughness; a node without one passes 0, for which
  // friction_coefficient returns 0. The entry is read back by update_node_2d_fv, so friction must
  // be computed before the update of the same stage.
  s[kFrictionSource] = scheme2d::friction_coefficient(model.friction_law, c.h, c.qx, c.qy,
                                                      aux.empty() ? 0.0 : aux[0]);
}

// Fills the two bed terms, s[1] along x and s[2] along y, and leaves s[0], the cell's own source,
// alone.
void sources_node_2d_fv(NODE_2D_FV& node, std::uint8_t code) {
  constexpr const char* kOperation = "sources_node_2d_fv";
  model_of(node, kOperation);
  check_code(code, 1, kOperation);
  const std::span<double> s = node.source();
  if (s.size() < 4)
    throw ArgumentError(std::string(kOperation) + ": the node has fewer than six sources");
  const SideFaces faces = side_faces(node);
  BORDER_FV_2D& right = border_of(faces.at[1], kOperation);
  BORDER_FV_2D& left = border_of(faces.at[0], kOperation);
  BORDER_FV_2D& up = border_of(faces.at[3], kOperation);
  BORDER_FV_2D& down = border_of(faces.at[2], kOperation);
  const auto length = [](const BORDER_FV_2D& b) {
    return b.open_length() != nullptr ? *b.open_length() : 0.0;
  };
  // A side in pieces is open over its faces' lengths, first to last.
  double l[4] = {length(left), length(right), length(down), length(up)};
  if (faces.further) {
    // A bottom side with a first face of 4 and a further one of 6 counts as 10; at follows the
    // same left, right, bottom, top order as l.
    for_each_further_face_2d_fv(node, [&](BORDER_FV_2D& face, int at) { l[at] += length(face); });
  }
  // The right border's left side and the left border's right side both face into this cell, so the
  // term compares states at the cell's own two edges, not the neighbours'.
  s[1] = scheme2d::bed_source(side(right, true, kOperation), side(left, false, kOperation), l[1],
                              l[0]);
  s[2] =
      scheme2d::bed_source(side(up, true, kOperation), side(down, false, kOperation), l[3], l[2]);
}

// Advances the depth and both discharges of one cell through a stage. It reads the fluxes, bed
// terms and friction as they stand, so the flux, source and friction operations come first; the
// result goes to estimation, not yet to next_value.
void update_node_2d_fv(NODE_2D_FV& node, std::uint8_t code) {
  constexpr const char* kOperation = "update_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  check_code(code, 1, kOperation);
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, kOperation);
  const std::span<double> s = node.source();
  const std::span<double> rhs = node.rhs();
  if (s.size() < 4 || rhs.size() < 3) {
    throw ArgumentError(std::string(kOperation) +
                        ": the node lacks its sources or right-hand side");
  }
  const double theta = outflow_theta(model, node, kOperation);
  scheme2d::CellTerms t;
  // Each stage starts from previous_value, not from the stage before; earlier stages enter through
  // next_value in accumulate_stage_node_2d_fv.
  t.h0 = u[1].previous_value;
  t.qx0 = u[2].previous_value;
  t.qy0 = u[3].previous_value;
  t.area = node.open_area;
  // A sink shares the limit put on outflow: s[0] = -0.02 with theta 0.5 draws -0.01, while a
  // positive source goes in whole.
  t.source = s[0] < 0.0 ? s[0] * theta : s[0];
  t.sx = s[1];
  t.sy = s[2];
  t.kappa = s[kFrictionSource];
  const SideFaces faces = side_faces(node);
  if (faces.further) {
    scheme2d::cell_update(fluxes_of(faces.at[0], kOperation), fluxes_of(faces.at[1], kOperation),
                          fluxes_of(faces.at[2], kOperation), fluxes_of(faces.at[3], kOperation),
                          further_fluxes(node, kOperation), t, model.dt, u[1].estimation,
                          u[2].estimation, u[3].estimation, rhs.data());
  } else {
    scheme2d::cell_update(fluxes_of(faces.at[0], kOperation), fluxes_of(faces.at[1], kOperation),
                          fluxes_of(faces.at[2], kOperation), fluxes_of(faces.at[3], kOperation),
                          scheme2d::NoFurtherFaces{}, t, model.dt, u[1].estimation, u[2].estimation,
                          u[3].estimation, rhs.data());
  }
  SchemeWork2D& w = model.prepared_work();
  // Integer division groups rows into chunks, each with its own partial sum; the source booked is
  // the limited one, as it entered the cell.
  w.partial[row_of(model, node, kOperation) / kRowsPerChunk] += t.area * t.source;
}

void fix_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t stage_code) {
  constexpr const char* kOperation = "fix_dry_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, kOperation);
  const std::optional<TimeLevel> level = level_of_selector(stage_code);
  // An empty optional compares unequal to both levels, so an unknown selector leaves the node
  // unchanged.
  if (level == TimeLevel::kCurrent) {
    scheme2d::fix_dry(u[1].estimation, u[2].estimation, u[3].estimation);
  } else if (level == TimeLevel::kAccumulated) {
    if (u[1].next_value < 0.0) {
      SchemeWork2D& w = model.prepared_work();
      // Clipping a negative depth adds water, so its volume is booked before the depth is lost:
      // area 50 and depth -0.002 give 0.1.
      w.partial[row_of(model, node, kOperation) / kRowsPerChunk] +=
          model.prepared_work().area[row_of(model, node, kOperation)] * -u[1].next_value;
      u[1].next_value = 0.0;
    }
    scheme2d::fix_dry(u[1].next_value, u[2].next_value, u[3].next_value);
  }
}

void limit_froude_node_2d_fv(NODE_2D_FV& node, std::int8_t stage_code) {
  constexpr const char* kOperation = "limit_froude_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, kOperation);
  const SchemeWork2D& w = model.prepared_work();
  const std::optional<TimeLevel> level = level_of_selector(stage_code);
  if (level == TimeLevel::kCurrent) {
    // Each level goes with its own reach: the stage's estimation with stage_reach, the accumulated
    // result with step_reach.
    scheme2d::limit_froude(u[1].estimation, model.maximum_froude, w.stage_reach, u[2].estimation,
                           u[3].estimation);
  } else if (level == TimeLevel::kAccumulated) {
    scheme2d::limit_froude(u[1].next_value, model.maximum_froude, w.step_reach, u[2].next_value,
                           u[3].next_value);
  }
}

// Adds the stage's weighted result to next_value, which shift_time_levels_node_2d_fv has set to 0:
// weights 0.5 and 0.5 with depths 2.0 and 1.6 give 1.8. It runs once per stage, after the
// estimation is final, because a second call would add the same share again. The bed is left out.
void accumulate_stage_node_2d_fv(NODE_2D_FV& node) {
  constexpr const char* kOperation = "accumulate_stage_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, kOperation);
  const std::int32_t stage = model.current_stage;
  if (stage < 1 || stage > static_cast<std::int32_t>(model.rk_coefficients.size())) {
    throw ArgumentError(std::string(kOperation) + ": stage " + std::to_string(stage) +
                        " has no coefficient");
  }
  const double weight = model.rk_coefficients[static_cast<std::size_t>(stage - 1)];
  u[1].next_value += weight * u[1].estimation;
  u[2].next_value += weight * u[2].estimation;
  u[3].next_value += weight * u[3].estimation;
}

// Checks the starting values, then spreads them: estimation takes previous_value for every
// unknown, and next_value becomes 0 as the start of the stage sum. The bed's next_value takes its
// own value instead, since no stage accumulates it.
void shift_time_levels_node_2d_fv(NODE_2D_FV& node) {
  constexpr const char* kOperation = "shift_time_levels_node_2d_fv";
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  if (u.size() >= 4) {
    const char* names[4] = {"bed", "depth", "x discharge", "y discharge"};
    for (std::size_t k = 0; k < 4; ++k) {
      const double v = u[k].previous_value;
      // A bed or discharge may be negative, a depth may not; infinity and NaN are refused for all
      // four.
      if (!std::isfinite(v) || (k == 1 && v < 0.0)) {
        throw Error(std::string(kOperation) + ": the initial " + names[k] + " of cell (" +
                    std::to_string(node.index_i) + ", " + std::to_string(node.index_j) + ") is " +
                    std::to_string(v));
      }
    }
  }
  for (std::size_t k = 1; k < u.size(); ++k) u[k].next_value = 0.0;
  if (!u.empty()) u[0].next_value = u[0].previous_value;
  for (UNKNOWNS_NODE& v : u) v.estimation = v.previous_value;
  if (node.mesh != nullptr && node.mesh->fv_model_sizes().extra_values_flag == 1 && u.size() >= 2) {
    const std::span<double> risk = node.risk_values();
    if (!risk.empty()) risk[0] = u[1].previous_value;
  }
  node.wet = u.size() >= 2 && u[1].previous_value > scheme2d::kWetDepth;
}

// Closes a step: for the unknowns after the bed, next_value becomes previous_value and estimation
// and is cleared for the next sum. Code 'F' does so for the fifth unknown alone and leaves the wet
// flag as it was.
void rotate_time_levels_node_2d_fv(NODE_2D_FV& node, char code) {
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  if (code == 'F') {
    if (u.size() >= 5) {
      u[4].previous_value = u[4].next_value;
      u[4].estimation = u[4].next_value;
      u[4].next_value = 0.0;
    }
    return;
  }
  if (code == 13 && u.size() >= 4) {
    const std::span<double> aux = node.auxiliary_values();
    if (aux.size() >= 3) {
      // The change in discharge magnitude over the step, taken before the loop overwrites the old
      // values: from (0, 2) to (3, 4) it is 5 - 2 = 3.
      aux[2] = std::hypot(u[2].next_value, u[3].next_value) -
               std::hypot(u[2].previous_value, u[3].previous_value);
    }
  }
  for (std::size_t k = 1; k < u.size(); ++k) {
    u[k].previous_value = u[k].next_value;
    u[k].next_value = 0.0;
    u[k].estimation = u[k].previous_value;
  }
  node.wet = u.size() >= 2 && u[1].previous_value > scheme2d::kWetDepth;
}

// Picks which unknowns slopes_from_borders_node_2d_fv handles: 1 the first four, 4 the fifth with
// limiting, 2 the fifth and sixth without. Turbulence is tested first, so a turbulence_model of 2
// with model_kind 4 gives 2.
std::int32_t slope_kind_2d_fv(const MESH_2D_FV& mesh) {
  if (mesh.turbulence_model == 2 || mesh.turbulence_model == 3) return 2;
  if (mesh.model_kind == 4 || mesh.model_kind == 5) return 4;
  return 1;
}

// Sizes both slope arrays to one entry per unknown, extras included: 4 + 2 gives 6. unknown_slope
// throws when its unknown lies past them, so this has to come before it.
std::int32_t setup_derivatives_node_2d_fv(NODE_2D_FV& node) {
  const MESH_2D_FV& mesh = node.mesh_2d_fv("setup_derivatives_node_2d_fv");
  const std::int32_t n = std::int32_t{mesh.unknown_count} + mesh.extra_unknown_count;
  node.size_values(FV_NODE_STORE::kDerivativeX, n);
  node.size_values(FV_NODE_STORE::kDerivativeY, n);
  return slope_kind_2d_fv(mesh);
}

namespace {

// The slope of unknown k (from 1) into the node's slope arrays, x and y,
// from its level-3 values: of the neighbours across faces, the node's own
// across a wall (its normal discharge reversed). With means, the mean of
// the borders' derivatives k is the central gradient the limiter keeps
// the smaller of; without limiting the mean alone.
void unknown_slope(MODEL_2D_FV& model, NODE_2D_FV& node, std::size_t k, bool limited,
                   std::int8_t limiter, double tolerance, const char* operation) {
  const std::span<double> sx = node.derivative_values_x();
  const std::span<double> sy = node.derivative_values_y();
  if (k < 1 || k > sx.size() || k > sy.size() || k > node.unknowns().size()) {
    throw ArgumentError(std::string(operation) + ": the node holds no slope of unknown " +
                        std::to_string(k));
  }
  const double own = node.unknowns()[k - 1].estimation;
  const auto neighbour = [&](BORDER_FV_2D* side, std::size_t normal) {
    BORDER_FV_2D& border = border_of(side, operation);
    // normal is the discharge that crosses the side, 3 on left and right, 4 on bottom and top.
    // Where the border is no plain face only that unknown changes sign, as in a mirror.
    if (border_role(border) != BorderRole::kFace) return k == normal ? -own : own;
    const NODE_2D_FV* other =
        border.left_node() == &node ? border.right_node() : border.left_node();
    return other->unknowns()[k - 1].estimation;
  };
  const auto mean = [&](BORDER_FV_2D* a, BORDER_FV_2D* b) {
    const std::span<double> da = border_of(a, operation).derivative_values();
    const std::span<double> db = border_of(b, operation).derivative_values();
    if (k > da.size() || k > db.size()) {
      throw ArgumentError(std::string(operation) + ": a border holds no derivative " +
                          std::to_string(k));
    }
    return (da[k - 1] + db[k - 1]) * 0.5;
  };
  const SideFaces faces = side_faces(node);
  // Borders holding 0.2 and 0.4 give 0.3. Both means are formed before the limiting choice, as
  // each branch uses them, so the borders must hold derivative k either way.
  const double gx = mean(faces.at[0], faces.at[1]);
  const double gy = mean(faces.at[2], faces.at[3]);
  if (!limited) {
    sx[k - 1] = gx;
    sy[k - 1] = gy;
    return;
  }
  sx[k - 1] = scheme2d::limited_slope(limiter, tolerance, neighbour(faces.at[0], 3), own,
                                      neighbour(faces.at[1], 3), model.dx, 1.0 / model.dx, gx);
  sy[k - 1] = scheme2d::limited_slope(limiter, tolerance, neighbour(faces.at[2], 4), own,
                                      neighbour(faces.at[3], 4), model.dy, 1.0 / model.dy, gy);
}

}  // namespace

// Chooses by slope kind between the work's slopes of the first four unknowns and the node's own
// slope arrays for the fifth and sixth; the borders' derivatives must be up to date in either
// case.
void slopes_from_borders_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance) {
  constexpr const char* kOperation = "slopes_from_borders_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  switch (slope_kind_2d_fv(model)) {
    case 1:
      limited_slopes_node_2d_fv(node, limiter, tolerance);
      break;
    case 4:
      unknown_slope(model, node, 5, true, limiter, tolerance, kOperation);
      break;
    case 2:
      unknown_slope(model, node, 5, false, limiter, tolerance, kOperation);
      unknown_slope(model, node, 6, false, limiter, tolerance, kOperation);
      break;
    default:
      break;
  }
}

void discharge_and_depth_node_2d_fv(const NODE_2D_FV& node, std::int8_t code, double& q,
                                    double& h) {
  const std::span<UNKNOWNS_NODE> u = unknowns_of(node, "discharge_and_depth_node_2d_fv");
  const std::optional<TimeLevel> level = level_of_selector(code);
  // For an unknown selector q becomes 0 and h keeps the value the caller passed in.
  if (!level) {
    q = 0.0;
    return;
  }
  q = std::hypot(value_at_level(u[2], *level), value_at_level(u[3], *level));
  h = value_at_level(u[1], *level);
}

void init_turbulence_node_2d_fv(NODE_2D_FV& node) {
  const MESH_2D_FV& mesh = node.mesh_2d_fv("init_turbulence_node_2d_fv");
  if (mesh.reconstruction != 2 || mesh.limiter != 7) return;
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  // Gives the fifth and sixth unknowns, as far as the node has them, a small positive start. It
  // goes into previous_value, from which shift_time_levels_node_2d_fv fills estimation, so it
  // belongs before that call.
  for (std::size_t k = 4; k < std::min<std::size_t>(u.size(), 6); ++k) u[k].previous_value = 1e-10;
}

// Copies one value per cell into a grid of floats. A positive selector n takes unknown n's
// previous_value from all nodes; -n takes auxiliary value n from the computed nodes only, so other
// cells of the array keep their former content. Selector 0 fails at the first node.
void nodes_to_array_2d_fv(MODEL_2D_FV& model, QUOR_REAL_2D& array, std::int32_t selector) {
  constexpr const char* kOperation = "nodes_to_array_2d_fv";
  const auto cell = [&](const NODE_2D_FV& node) -> float& {
    // Indices run from 1 to nbx and nby. The storage is measured too, with both factors widened
    // before multiplying so that a large grid does not overflow a narrower integer.
    if (node.index_i < 1 || node.index_i > array.nbx || node.index_j < 1 ||
        node.index_j > array.nby ||
        array.values.size() <
            static_cast<std::size_t>(array.nbx) * static_cast<std::size_t>(array.nby)) {
      throw ArgumentError(std::string(kOperation) + ": cell (" + std::to_string(node.index_i) +
                          ", " + std::to_string(node.index_j) + ") is not in the array");
    }
    return array.value(node.index_i, node.index_j);
  };
  if (selector < 0) {
    // Selector -1 is entry 0, -3 is entry 2. Negating in 64 bits keeps the lowest 32-bit value
    // from overflowing.
    const auto entry = static_cast<std::size_t>(-static_cast<std::int64_t>(selector) - 1);
    for (NODE_2D_FV* node : model.computed_nodes.in_use()) {
      const std::span<double> values = node->auxiliary_values();
      if (entry >= values.size()) {
        throw ArgumentError(std::string(kOperation) + ": the nodes hold no value " +
                            std::to_string(-static_cast<std::int64_t>(selector)));
      }
      cell(*node) = static_cast<float>(values[entry]);
    }
    return;
  }
  for (NODE_2D_FV* node : model.all_nodes) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    if (selector < 1 || static_cast<std::size_t>(selector) > u.size()) {
      throw ArgumentError(std::string(kOperation) + ": the nodes hold no unknown " +
                          std::to_string(selector));
    }
    cell(*node) = static_cast<float>(u[static_cast<std::size_t>(selector - 1)].previous_value);
  }
}

double wave_speed_node_2d_fv(NODE_2D_FV& node) {
  node.set_celerity(scheme2d::cell_speed(current(node, "wave_speed_node_2d_fv")));
  return node.celerity();
}

// Overwrites one unknown of a node with its prescribed value, chosen by type_of_strong_bc: depth
// for kinds 1, 11, 2 and 21, the fifth unknown for 3 and 4, the sixth for 5. Other kinds, and
// nodes without that unknown, are left alone.
void impose_strong_condition_node_2d_fv(NODE_2D_FV& node) {
  constexpr const char* kOperation = "impose_strong_condition_node_2d_fv";
  MODEL_2D_FV& model = model_of(node, kOperation);
  const std::uint8_t kind = node.type_of_strong_bc;
  std::size_t unknown = 0;
  switch (kind) {
    case 1:
    case 11:
    case 2:
    case 21:
      unknown = 1;
      break;
    case 3:
    case 4:
      unknown = 4;
      break;
    case 5:
      unknown = 5;
      break;
    default:
      return;
  }
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  if (u.size() <= unknown) return;
  FV_NODE_EXTRAS& bc = node.extras();
  if (bc.strong_bc_follows_series && bc.strong_bc_series) {
    const double t = stage_forcing_time(model.current_stage, model.current_time, model.dt);
    TABULAR_VALUES& series = *bc.strong_bc_series;
    // The time is looked up in the first column, so that column is selected before interpolating.
    if (series.abscissa_column != 1) series.select_column_tabular_values(1);
    series.interpolate_tabular_values(t);
    // With fewer than two results the value already in strong_bc_value stays in force.
    if (bc.strong_bc_series->results.size() >= 2)
      bc.strong_bc_value = bc.strong_bc_series->result(2);
  }
  double value = bc.strong_bc_value;
  // Kinds 2 and 21 prescribe a level, not a depth: level 12.5 over a bed at 10 gives depth 2.5.
  if (kind == 2 || kind == 21) value -= u[0].previous_value;
  // Only a change of depth changes the volume. The difference has to be taken before next_value is
  // replaced below: area 20, value 2.5 and next_value 2.4 book 2.
  if (unknown == 1) model.booked_strong_volume += node.open_area * (value - u[1].next_value);
  u[unknown].estimation = value;
  u[unknown].next_value = u[unknown].estimation;
}

}  // namespace vorozo
