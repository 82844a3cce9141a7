// Lambert 72 as PROJ's cct computes it: the same conic (PROJ's lcc has no
// rotation term, so the rotation becomes the central meridian lon_0 =
// lambda0 + alpha / n) followed by PROJ's standard Molodensky step with the
// same five parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vorozo::test {

struct Point {
  double a, b;
};

inline std::string degrees_text(double radians) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", radians * 180.0 / std::numbers::pi);
  return text;
}

// The projection's published constants, written as PROJ wants them.
inline std::string proj_pipeline() {
  const double n = 0.7716421930389248;
  const double lambda0 = 0.076042943, alpha = 0.000142043;
  return "+proj=pipeline +step +inv +proj=lcc +ellps=intl +lat_1=" + degrees_text(0.869755754) +
         " +lat_2=" + degrees_text(0.893026811) +
         " +lat_0=90 +lon_0=" + degrees_text(lambda0 + alpha / n) +
         " +x_0=150000.01256 +y_0=5400088.4378"
         " +step +proj=molodensky +ellps=intl +dx=-125.8 +dy=79.9 +dz=-100.5 +da=-251"
         " +df=-1.4192702e-5";
}

// Runs cct on the points (forward, or inverse with -I) and returns its first
// two output columns. Fails the test when cct cannot be run.
inline std::vector<Point> run_cct(const std::vector<Point>& points, bool inverse) {
  const TempDir dir;
  const std::string in = dir / "in.txt";
  const std::string out = dir / "out.txt";
  {
    std::ostringstream f;
    f.precision(17);
    for (const Point& p : points) f << p.a << ' ' << p.b << " 0 0\n";
    write_file(in, f.str());
  }

  std::vector<std::string> args = {"cct", "-d", "12", "-o", out};
  if (inverse) args.push_back("-I");
  std::istringstream words(proj_pipeline());
  for (std::string w; words >> w;) args.push_back(w);
  args.push_back(in);
  const ProgramResult cct = tool_result(args, "proj-bin");
  if (cct.exit_status == -1) return {};  // not installed: the test has failed already
  if (!cct.succeeded()) {
    ADD_FAILURE() << "cct failed with status " << cct.exit_status << ":\n" << cct.output;
    return {};
  }

  std::vector<Point> result;
  std::istringstream f(read_file(out));
  for (std::string line; std::getline(f, line);) {
    std::istringstream fields(line);
    Point p{};
    if (fields >> p.a >> p.b) result.push_back(p);
  }
  if (result.size() != points.size()) {
    ADD_FAILURE() << "cct gave " << result.size() << " points for " << points.size();
    return {};
  }
  return result;
}

}  // namespace vorozo::test
