// seeds: fuzz/seeds/network1d_param_file_fuzz/*
// Option files of the 1-D network, grouped or one value per line: only the
// library's errors may leave the reader, the options it accepts are ones a
// run can use, and, written as a grouped file, they read back the same.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "parameters/param_set.hpp"

namespace {

using namespace vorozo;

using Model = std::unique_ptr<NETWORK_1D_FV_PW>;

bool same_real(double a, double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// The options the catalogue writes from the fields (it writes constants for
// the switches and no third weight).
bool same_options(const Model& a, const Model& b) {
  const auto r = same_real;
  bool same = a->max_iterations == b->max_iterations && r(a->end_time, b->end_time) &&
              r(a->round_time, b->round_time) && r(a->current_time, b->current_time) &&
              r(a->write_frequency, b->write_frequency) && a->write_type == b->write_type &&
              a->reconstruction == b->reconstruction && a->limiter == b->limiter &&
              r(a->limiter_tolerance, b->limiter_tolerance) && a->rk_stages == b->rk_stages &&
              r(a->courant_number, b->courant_number) && r(a->max_froude, b->max_froude) &&
              a->friction_law == b->friction_law;
  if (same && a->rk_stages == 2) same = r(a->rk_coefficients[1], b->rk_coefficients[1]);
  return same;
}

// What the run needs of the options it is given.
void check_usable(const NETWORK_1D_FV_PW& m) {
  fuzz::check(std::isfinite(m.end_time) && std::isfinite(m.current_time),
              "times a run cannot use were accepted");
  fuzz::check(m.courant_number > 0.0 && m.courant_number <= 1.0,
              "a Courant number outside (0, 1] was accepted");
  fuzz::check(m.write_frequency > 0.0 && std::isfinite(m.write_frequency),
              "a write interval a run cannot use was accepted");
  fuzz::check(m.max_froude > 0.0 && std::isfinite(m.max_froude),
              "a Froude limit a run cannot use was accepted");
  fuzz::check(m.round_time >= 0.0 && std::isfinite(m.round_time),
              "a round time a run cannot use was accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "river.param");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Model>(
        path,
        [](const std::string& from, Model& m) {
          m = std::make_unique<NETWORK_1D_FV_PW>();
          m->simulation_stem = from.substr(0, from.size() - 6);
          m->read_parameters_1d_fv();
          check_usable(*m);
        },
        [](const std::string& to, const Model& m) {
          DYNAMIC_LIST_OF_GROUP set;
          m->parameters_catalogue_1d_fv(set);
          // One stage reads no weight: a weight left in the file is unread.
          DYNAMIC_LIST_OF_GROUP kept;
          for (int g = 1; g <= set.count(); ++g) {
            kept.add_group(set.group(g).name());
            for (const auto& p : set.group(g).params()) {
              if (m->rk_stages == 1 && p.name.starts_with("RK Coeff")) continue;
              kept.update_param_group(p.value, p.name, p.comment);
            }
          }
          kept.write_param_file(to);
        },
        same_options, "1-D options", ".param");
  });
  return 0;
}
