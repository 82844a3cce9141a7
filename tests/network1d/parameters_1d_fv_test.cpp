// The settings of the 1-D mesh carried in one record, both ways.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "support/network_support.hpp"
#include "support/test_support.hpp"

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

// The template with the defaults; the adders' type tags follow comments
// that already end with one.
constexpr const char* kDefaultTemplate =
    " Time :\n"
    "Maximum iteration\t10\tNumber of iterations (integer) (integer)\n"
    "Maximum time\t1.0000000000000000E+01\tTime of simulation (double, seconds) (double)\n"
    "Round Time\t0.0000000000000000E+00\tForced time interval (double) (double)\n"
    "Local time_stepping\t0\tLocal time stepping - 0 = .false., 1 = .true. (integer) (integer)\n"
    "Start Time\t0.0000000000000000E+00\tStarting time (double) (double)\n"
    " Results :\n"
    "Write frequency\t1.0000000000000000E+00\tWriting interval (integer or double) (double)\n"
    "Write type\t1\tTesting type - iterations = 1, time = 2 (integer) (integer)\n"
    " Spatial scheme :\n"
    "Reconstruction\t1\tReconstruction method - constant = 1, linear = 2 (integer) (integer1)\n"
    "Limiteur\t7\tType de limitation des reconstruction en lineaire (integer1)\n"
    "Reconstruction limiter tolerence\t0.0000000000000000E+00\tTolerence de limiteur en "
    "reconstruction lineaire (double)\n"
    " Temporal scheme :\n"
    "RK model\t2\tRunge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide "
    "(integer)\n"
    "RK Coeff (2)\t5.0000000000000000E-01\tSecond coefficient (double) (double)\n"
    "Courant Number\t2.5000000000000000E-01\tLimitation of the time step through the Courant "
    "number (double) (double)\n"
    " Limitations :\n"
    "Maximum Froude\t2.0000000000000000E+01\tLimitation of the results through the Froude "
    "number (double) (double)\n"
    " Source Terms :\n"
    "Friction Law\t3\tFriction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4 "
    "(integer1)\n"
    " Verbosity :\n"
    "Code Verbosity\t0\tVerbosity of the computation - 1 = .true. , 0 = .false. (integer) "
    "(integer)\n"
    " Initialisation :\n"
    "Steady_state\t0\tInit from a steady state - 1 = .true. , 0 = .false. (integer) (integer)\n";

TEST(Parameters1DFV, DefaultsAndTheirTemplate) {
  test::TempDir dir;
  test::TestMesh1DFV mesh;
  mesh.simulation_stem = dir / "river";
  mesh.verbose = false;
  mesh.max_froude = 5.0;
  mesh.border_update_flag = 0;
  mesh.steady_state = 1;
  mesh.default_parameters_1d_fv();
  EXPECT_EQ(test::read_file(dir / "river.param.default"), kDefaultTemplate);
  EXPECT_TRUE(mesh.verbose);
  EXPECT_EQ(mesh.max_froude, 20.0);
  EXPECT_EQ(mesh.border_update_flag, 1);
  EXPECT_EQ(mesh.rk_coefficients, (std::vector<double>{0.5, 0.5, 0.0}));
  EXPECT_EQ(mesh.end_time, 10.0);
  EXPECT_EQ(mesh.default_parameters.count(), 8);

  // Again: the catalogue is made anew, not appended to; the three constants
  // stay 0 whatever the mesh holds.
  mesh.local_time_stepping = true;
  mesh.default_parameters_1d_fv();
  EXPECT_EQ(test::read_file(dir / "river.param.default"), kDefaultTemplate);
  EXPECT_EQ(mesh.default_parameters.count(), 8);
  DYNAMIC_LIST_OF_GROUP set;
  mesh.local_time_stepping = true;
  mesh.verbose = true;
  mesh.parameters_catalogue_1d_fv(set);
  EXPECT_EQ(set.get_integer_param_group("Local time_stepping", "Time"), 0);
  EXPECT_EQ(set.get_integer_param_group("Code Verbosity", "Verbosity"), 0);
  EXPECT_EQ(set.get_integer_param_group("Steady_state", "Initialisation"), 0);
}

}  // namespace
}  // namespace vorozo
