/*
 * Moves the model settings between mesh and record through shared helpers; maximum_froude is
 * passed separately and stays unchanged if setting throws.
 */
#include "mesh/fv2d/mesh_2d_fv.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"

namespace vorozo {

MESH_2D_FV::~MESH_2D_FV() = default;

void MESH_2D_FV::get_model_parameters_2d_fv(MODEL_PARAMETERS_FV& record) const {
  model_parameters_of(*this, maximum_froude, record);
}

void MESH_2D_FV::set_model_parameters_2d_fv(const MODEL_PARAMETERS_FV& record) {
  maximum_froude = set_model_parameters_of(*this, record, "set_model_parameters_2d_fv");
}

}  // namespace vorozo
