// The scheme each model kind imposes: every code, count and flag of the
// model tables, and nothing else. Each case starts from a model whose every
// such field holds a value no kind sets, so a field a kind must leave alone
// shows as kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using Fields = std::map<std::string, double>;

// Every field the imposition may set, by the name of the model tables
// (scheme_code_39 and 40 are further_size_setting_1 and 2), and the
// relation kinds apart.
struct Imposed {
  // A double holds these small integers, flags and weights exactly, so one map serves them all and
  // == needs no tolerance.
  Fields fields;
  std::vector<int> relation_kinds;
  bool operator==(const Imposed&) const = default;
};

// Called twice per case: before the imposition to seed the expectation, and after it to read the
// result. A field newly set by the imposition has to be added here too, or a change to it goes
// unseen.
Imposed imposed(const MODEL_2D_FV& m) {
  Imposed s;
  Fields& f = s.fields;
  f["model_code"] = m.model_code;
  f["model_dimension"] = m.model_dimension;
  const std::uint8_t codes[] = {m.scheme_code_1, m.scheme_code_2, m.scheme_code_3,
                                m.scheme_code_4, m.scheme_code_5, m.scheme_code_6,
                                m.scheme_code_7, m.scheme_code_8, m.scheme_code_9};
  for (int c = 1; c <= 9; ++c) f["scheme_code_" + std::to_string(c)] = codes[c - 1];
  f["node_equation_code"] = m.node_equation_code;
  f["first_step_code"] = m.first_step_code;
  f["scheme_code_12"] = m.scheme_code_12;
  f["scheme_code_13"] = m.scheme_code_13;
  f["border_flux_code"] = m.border_flux_code;
  f["border_first_code"] = m.border_first_code;
  f["scheme_code_17"] = m.scheme_code_17;
  f["friction_code"] = m.friction_code;
  f["scheme_code_20"] = m.scheme_code_20;
  f["scheme_code_21"] = m.scheme_code_21;
  f["scheme_code_22"] = m.scheme_code_22;
  f["relation_flag"] = m.relation_flag;
  f["relation_weight"] = m.relation_weight;
  f["update_mesh"] = m.update_mesh;
  f["update_every"] = m.update_every;
  f["unknown_count"] = m.unknown_count;
  f["node_value_count"] = m.node_value_count;
  f["extra_unknown_count"] = m.extra_unknown_count;
  f["border_unknown_count"] = m.border_unknown_count;
  f["border_derivative_count"] = m.border_derivative_count;
  f["node_array_size_a"] = m.node_array_size_a;
  f["border_flux_count"] = m.border_flux_count;
  f["node_array_size_b"] = m.node_array_size_b;
  f["relation_count"] = m.relation_count;
  f["scheme_code_39"] = m.further_size_setting_1;
  f["scheme_code_40"] = m.further_size_setting_2;
  f["border_record_count"] = m.border_record_count;
  f["scheme_code_41"] = m.scheme_code_41;
  f["border_extra_count"] = m.border_extra_count;
  f["extra_node_value_count"] = m.extra_node_value_count;
  f["scheme_code_42"] = m.scheme_code_42;
  // Read by the imposition, never set by it.
  f["turbulence_model"] = m.turbulence_model;
  f["water_age"] = m.water_age;
  f["extra_values_flag"] = m.extra_values_flag;
  s.relation_kinds.assign(m.relation_kinds.begin(), m.relation_kinds.end());
  return s;
}

// Gives one line per field of `want` that `got` lacks (shown as -1) or holds with another value. A
// "got 99" on a code or count is the poisoned value left in place. The text only feeds the failure
// message; the verdict comes from operator==.
std::string describe_difference(const Imposed& got, const Imposed& want) {
  std::ostringstream out;
  for (const auto& [name, value] : want.fields) {
    const auto found = got.fields.find(name);
    if (found == got.fields.end() || found->second != value) {
      out << name << ": got " << (found == got.fields.end() ? -1 : found->second) << ", want "
          << value << "\n";
    }
  }
  if (got.relation_kinds != want.relation_kinds) out << "relation_kinds differ\n";
  return out.str();
}

// Every field at a value that no kind imposes.
void poison(MODEL_2D_FV& m) {
  m.model_code = 99;
  m.model_dimension = 2;
  // 99 fits a std::uint8_t and is no code of the expectations below, so a code still at 99 was not
  // written.
  for (std::uint8_t* code :
       {&m.scheme_code_1,  &m.scheme_code_2,      &m.scheme_code_3,     &m.scheme_code_4,
        &m.scheme_code_5,  &m.scheme_code_6,      &m.scheme_code_7,     &m.scheme_code_8,
        &m.scheme_code_9,  &m.node_equation_code, &m.first_step_code,   &m.scheme_code_12,
        &m.scheme_code_13, &m.border_flux_code,   &m.border_first_code, &m.scheme_code_17,
        &m.friction_code,  &m.scheme_code_20,     &m.scheme_code_21,    &m.scheme_code_22,
        &m.scheme_code_41, &m.scheme_code_42}) {
    *code = 99;
  }
  // A flag has just two values: true reveals the kinds that clear it, and is what kinds 23 and 28,
  // which name no relation field, must keep.
  m.relation_flag = true;
  m.relation_weight = 0.125;
  m.update_mesh = 99;
  m.update_every = 77;
  // 99 also fits a std::int8_t, whose largest value is 127, and lies well above the largest
  // expected count, 10.
  for (std::int8_t* count :
       {&m.unknown_count, &m.node_value_count, &m.extra_unknown_count, &m.border_unknown_count,
        &m.border_derivative_count, &m.node_array_size_a, &m.border_flux_count,
        &m.node_array_size_b, &m.relation_count, &m.further_size_setting_1,
        &m.further_size_setting_2, &m.border_record_count, &m.border_extra_count,
        &m.extra_node_value_count}) {
    *count = 99;
  }
  // Three entries, where the expectations that replace the list have {0} or {2, 2}: a list only
  // partly overwritten still shows by its length or a remaining 9.
  m.relation_kinds = {9, 9, 9};
  m.extra_values_flag = 1;
}

// Sets named fields of an expectation; a name the snapshot does not hold
// fails the test (a misspelt field would otherwise pass unseen).
class Expect {
 public:
  // Keeps a reference, not a copy: settings go straight into the caller's Imposed, which must
  // outlive this object.
  explicit Expect(Imposed& e) : e_(e) {}
  // Returns itself so that settings chain. A later setting of a name replaces the earlier one,
  // which lets a kind call a group first and then override parts of it. EXPECT_TRUE is not fatal,
  // so the case runs on after an unknown name.
  Expect& operator()(const std::string& name, double value) {
    EXPECT_TRUE(e_.fields.count(name) == 1) << "no field " << name;
    e_.fields[name] = value;
    return *this;
  }
  // The place in the list gives the code's number, and a negative entry is skipped but still
  // counted: {11, 16, kKeep, 13, ...} sets codes 1, 2 and 4 and leaves 3 at the poisoned 99.
  Expect& codes_1_to_9(std::initializer_list<int> values) {
    int c = 0;
    for (int v : values) {
      ++c;
      if (v >= 0) (*this)("scheme_code_" + std::to_string(c), v);
    }
    return *this;
  }

 private:
  Imposed& e_;
};

Expect want(Imposed& e) {
  return Expect(e);
}

constexpr int kKeep = -1;  // a scheme code the kind leaves as it is

// The groups the model tables name.
void relation_defaults(Imposed& e) {
  want(e)("relation_flag", 0)("relation_weight", 0)("relation_count", 0);
  // One entry of 0, not an empty list, although relation_count is 0.
  e.relation_kinds = {0};
}
// scheme_code_42 is not of this group: it is expected to stay at 99 except for kind 201 with
// turbulence model 2 or 3.
void counter_defaults(Imposed& e) {
  want(e)("scheme_code_39", 0)("scheme_code_40", 0)("border_record_count", 0)("scheme_code_41", 0);
}
// Fits only the kinds whose friction_code becomes 1. Kinds 23 and 28 keep theirs and kind 202 sets
// 4, so they set the two update fields themselves.
void update_defaults(Imposed& e) {
  want(e)("friction_code", 1)("update_mesh", 1)("update_every", 1);
}

// The kind decides border_derivative_count, border_flux_code and scheme_code_17; water age decides
// node_value_count alone, 5 with it and 4 without. As update_defaults is not called, update_every
// must stay at 77, and extra_node_value_count, not named here, at 99.
void kinds_4_5(Imposed& e, int kind, bool water_age) {
  want(e)("model_code", 21).codes_1_to_9({1, 6, 8, 3, 4, 5, 7, 42, 51});
  relation_defaults(e);
  counter_defaults(e);
  want(e)("unknown_count", 5)("node_value_count", water_age ? 5 : 4)("extra_unknown_count", 0)(
      "border_unknown_count", 2)("border_derivative_count", kind == 4 ? 5 : 6)(
      "node_array_size_a", 1)("border_flux_count", 2)("node_array_size_b", 0)("border_extra_count",
                                                                              4);
  // The codes are unsigned, so 255 comes back from the snapshot as 255, not as -1.
  want(e)("node_equation_code", 70)("first_step_code", 255)("scheme_code_12", 70)(
      "scheme_code_13", 255)("border_flux_code", kind == 4 ? 120 : 121)(
      "scheme_code_17", kind == 4 ? 120 : 121)("border_first_code", 255)("friction_code", 255)(
      "scheme_code_20", 1)("scheme_code_21", 1)("scheme_code_22", 2)("update_mesh", 0);
}

// The base of kinds 20, 27, 270, 6, 7 and 201, which call it first and override it afterwards. It
// leaves node_equation_code, first_step_code and scheme_code_17 at 99, so a kind built on it has
// to state all three.
void shallow_water_common(Imposed& e) {
  want(e)("model_code", 21).codes_1_to_9({1, 6, 8, 3, 4, 5, 7, 42, 51});
  relation_defaults(e);
  counter_defaults(e);
  update_defaults(e);
  want(e)("unknown_count", 4)("node_value_count", 3)("extra_unknown_count", 0)(
      "border_unknown_count", 1)("border_derivative_count", 4)("node_array_size_a", 3)(
      "border_flux_count", 6)("node_array_size_b", 6)("border_extra_count", 3)(
      "extra_node_value_count", 1);
  want(e)("scheme_code_12", 3)("scheme_code_13", 5)("border_flux_code", 4)("border_first_code", 5);
}

struct KindCase {
  std::string name;
  std::int32_t kind;
  bool water_age = false;
  std::int8_t turbulence = 0;
  // Turns the snapshot of the poisoned model into the expected result; a field it does not mention
  // is thereby expected unchanged.
  std::function<void(Imposed&)> expected;  // from the poisoned state
};

// The cases run after this function has returned, so the lambdas capture by value: a reference to
// a loop variable such as `kind` would dangle by then.
std::vector<KindCase> kind_cases() {
  std::vector<KindCase> cases;
  for (const int kind : {4, 5}) {
    for (const bool age : {false, true}) {
      cases.push_back({"kind " + std::to_string(kind) + (age ? " with" : " without") + " water age",
                       kind, age, 0, [=](Imposed& e) { kinds_4_5(e, kind, age); }});
    }
  }
  cases.push_back({"kind 20", 20, false, 0, [](Imposed& e) {
                     shallow_water_common(e);
                     want(e)("node_equation_code", 1)("first_step_code", 2)("scheme_code_17", 6);
                   }});
  cases.push_back({"kind 27", 27, false, 0, [](Imposed& e) {
                     shallow_water_common(e);
                     // These must follow the base call to win over it: node_value_count goes from
                     // 3 to 4, border_flux_count from 6 to 5, scheme_code_12 from 3 to 36.
                     want(e)("node_value_count", 4)("border_flux_count", 5)("scheme_code_12", 36)(
                         "border_flux_code", 10)("node_equation_code", 11)("first_step_code", 21)(
                         "scheme_code_17", 11);
                   }});
  cases.push_back({"kind 270", 270, false, 0, [](Imposed& e) {
                     shallow_water_common(e);
                     // Same as kind 27 but for three fields: unknown_count is 5 instead of 4,
                     // border_flux_code 103 instead of 10, scheme_code_17 113 instead of 11.
                     want(e)("node_value_count", 4)("border_flux_count", 5)("scheme_code_12", 36)(
                         "node_equation_code", 11)("first_step_code", 21)("unknown_count", 5)(
                         "border_flux_code", 103)("scheme_code_17", 113);
                   }});
  cases.push_back({"kind 6", 6, false, 0, [](Imposed& e) {
                     shallow_water_common(e);
                     want(e)("model_code", 25)("border_flux_count", 5)("node_equation_code", 13)(
                         "first_step_code", 201)("scheme_code_12", 30)("border_flux_code", 44)(
                         "scheme_code_17", 64);
                   }});
  cases.push_back({"kind 7", 7, false, 0, [](Imposed& e) {
                     shallow_water_common(e);
                     // Against kind 6, first_step_code is 202 instead of 201 and four counts
                     // differ; the other fields are the same.
                     want(e)("model_code", 25)("node_value_count", 1)("border_unknown_count", 3)(
                         "border_flux_count", 3)("node_array_size_b", 5)("node_equation_code", 13)(
                         "first_step_code", 202)("scheme_code_12", 30)("border_flux_code", 44)(
                         "scheme_code_17", 64);
                   }});
  // Kind 201 by turbulence model: 2 and 3, 1, then 0 (any other model alike).
  const auto kind_201 = [](Imposed& e) {
    // Shared by the five turbulence cases. node_equation_code and scheme_code_17 are still at 99
    // afterwards, so each case must set them.
    shallow_water_common(e);
    want(e)("first_step_code", 2)("border_derivative_count", 6);
  };
  for (const int model : {2, 3}) {
    cases.push_back({"kind 201, turbulence " + std::to_string(model), 201, false,
                     static_cast<std::int8_t>(model), [=](Imposed& e) {
                       kind_201(e);
                       // Models 2 and 3 share their counts and differ in four codes, each one
                       // higher for model 3.
                       const bool two = model == 2;
                       want(e)("node_value_count", 8)("border_flux_count", 8)("scheme_code_42", 7)(
                           "extra_unknown_count", 2)("node_equation_code", two ? 102 : 103)(
                           "scheme_code_12", two ? 32 : 33)("border_flux_code", two ? 41 : 42)(
                           "scheme_code_17", two ? 61 : 62);
                     }});
  }
  cases.push_back({"kind 201, turbulence 1", 201, false, 1, [=](Imposed& e) {
                     kind_201(e);
                     // border_flux_code is not overridden and keeps the base's 4, while the three
                     // counts repeat the base's values.
                     want(e)("node_value_count", 3)("border_flux_count", 6)(
                         "extra_unknown_count", 0)("node_equation_code", 101)("scheme_code_12", 31)(
                         "scheme_code_17", 6);
                   }});
  for (const int model : {0, 4}) {
    cases.push_back({"kind 201, turbulence " + std::to_string(model), 201, false,
                     static_cast<std::int8_t>(model), [=](Imposed& e) {
                       // scheme_code_12 and border_flux_code keep the base's 3 and 4. Model 4
                       // stands for a value outside 1 to 3, which must give the same scheme as 0.
                       kind_201(e);
                       want(e)("node_value_count", 3)("border_flux_count", 6)(
                           "node_equation_code", 1)("scheme_code_17", 6);
                     }});
  }
  cases.push_back(
      {"kind 21", 21, false, 0, [](Imposed& e) {
         // Scheme codes 3 and 8 must survive at 99. The relation and counter fields take values of
         // this kind's own, so neither of those default groups is called.
         want(e)("model_code", 22).codes_1_to_9({11, 16, kKeep, 13, 41, 5, 7, kKeep, 51});
         want(e)("relation_flag", 1)("relation_weight", 0.5)("relation_count", 2);
         e.relation_kinds = {2, 2};
         want(e)("unknown_count", 4)("node_value_count", 4)("extra_unknown_count", 0)(
             "border_unknown_count", 1)("border_derivative_count", 4)("node_array_size_a", 3)(
             "border_flux_count", 6)("node_array_size_b", 6)("border_extra_count", 3)(
             "scheme_code_39", 1)("scheme_code_40", 3)("border_record_count", 5)("scheme_code_41",
                                                                                 3);
         want(e)("node_equation_code", 1)("first_step_code", 2)("scheme_code_12", 3)(
             "scheme_code_13", 5)("border_flux_code", 13)("border_first_code", 5)("scheme_code_17",
                                                                                  6);
         update_defaults(e);
       }});
  cases.push_back(
      {"kind 22", 22, false, 0, [](Imposed& e) {
         // relation_defaults cannot serve this kind: it would also replace relation_kinds,
         // expected here to remain {9, 9, 9}.
         want(e)("model_code", 24).codes_1_to_9({21, 6, kKeep, 3, 4, 5, 7, kKeep, kKeep});
         // The relation kinds stay.
         want(e)("relation_flag", 0)("relation_weight", 0)("relation_count", 0);
         counter_defaults(e);
         // extra_unknown_count, border_derivative_count and extra_node_value_count are not named,
         // so they are expected at 99.
         want(e)("unknown_count", 4)("node_value_count", 3)("border_unknown_count", 1)(
             "node_array_size_a", 3)("border_flux_count", 6)("node_array_size_b", 6)(
             "border_extra_count", 3);
         want(e)("node_equation_code", 1)("first_step_code", 2)("scheme_code_12", 3)(
             "scheme_code_13", 5)("border_flux_code", 4)("border_first_code", 5)("scheme_code_17",
                                                                                 6);
         update_defaults(e);
       }});
  // The two kinds differ in node_value_count alone: 2 for 23, 3 for 28. Neither the relation nor
  // the counter group is called, so those fields must keep their poisoned values.
  for (const int kind : {23, 28}) {
    cases.push_back(
        {"kind " + std::to_string(kind), kind, false, 0, [=](Imposed& e) {
           want(e)("model_code", 23).codes_1_to_9({31, 36, kKeep, 3, 4, 5, 7, kKeep, kKeep});
           want(e)("unknown_count", 5)("node_value_count", kind == 23 ? 2 : 3)(
               "border_unknown_count", 1)("node_array_size_a", 1)("border_flux_count", 2)(
               "node_array_size_b", 1)("border_extra_count", 3);
           want(e)("node_equation_code", 1)("first_step_code", 2)("scheme_code_12", 3)(
               "scheme_code_13", 5)("border_flux_code", 4)("border_first_code", 5)("scheme_code_17",
                                                                                   6);
           // friction_code stays.
           want(e)("update_mesh", 1)("update_every", 1);
         }});
  }
  cases.push_back({"kind 26", 26, false, 0, [](Imposed& e) {
                     // Codes 3 and 8 stay, which rules out shallow_water_common: it sets both, and
                     // a kept value could not be recovered after it.
                     want(e)("model_code", 21).codes_1_to_9({1, 6, kKeep, 3, 4, 5, 7, kKeep, 51});
                     relation_defaults(e);
                     counter_defaults(e);
                     want(e)("unknown_count", 4)("node_value_count", 3)("extra_unknown_count", 0)(
                         "border_unknown_count", 1)("border_derivative_count", 4)(
                         "node_array_size_a", 3)("border_flux_count", 7)("node_array_size_b", 6)(
                         "border_extra_count", 3);
                     want(e)("node_equation_code", 12)("first_step_code", 2)("scheme_code_12", 4)(
                         "scheme_code_13", 5)("border_flux_code", 8)("border_first_code", 5)(
                         "scheme_code_17", 9);
                     update_defaults(e);
                   }});
  cases.push_back({"kind 202", 202, false, 0, [](Imposed& e) {
                     // Of the base's nine codes only scheme_code_5 differs: 43 instead of 4.
                     want(e)("model_code", 21).codes_1_to_9({1, 6, 8, 3, 43, 5, 7, 42, 51});
                     relation_defaults(e);
                     counter_defaults(e);
                     want(e)("unknown_count", 6)("node_value_count", 9)("extra_unknown_count", 2)(
                         "border_unknown_count", 2)("border_derivative_count", 10)(
                         "node_array_size_a", 5)("border_flux_count", 10)("node_array_size_b", 6)(
                         "border_extra_count", 3)("extra_node_value_count", 1);
                     want(e)("node_equation_code", 104)("first_step_code", 200)(
                         "scheme_code_12", 34)("scheme_code_13", 5)("border_flux_code", 43)(
                         "border_first_code", 5)("scheme_code_17", 63)("friction_code", 4)(
                         "update_mesh", 1)("update_every", 1);
                   }});
  // Not a kind of the model: nothing changes.
  for (const int kind : {0, 1, 24, 203}) {
    // The empty expectation leaves the snapshot as taken, so a write to one of its fields that
    // changes the value fails the case. 24 lies between listed kinds, 203 just past the last.
    cases.push_back({"unlisted kind " + std::to_string(kind), kind, false, 0, [](Imposed&) {}});
  }
  return cases;
}

// Each case has a fresh model, so nothing carries over from the kind before. The expectation is
// the poisoned snapshot with the kind's table applied, which catches a missing setting as well as
// an unwanted one.
TEST(ImposeModelParameters2DFV, EveryKindSetsItsTableAndLeavesTheRest) {
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    MODEL_2D_FV model;
    poison(model);
    model.model_kind = c.kind;
    model.water_age = c.water_age;
    model.turbulence_model = c.turbulence;
    // Taken once the inputs are set: it holds water_age and turbulence_model too, and an earlier
    // snapshot could differ from the final one in these.
    Imposed want = imposed(model);
    c.expected(want);
    model.impose_model_parameters();
    const Imposed got = imposed(model);
    EXPECT_TRUE(got == want) << describe_difference(got, want);
  }
}

// Kind 20 has a table and kind 24 has none: the line is due in both cases, so it must not depend
// on the kind being recognised.
TEST(ImposeModelParameters2DFV, WritesItsLineToTheRunLogFirst) {
  test::TempDir dir;
  for (const int kind : {20, 24}) {
    MODEL_2D_FV model;
    model.model_kind = kind;
    model.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
    model.impose_model_parameters();
    // Closed before the file is read back, so that no text is left waiting in a buffer.
    model.logs[0].close_log_file();
    EXPECT_NE(test::read_file(dir.file("run.log")).find("Impose model parameters"),
              std::string::npos)
        << "kind " << kind;
  }
}

}  // namespace
}  // namespace vorozo
