// The settings of the 1-D mesh carried in one record, both ways.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/error.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "support/network_support.hpp"

namespace vorozo {
namespace {

TEST(Parameters1DFV, ModelParametersRecordBothWays) {
  test::TestMesh1DFV mesh;
  MODEL_PARAMETERS_FV r;
  r.max_iterations = 7;
  r.write_type = 2;
  r.rk_model = 3;
  r.reconstruction = 2;
  r.limiter = 4;
  r.max_time = 360.0;
  r.write_frequency = 30.0;
  r.rk_coefficients = {0.5, 0.4, 0.1};
  r.courant_number = 0.8;
  r.max_froude = 3.0;
  r.local_time_stepping = true;
  mesh.set_model_parameters_1d_fv(r);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{0.5, 0.4, 0.1}));
  EXPECT_EQ(mesh.end_time, 360.0);
  EXPECT_EQ(mesh.max_froude, 3.0);
  MODEL_PARAMETERS_FV back;
  mesh.get_model_parameters_1d_fv(back);
  EXPECT_EQ(back.max_iterations, 7);
  EXPECT_EQ(back.write_type, 2);
  EXPECT_EQ(back.rk_model, 3);
  EXPECT_EQ(back.reconstruction, 2);
  EXPECT_EQ(back.limiter, 4);
  EXPECT_EQ(back.max_time, 360.0);
  EXPECT_EQ(back.write_frequency, 30.0);
  EXPECT_EQ(back.rk_coefficients, r.rk_coefficients);
  EXPECT_EQ(back.courant_number, 0.8);
  EXPECT_EQ(back.max_froude, 3.0);
  EXPECT_TRUE(back.local_time_stepping);

  // One stage: one coefficient each way, the record's other places kept.
  r.rk_model = 1;
  r.rk_coefficients = {1.0, 9.0, 9.0};
  mesh.set_model_parameters_1d_fv(r);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{1.0}));
  back.rk_coefficients = {-1.0, -2.0, -3.0};
  mesh.get_model_parameters_1d_fv(back);
  EXPECT_EQ(back.rk_coefficients, (std::array<double, 3>{1.0, -2.0, -3.0}));

  // Four stages are refused with nothing changed.
  r.rk_model = 4;
  r.max_iterations = 99;
  EXPECT_THROW(mesh.set_model_parameters_1d_fv(r), ArgumentError);
  EXPECT_EQ(mesh.rk_stages, 1);
  EXPECT_EQ(mesh.max_iterations, 7);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{1.0}));
}

}  // namespace
}  // namespace vorozo
