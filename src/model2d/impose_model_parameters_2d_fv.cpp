// The scheme of each model kind: the codes that choose variants in the node
// and border operations and the counts that size every node's and border's
// values. Run before the parameter file is read (which overrides the fields
// it names) and before any node or border is made (which the counts size).
#include <array>
#include <cstdint>

#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

// Scheme codes 1 to 9, zero where a kind leaves a code as it is.
using SchemeCodes = std::array<std::uint8_t, 9>;

void set_scheme_codes(MODEL_2D_FV& m, const SchemeCodes& codes) {
  std::uint8_t* fields[9] = {&m.scheme_code_1, &m.scheme_code_2, &m.scheme_code_3,
                             &m.scheme_code_4, &m.scheme_code_5, &m.scheme_code_6,
                             &m.scheme_code_7, &m.scheme_code_8, &m.scheme_code_9};
  for (std::size_t c = 0; c < codes.size(); ++c) {
    if (codes[c] != 0) *fields[c] = codes[c];
  }
}

void relation_defaults(MODEL_2D_FV& m) {
  m.relation_flag = false;
  m.relation_weight = 0.0;
  m.relation_count = 0;
  m.relation_kinds.assign(1, 0);
}

void counter_defaults(MODEL_2D_FV& m) {
  m.further_size_setting_1 = 0;
  m.further_size_setting_2 = 0;
  m.border_record_count = 0;
  m.scheme_code_41 = 0;
}

void update_defaults(MODEL_2D_FV& m) {
  m.friction_code = 1;
  m.update_mesh = 1;
  m.update_every = 1;
}

// The codes handed to the node and border operations, in the order the
// kinds list them.
struct OperationCodes {
  std::uint8_t node_equation;
  std::uint8_t first_step;
  std::uint8_t scheme_12;
  std::uint8_t scheme_13;
  std::uint8_t border_flux;
  std::uint8_t border_first;
  std::uint8_t scheme_17;
};

void set_operation_codes(MODEL_2D_FV& m, const OperationCodes& c) {
  m.node_equation_code = c.node_equation;
  m.first_step_code = c.first_step;
  m.scheme_code_12 = c.scheme_12;
  m.scheme_code_13 = c.scheme_13;
  m.border_flux_code = c.border_flux;
  m.border_first_code = c.border_first;
  m.scheme_code_17 = c.scheme_17;
}

// Kinds 4 and 5: five unknowns, two border coefficients and fluxes.
void impose_kinds_4_5(MODEL_2D_FV& m) {
  const bool kind_4 = m.model_kind == 4;
  m.model_code = 21;
  set_scheme_codes(m, {1, 6, 8, 3, 4, 5, 7, 42, 51});
  relation_defaults(m);
  counter_defaults(m);
  m.unknown_count = 5;
  m.node_value_count = m.water_age ? 5 : 4;
  m.extra_unknown_count = 0;
  m.border_unknown_count = 2;
  m.border_derivative_count = kind_4 ? 5 : 6;
  m.node_array_size_a = 1;
  m.border_flux_count = 2;
  m.node_array_size_b = 0;
  m.border_extra_count = 4;
  const std::uint8_t flux = kind_4 ? 120 : 121;
  set_operation_codes(m,
                      {70, kNoSchemeVariant, 70, kNoSchemeVariant, flux, kNoSchemeVariant, flux});
  m.friction_code = kNoSchemeVariant;
  m.scheme_code_20 = 1;
  m.scheme_code_21 = 1;
  m.scheme_code_22 = 2;
  m.update_mesh = 0;
}

// Kinds 6, 7, 20, 27, 201 and 270: the shallow-water sizes, then each
// kind's changes.
void impose_shallow_water_kinds(MODEL_2D_FV& m) {
  m.model_code = 21;
  set_scheme_codes(m, {1, 6, 8, 3, 4, 5, 7, 42, 51});
  relation_defaults(m);
  counter_defaults(m);
  update_defaults(m);
  m.unknown_count = 4;
  m.node_value_count = 3;
  m.extra_unknown_count = 0;
  m.border_unknown_count = 1;
  m.border_derivative_count = 4;
  m.node_array_size_a = 3;
  m.border_flux_count = 6;
  m.node_array_size_b = 6;
  m.border_extra_count = 3;
  m.extra_node_value_count = 1;
  m.scheme_code_12 = 3;
  m.scheme_code_13 = 5;
  m.border_flux_code = 4;
  m.border_first_code = 5;

  switch (m.model_kind) {
    case 20:
      m.node_equation_code = 1;
      m.first_step_code = 2;
      m.scheme_code_17 = 6;
      break;
    case 27:
    case 270:
      m.node_value_count = 4;
      m.border_flux_count = 5;
      m.scheme_code_12 = 36;
      m.node_equation_code = 11;
      m.first_step_code = 21;
      if (m.model_kind == 27) {
        m.border_flux_code = 10;
        m.scheme_code_17 = 11;
      } else {
        m.unknown_count = 5;
        m.border_flux_code = 103;
        m.scheme_code_17 = 113;
      }
      break;
    case 6:
    case 7:
      m.model_code = 25;
      m.node_equation_code = 13;
      m.scheme_code_12 = 30;
      m.border_flux_code = 44;
      m.scheme_code_17 = 64;
      if (m.model_kind == 6) {
        m.border_flux_count = 5;
        m.first_step_code = 201;
      } else {
        m.node_value_count = 1;
        m.border_unknown_count = 3;
        m.border_flux_count = 3;
        m.node_array_size_b = 5;
        m.first_step_code = 202;
      }
      break;
    default:  // 201
      m.first_step_code = 2;
      m.border_derivative_count = 6;
      switch (m.turbulence_model) {
        case 2:
        case 3: {
          const bool two = m.turbulence_model == 2;
          m.node_value_count = 8;
          m.border_flux_count = 8;
          m.scheme_code_42 = 7;
          m.extra_unknown_count = 2;
          m.node_equation_code = two ? 102 : 103;
          m.scheme_code_12 = two ? 32 : 33;
          m.border_flux_code = two ? 41 : 42;
          m.scheme_code_17 = two ? 61 : 62;
          break;
        }
        case 1:
          m.node_value_count = 3;
          m.border_flux_count = 6;
          m.extra_unknown_count = 0;
          m.node_equation_code = 101;
          m.scheme_code_12 = 31;
          m.scheme_code_17 = 6;
          break;
        default:
          m.node_value_count = 3;
          m.border_flux_count = 6;
          m.node_equation_code = 1;
          m.scheme_code_17 = 6;
          break;
      }
      break;
  }
}

void impose_kind_21(MODEL_2D_FV& m) {
  m.model_code = 22;
  set_scheme_codes(m, {11, 16, 0, 13, 41, 5, 7, 0, 51});
  m.relation_flag = true;
  m.relation_weight = 0.5;
  m.relation_count = 2;
  m.relation_kinds.assign({2, 2});
  m.unknown_count = 4;
  m.node_value_count = 4;
  m.extra_unknown_count = 0;
  m.border_unknown_count = 1;
  m.border_derivative_count = 4;
  m.node_array_size_a = 3;
  m.border_flux_count = 6;
  m.node_array_size_b = 6;
  m.border_extra_count = 3;
  m.further_size_setting_1 = 1;
  m.further_size_setting_2 = 3;
  m.border_record_count = 5;
  m.scheme_code_41 = 3;
  set_operation_codes(m, {1, 2, 3, 5, 13, 5, 6});
  update_defaults(m);
}

void impose_kind_22(MODEL_2D_FV& m) {
  m.model_code = 24;
  set_scheme_codes(m, {21, 6, 0, 3, 4, 5, 7, 0, 0});
  m.relation_flag = false;
  m.relation_weight = 0.0;
  m.relation_count = 0;
  counter_defaults(m);
  m.unknown_count = 4;
  m.node_value_count = 3;
  m.border_unknown_count = 1;
  m.node_array_size_a = 3;
  m.border_flux_count = 6;
  m.node_array_size_b = 6;
  m.border_extra_count = 3;
  set_operation_codes(m, {1, 2, 3, 5, 4, 5, 6});
  update_defaults(m);
}

// Kinds 23 and 28 leave friction_code as it is.
void impose_kinds_23_28(MODEL_2D_FV& m) {
  m.model_code = 23;
  set_scheme_codes(m, {31, 36, 0, 3, 4, 5, 7, 0, 0});
  m.unknown_count = 5;
  m.node_value_count = m.model_kind == 23 ? 2 : 3;
  m.border_unknown_count = 1;
  m.node_array_size_a = 1;
  m.border_flux_count = 2;
  m.node_array_size_b = 1;
  m.border_extra_count = 3;
  set_operation_codes(m, {1, 2, 3, 5, 4, 5, 6});
  m.update_mesh = 1;
  m.update_every = 1;
}

void impose_kind_26(MODEL_2D_FV& m) {
  m.model_code = 21;
  set_scheme_codes(m, {1, 6, 0, 3, 4, 5, 7, 0, 51});
  relation_defaults(m);
  counter_defaults(m);
  m.unknown_count = 4;
  m.node_value_count = 3;
  m.extra_unknown_count = 0;
  m.border_unknown_count = 1;
  m.border_derivative_count = 4;
  m.node_array_size_a = 3;
  m.border_flux_count = 7;
  m.node_array_size_b = 6;
  m.border_extra_count = 3;
  set_operation_codes(m, {12, 2, 4, 5, 8, 5, 9});
  update_defaults(m);
}

void impose_kind_202(MODEL_2D_FV& m) {
  m.model_code = 21;
  set_scheme_codes(m, {1, 6, 8, 3, 43, 5, 7, 42, 51});
  relation_defaults(m);
  counter_defaults(m);
  m.unknown_count = 6;
  m.node_value_count = 9;
  m.extra_unknown_count = 2;
  m.border_unknown_count = 2;
  m.border_derivative_count = 10;
  m.node_array_size_a = 5;
  m.border_flux_count = 10;
  m.node_array_size_b = 6;
  m.border_extra_count = 3;
  m.extra_node_value_count = 1;
  set_operation_codes(m, {104, 200, 34, 5, 43, 5, 63});
  m.friction_code = 4;
  m.update_mesh = 1;
  m.update_every = 1;
}

}  // namespace

void MODEL_2D_FV::impose_model_parameters() {
  logs[0].write_to_file("Impose model parameters", {}, {}, 0, verbose);
  switch (model_kind) {
    case 4:
    case 5:
      impose_kinds_4_5(*this);
      break;
    case 6:
    case 7:
    case 20:
    case 27:
    case 201:
    case 270:
      impose_shallow_water_kinds(*this);
      break;
    case 21:
      impose_kind_21(*this);
      break;
    case 22:
      impose_kind_22(*this);
      break;
    case 23:
    case 28:
      impose_kinds_23_28(*this);
      break;
    case 26:
      impose_kind_26(*this);
      break;
    case 202:
      impose_kind_202(*this);
      break;
    default:
      break;
  }
}

}  // namespace vorozo
