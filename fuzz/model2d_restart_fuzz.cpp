// seeds: fuzz/seeds/model2d_restart_fuzz/*
// A run restarted on the results set on disk, which it continues. The first
// byte says which file of the set the rest of the input replaces (header,
// index, depths, discharges along x and y); the others are a set of two
// steps that the model below wrote. Only the library's errors may leave the
// restart; when it takes the set, the step it appends reads back as the
// model's state, and every step stored before reads back as it did (or
// fails as it did).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "results/results_set.hpp"

namespace {

using namespace vorozo;

constexpr std::array<const char*, 5> extensions = {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"};
constexpr std::int32_t kNbx = 6;  // the grid of the model, its ring included
constexpr std::int32_t kNby = 5;
constexpr std::size_t kCells = kNbx * kNby;

// 4 x 3 computed cells inside a ring; some dry, the others wet.
std::unique_ptr<MODEL_2D_FV> restart_model(const std::string& dir, double shift) {
  auto model = test::make_model_2d_fv();
  const auto mask = test::ring_mask(kNbx, kNby, 1.0, 1.0);
  test::build_model_2d_fv(*model, *mask);
  model->fill_lists_2d_fv();
  std::int32_t k = 0;
  for (NODE_2D_FV* node : model->all_nodes) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    u[1].previous_value = 0.25 * ((k + static_cast<std::int32_t>(shift)) % 3);
    u[2].previous_value = 0.1 * k + shift;
    u[3].previous_value = -0.05 * k;
    node->wet = u[1].previous_value > 1e-5;
    ++k;
  }
  model->first_state_done = true;
  model->output_directory = dir;
  model->input_directory = dir;
  model->precision = 4;
  model->write_type = 2;
  model->write_frequency = 1.0;
  return model;
}

// The two steps the model writes from time 0: the set every input varies.
const std::array<std::string, 5>& valid_set() {
  static const std::array<std::string, 5> files = [] {
    std::array<std::string, 5> f;
    for (std::size_t i = 0; i < f.size(); ++i) {
      f[i] = read_binary_file(std::string(VOROZO_SOURCE_DIR) + "/tests/data/model2d/restart/bloc1" +
                              extensions[i]);
    }
    return f;
  }();
  return files;
}

struct StepRead {
  bool read = false;
  double time = 0.0;
  std::int32_t iteration = 0;
  std::vector<float> h, qx, qy;
  // Bit for bit: a NaN stored reads back as that NaN.
  bool operator==(const StepRead& o) const {
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    return read == o.read && std::memcmp(&time, &o.time, sizeof time) == 0 &&
           iteration == o.iteration && same(h, o.h) && same(qx, o.qx) && same(qy, o.qy);
  }
};

// Step n of the set as the library reads it, or that it fails.
StepRead read_step(const std::string& stem, std::int32_t n) {
  StepRead s;
  fuzz::accept_errors([&] {
    QUOR_RESULTS set;
    set.set_stem(stem);
    std::vector<float> h(kCells), qx(kCells), qy(kCells);
    set.read_step_depth_and_discharges(n, 1, kNbx, kNby, h, qx, qy);
    s.time = set.step_record.time;
    s.iteration = set.step_record.step_number;
    s.h = std::move(h);
    s.qx = std::move(qx);
    s.qy = std::move(qy);
    s.read = true;
  });
  return s;
}

std::int32_t stored_steps(const std::string& stem) {
  std::int32_t n = -1;
  fuzz::accept_errors([&] {
    QUOR_RESULTS set;
    set.set_stem(stem);
    n = set.get_nb_steps_quor_results();
  });
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::size_t replaced = data[0] % extensions.size();
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_set()[i],
                    std::string("bloc1") + extensions[i]);
  }
  const std::string stem = fuzz::folder().file("bloc1");
  const std::int32_t before = stored_steps(stem);
  std::vector<StepRead> first;
  for (std::int32_t n = 1; n <= std::min(before, 4); ++n) first.push_back(read_step(stem, n));

  const std::unique_ptr<MODEL_2D_FV> model = restart_model(fuzz::folder().path() + "/", 2.0);
  model->current_time = 5.5;
  model->iteration = 40;
  bool continued = false;
  fuzz::accept_errors([&] {
    model->prepare_restart_2d_fv();
    fuzz::check(model->last_write_time == 6.0, "the next output time after 5.5 s is not 6 s");
    model->write_results_step_2d_fv();
    continued = true;
  });
  if (!continued) return 0;

  const std::int32_t after = stored_steps(stem);
  const std::int32_t kept = std::max(before, 0);
  fuzz::check(after == kept + 1, "the restart did not append one step after the stored ones");
  for (std::size_t n = 0; n < first.size(); ++n) {
    fuzz::check(read_step(stem, static_cast<std::int32_t>(n + 1)) == first[n],
                "a stored step reads back otherwise after the restart appended one");
  }
  const StepRead added = read_step(stem, after);
  fuzz::check(added.read, "the appended step does not read back");
  fuzz::check(added.time == 5.5 && added.iteration == 40, "the appended step has another time");
  std::vector<float> h(kCells, 0.0F), qx(kCells, 0.0F), qy(kCells, 0.0F);
  for (const NODE_2D_FV* node : model->all_nodes) {
    if (!node->wet) continue;
    const std::size_t c = static_cast<std::size_t>((node->index_j - 1) * kNbx + node->index_i - 1);
    const std::span<const UNKNOWNS_NODE> u = node->unknowns();
    h[c] = static_cast<float>(u[1].previous_value);
    qx[c] = static_cast<float>(u[2].previous_value);
    qy[c] = static_cast<float>(u[3].previous_value);
  }
  fuzz::check(added.h == h && added.qx == qx && added.qy == qy,
              "the appended step reads back other values than the model's");
  return 0;
}
