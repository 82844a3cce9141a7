// What the cut-cell readers' fuzz targets share: a model of 6 x 5 cells of
// 2 m from the origin, the inner 4 x 3 active, no translation, reading and
// writing its files in a folder of the process's folder; and the state its
// borders and cut nodes are left in, as bytes.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.hpp"
#include "mesh/borders.hpp"
#include "model2d/support/model_support.hpp"

namespace vorozo::fuzz {

// The folder `name` of the process's folder, made when missing.
inline std::string subfolder(const std::string& name) {
  std::string path = folder().file(name);
  std::filesystem::create_directories(path);
  return path;
}

inline std::unique_ptr<MODEL_2D_FV> cut_cell_model(const std::string& dir) {
  auto m = std::make_unique<MODEL_2D_FV>();
  test::build_model_2d_fv(*m, *test::ring_mask(6, 5, 2.0, 2.0));
  m->input_directory = dir;
  m->simulation_stem = dir + "/sim";
  return m;
}

// Each node's four sides (a plain side's open length and kind, a multiple
// side's members' lengths and kinds), its largest multiple length, then the
// cut-border count and codes. Bytes, so that NaN equals itself.
inline std::string cut_border_state(MODEL_2D_FV& m) {
  std::string s;
  const auto put = [&s](double v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    s.append(b, sizeof v);
  };
  for (NODE_2D_FV* node : m.all_nodes) {
    for (BORDER_FV_2D* b :
         {node->left_border(), node->right_border(), node->down_border(), node->up_border()}) {
      if (MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(b)) {
        put(-static_cast<double>(multiple->member_borders.count));
        for (const BORDER_FV_2D* member : multiple->member_borders.in_use()) {
          put(member->open_length() != nullptr ? *member->open_length() : -1.0);
          put(member->kind);
        }
      } else {
        put(b != nullptr && b->open_length() != nullptr ? *b->open_length() : -1.0);
        put(b != nullptr ? b->kind : -1);
      }
    }
    put(node->largest_multiple_length());
  }
  put(m.nb_cut_borders);
  for (std::int32_t k = 1; k <= m.cut_cell_indices.count(); ++k) put(m.cut_cell_indices(k));
  return s;
}

}  // namespace vorozo::fuzz
