// The scheme of each model kind: the codes that choose variants in the node
// and border operations and the counts that size every node's and border's
// values. Run before the parameter file is read (which overrides the fields
// it names) and before any node or border is made (which the counts size).
//
// Each kind is a row of the four tables below, in the order of kVariants,
// so that a column compares one field across the kinds; K marks a field
// the kind leaves as it is.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

using Cell = std::int16_t;
constexpr Cell K = -1;  // the field is left as it is
constexpr Cell kAnyTurbulence = -1;
constexpr Cell N = kNoSchemeVariant;  // no variant applies

// A kind, or a kind with one turbulence model: the first variant whose
// kind and turbulence model match gives the rows.
struct Variant {
  std::int32_t kind;
  Cell turbulence;
};
constexpr std::size_t kVariants = 17;
constexpr std::array<Variant, kVariants> kVariantList = {{
    {4, kAnyTurbulence},
    {5, kAnyTurbulence},
    {6, kAnyTurbulence},
    {7, kAnyTurbulence},
    {20, kAnyTurbulence},
    {27, kAnyTurbulence},
    {270, kAnyTurbulence},
    {201, 1},
    {201, 2},
    {201, 3},
    {201, kAnyTurbulence},
    {21, kAnyTurbulence},
    {22, kAnyTurbulence},
    {23, kAnyTurbulence},
    {28, kAnyTurbulence},
    {26, kAnyTurbulence},
    {202, kAnyTurbulence},
}};

template <auto Member>
void set_field(MODEL_2D_FV& m, Cell value) {
  auto& field = m.*Member;
  field = static_cast<std::remove_reference_t<decltype(field)>>(value);
}
using Setter = void (*)(MODEL_2D_FV&, Cell);

template <std::size_t Columns>
using Table = std::array<std::array<Cell, Columns>, kVariants>;

template <std::size_t Columns>
void apply(MODEL_2D_FV& m, const std::array<Setter, Columns>& fields,
           const std::array<Cell, Columns>& row) {
  for (std::size_t c = 0; c < Columns; ++c) {
    if (row[c] != K) fields[c](m, row[c]);
  }
}

// clang-format off

// The model code and scheme codes 1 to 9.
constexpr std::array<Setter, 10> kCodeFields = {
    &set_field<&MODEL_2D_FV::model_code>,
    &set_field<&MODEL_2D_FV::scheme_code_1>, &set_field<&MODEL_2D_FV::scheme_code_2>,
    &set_field<&MODEL_2D_FV::scheme_code_3>, &set_field<&MODEL_2D_FV::scheme_code_4>,
    &set_field<&MODEL_2D_FV::scheme_code_5>, &set_field<&MODEL_2D_FV::scheme_code_6>,
    &set_field<&MODEL_2D_FV::scheme_code_7>, &set_field<&MODEL_2D_FV::scheme_code_8>,
    &set_field<&MODEL_2D_FV::scheme_code_9>};
constexpr Table<10> kCodes = {{
    //model  1   2   3   4   5   6   7   8   9
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 4
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 5
    {25,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 6
    {25,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 7
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 20
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 27
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 270
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 201, turbulence 1
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 201, turbulence 2
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 201, turbulence 3
    {21,     1,  6,  8,  3,  4,  5,  7, 42, 51},  // 201
    {22,    11, 16,  K, 13, 41,  5,  7,  K, 51},  // 21
    {24,    21,  6,  K,  3,  4,  5,  7,  K,  K},  // 22
    {23,    31, 36,  K,  3,  4,  5,  7,  K,  K},  // 23
    {23,    31, 36,  K,  3,  4,  5,  7,  K,  K},  // 28
    {21,     1,  6,  K,  3,  4,  5,  7,  K, 51},  // 26
    {21,     1,  6,  8,  3, 43,  5,  7, 42, 51},  // 202
}};

// The codes handed to the node and border operations.
constexpr std::array<Setter, 12> kOperationFields = {
    &set_field<&MODEL_2D_FV::node_equation_code>, &set_field<&MODEL_2D_FV::first_step_code>,
    &set_field<&MODEL_2D_FV::scheme_code_12>,     &set_field<&MODEL_2D_FV::scheme_code_13>,
    &set_field<&MODEL_2D_FV::border_flux_code>,   &set_field<&MODEL_2D_FV::border_first_code>,
    &set_field<&MODEL_2D_FV::scheme_code_17>,     &set_field<&MODEL_2D_FV::friction_code>,
    &set_field<&MODEL_2D_FV::scheme_code_20>,     &set_field<&MODEL_2D_FV::scheme_code_21>,
    &set_field<&MODEL_2D_FV::scheme_code_22>,     &set_field<&MODEL_2D_FV::scheme_code_42>};
constexpr Table<12> kOperations = {{
    //node first  12  13 border first  17 friction 20  21  22  42
    { 70,   N,   70,  N,  120,   N,   120,   N,     1,  1,  2,  K},  // 4
    { 70,   N,   70,  N,  121,   N,   121,   N,     1,  1,  2,  K},  // 5
    { 13, 201,   30,  5,   44,   5,    64,   1,     K,  K,  K,  K},  // 6
    { 13, 202,   30,  5,   44,   5,    64,   1,     K,  K,  K,  K},  // 7
    {  1,   2,    3,  5,    4,   5,     6,   1,     K,  K,  K,  K},  // 20
    { 11,  21,   36,  5,   10,   5,    11,   1,     K,  K,  K,  K},  // 27
    { 11,  21,   36,  5,  103,   5,   113,   1,     K,  K,  K,  K},  // 270
    {101,   2,   31,  5,    4,   5,     6,   1,     K,  K,  K,  K},  // 201, turbulence 1
    {102,   2,   32,  5,   41,   5,    61,   1,     K,  K,  K,  7},  // 201, turbulence 2
    {103,   2,   33,  5,   42,   5,    62,   1,     K,  K,  K,  7},  // 201, turbulence 3
    {  1,   2,    3,  5,    4,   5,     6,   1,     K,  K,  K,  K},  // 201
    {  1,   2,    3,  5,   13,   5,     6,   1,     K,  K,  K,  K},  // 21
    {  1,   2,    3,  5,    4,   5,     6,   1,     K,  K,  K,  K},  // 22
    {  1,   2,    3,  5,    4,   5,     6,   K,     K,  K,  K,  K},  // 23
    {  1,   2,    3,  5,    4,   5,     6,   K,     K,  K,  K,  K},  // 28
    { 12,   2,    4,  5,    8,   5,     9,   1,     K,  K,  K,  K},  // 26
    {104, 200,   34,  5,   43,   5,    63,   4,     K,  K,  K,  K},  // 202
}};

// The counts that size the nodes' and borders' values. With water_age,
// kinds 4 and 5 carry one node value more.
constexpr std::array<Setter, 10> kSizeFields = {
    &set_field<&MODEL_2D_FV::unknown_count>,        &set_field<&MODEL_2D_FV::node_value_count>,
    &set_field<&MODEL_2D_FV::extra_unknown_count>,  &set_field<&MODEL_2D_FV::border_unknown_count>,
    &set_field<&MODEL_2D_FV::border_derivative_count>,
    &set_field<&MODEL_2D_FV::node_array_size_a>,    &set_field<&MODEL_2D_FV::border_flux_count>,
    &set_field<&MODEL_2D_FV::node_array_size_b>,    &set_field<&MODEL_2D_FV::border_extra_count>,
    &set_field<&MODEL_2D_FV::extra_node_value_count>};
constexpr Table<10> kSizes = {{
    //unknowns values extra  border derivatives rhs fluxes sources bc  risk
    {5,        4,     0,     2,     5,          1,  2,     0,      4,  K},  // 4
    {5,        4,     0,     2,     6,          1,  2,     0,      4,  K},  // 5
    {4,        3,     0,     1,     4,          3,  5,     6,      3,  1},  // 6
    {4,        1,     0,     3,     4,          3,  3,     5,      3,  1},  // 7
    {4,        3,     0,     1,     4,          3,  6,     6,      3,  1},  // 20
    {4,        4,     0,     1,     4,          3,  5,     6,      3,  1},  // 27
    {5,        4,     0,     1,     4,          3,  5,     6,      3,  1},  // 270
    {4,        3,     0,     1,     6,          3,  6,     6,      3,  1},  // 201, turbulence 1
    {4,        8,     2,     1,     6,          3,  8,     6,      3,  1},  // 201, turbulence 2
    {4,        8,     2,     1,     6,          3,  8,     6,      3,  1},  // 201, turbulence 3
    {4,        3,     0,     1,     6,          3,  6,     6,      3,  1},  // 201
    {4,        4,     0,     1,     4,          3,  6,     6,      3,  K},  // 21
    {4,        3,     K,     1,     K,          3,  6,     6,      3,  K},  // 22
    {5,        2,     K,     1,     K,          1,  2,     1,      3,  K},  // 23
    {5,        3,     K,     1,     K,          1,  2,     1,      3,  K},  // 28
    {4,        3,     0,     1,     4,          3,  7,     6,      3,  K},  // 26
    {6,        9,     2,     2,    10,          5, 10,     6,      3,  1},  // 202
}};

// The tabulated relations of a border: none; two of kind 2 weighted 1/2;
// none, the kinds of an earlier kind kept.
constexpr Cell kNoRelations = 0;
constexpr Cell kTwoRelations = 2;
constexpr Cell kNoRelationsKindsKept = 1;

// The mesh's update, the relations and the further counts.
constexpr std::array<Setter, 6> kSettingFields = {
    &set_field<&MODEL_2D_FV::update_mesh>,          &set_field<&MODEL_2D_FV::update_every>,
    &set_field<&MODEL_2D_FV::further_size_setting_1>,
    &set_field<&MODEL_2D_FV::further_size_setting_2>,
    &set_field<&MODEL_2D_FV::border_record_count>,  &set_field<&MODEL_2D_FV::scheme_code_41>};
constexpr Table<6> kSettings = {{
    //update every  further_1 further_2 records 41
    {0,      K,     0,        0,        0,      0},  // 4
    {0,      K,     0,        0,        0,      0},  // 5
    {1,      1,     0,        0,        0,      0},  // 6
    {1,      1,     0,        0,        0,      0},  // 7
    {1,      1,     0,        0,        0,      0},  // 20
    {1,      1,     0,        0,        0,      0},  // 27
    {1,      1,     0,        0,        0,      0},  // 270
    {1,      1,     0,        0,        0,      0},  // 201, turbulence 1
    {1,      1,     0,        0,        0,      0},  // 201, turbulence 2
    {1,      1,     0,        0,        0,      0},  // 201, turbulence 3
    {1,      1,     0,        0,        0,      0},  // 201
    {1,      1,     1,        3,        5,      3},  // 21
    {1,      1,     0,        0,        0,      0},  // 22
    {1,      1,     K,        K,        K,      K},  // 23
    {1,      1,     K,        K,        K,      K},  // 28
    {1,      1,     0,        0,        0,      0},  // 26
    {1,      1,     0,        0,        0,      0},  // 202
}};
constexpr std::array<Cell, kVariants> kRelations = {
    kNoRelations, kNoRelations, kNoRelations, kNoRelations, kNoRelations, kNoRelations,
    kNoRelations, kNoRelations, kNoRelations, kNoRelations, kNoRelations,
    kTwoRelations, kNoRelationsKindsKept, K, K, kNoRelations, kNoRelations};

// clang-format on

void apply_relations(MODEL_2D_FV& m, Cell relations) {
  if (relations == K) return;
  const bool two = relations == kTwoRelations;
  m.relation_flag = two;
  m.relation_weight = two ? 0.5 : 0.0;
  m.relation_count = two ? 2 : 0;
  if (two) {
    m.relation_kinds.assign({2, 2});
  } else if (relations == kNoRelations) {
    m.relation_kinds.assign(1, 0);
  }
}

}  // namespace

void MODEL_2D_FV::impose_model_parameters() {
  logs[0].write_to_file("Impose model parameters", {}, {}, 0, verbose);
  for (std::size_t v = 0; v < kVariants; ++v) {
    const Variant& variant = kVariantList[v];
    if (variant.kind != model_kind) continue;
    if (variant.turbulence != kAnyTurbulence && variant.turbulence != turbulence_model) continue;
    apply(*this, kCodeFields, kCodes[v]);
    apply(*this, kOperationFields, kOperations[v]);
    apply(*this, kSizeFields, kSizes[v]);
    if ((model_kind == 4 || model_kind == 5) && water_age) ++node_value_count;
    apply(*this, kSettingFields, kSettings[v]);
    apply_relations(*this, kRelations[v]);
    return;
  }
}

}  // namespace vorozo
