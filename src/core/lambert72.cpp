#include "core/lambert72.hpp"

#include <cmath>

namespace vorozo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;
constexpr double kRadians = kPi / 180.0;

// International 1924 ellipsoid.
constexpr double kA = 6378388.0;
constexpr double kF = 1.0 / 297.0;

// Projection of the Belgian Datum 1972.
constexpr double kPhi1 = 0.869755754;  // 49 deg 50 min 0.00204 s
constexpr double kPhi2 = 0.893026811;  // 51 deg 10 min 0.00204 s
constexpr double kPhi0 = kPi / 2.0;
constexpr double kLambda0 = 0.076042943;  // 4 deg 21 min 24.983 s east
constexpr double kAlpha = 0.000142043;    // rotation correction, 29.2985 s
constexpr double kE0 = 150000.01256;
constexpr double kN0 = 5400088.4378;

// Latitude iteration stops once a round moves less than this (radians).
constexpr double kLatitudeStep = 2.77777e-8;

// Belgian Datum 1972 to WGS84; the reverse shift uses the opposite signs.
struct DatumShift {
  double dx, dy, dz, da, df;
};
constexpr DatumShift kToWgs84{-125.8, 79.9, -100.5, -251.0, -1.4192702e-5};
constexpr DatumShift kFromWgs84{125.8, -79.9, 100.5, 251.0, 1.4192702e-5};

struct Conic {
  double e2, e;
  double n, aF, rho0;
};

double conformal_t(double phi, double e) {
  const double es = e * std::sin(phi);
  return std::tan(kPi / 4.0 - phi / 2.0) / std::pow((1.0 - es) / (1.0 + es), e / 2.0);
}

Conic make_conic() {
  Conic c{};
  const double b = kA * (1.0 - kF);
  c.e2 = (kA * kA - b * b) / (kA * kA);
  c.e = std::sqrt(c.e2);
  const auto m = [&](double phi) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1.0 - c.e2 * s * s);
  };
  const double m1 = m(kPhi1), m2 = m(kPhi2);
  const double t1 = conformal_t(kPhi1, c.e), t2 = conformal_t(kPhi2, c.e);
  c.n = std::log(m1 / m2) / std::log(t1 / t2);
  const double F = m1 / (c.n * std::pow(t1, c.n));
  c.aF = kA * F;
  c.rho0 = c.aF * std::pow(conformal_t(kPhi0, c.e), c.n);  // 0: the origin is the pole
  return c;
}

const Conic& conic() {
  static const Conic c = make_conic();
  return c;
}

// Standard Molodensky shift at height 0, evaluated on the International 1924
// values whatever the direction.
void molodensky(const DatumShift& s, const Conic& c, double& phi, double& lambda) {
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double sl = std::sin(lambda), cl = std::cos(lambda);
  const double w = 1.0 - c.e2 * sp * sp;
  const double rn = kA / std::sqrt(w);
  const double rm = kA * (1.0 - c.e2) / std::pow(w, 1.5);
  const double dphi =
      (-s.dx * sp * cl - s.dy * sp * sl + s.dz * cp + s.da * rn * c.e2 * sp * cp / kA +
       s.df * (rm / (1.0 - kF) + (1.0 - kF) * rn) * sp * cp) /
      rm;
  const double dlambda = (-s.dx * sl + s.dy * cl) / (rn * cp);
  phi += dphi;
  lambda += dlambda;
}

}  // namespace

void lambert72_to_wgs84(double x, double y, double& longitude, double& latitude) {
  const Conic& c = conic();
  const double dx = x - kE0;
  const double dy = kN0 + c.rho0 - y;
  const double theta = std::atan(dx / dy);
  const double rho = std::sqrt(dx * dx + dy * dy);
  const double t = std::pow(rho / c.aF, 1.0 / c.n);

  double lambda = (theta + kAlpha) / c.n + kLambda0;

  // Fixed point; a non-finite step (NaN input) ends it as well.
  double phi = kPi / 2.0 - 2.0 * std::atan(t);
  for (;;) {
    const double es = c.e * std::sin(phi);
    const double next =
        kPi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), c.e / 2.0));
    const double step = std::fabs(next - phi);
    phi = next;
    if (!(step > kLatitudeStep)) break;
  }

  molodensky(kToWgs84, c, phi, lambda);
  longitude = lambda * kDegrees;
  latitude = phi * kDegrees;
}

void wgs84_to_lambert72(double longitude, double latitude, double& x, double& y) {
  const Conic& c = conic();
  double lambda = longitude * kRadians;
  double phi = latitude * kRadians;
  molodensky(kFromWgs84, c, phi, lambda);

  const double t = conformal_t(phi, c.e);
  const double rho = c.aF * std::pow(t, c.n);
  const double theta = c.n * (lambda - kLambda0) - kAlpha;
  x = kE0 + rho * std::sin(theta);
  y = kN0 + c.rho0 - rho * std::cos(theta);
}

}  // namespace vorozo
