#include "platform/unit_direction.h"

#include <cmath>

namespace platform {

namespace {

// cos and sin of t degrees for t in [0, 45]: Taylor series in radians, whose terms beyond the last
// kept one are below 1e-19 for |x| <= pi/4, evaluated by Horner's rule.
void CosSinUpTo45(double t, double* c, double* s) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  const double x = t * kRadiansPerDegree;
  const double x2 = x * x;
  double sp = 1.0 / 355687428096000.0;          // 1/17!
  sp = 1.0 / 1307674368000.0 - x2 * sp;          // 1/15!
  sp = 1.0 / 6227020800.0 - x2 * sp;             // 1/13!
  sp = 1.0 / 39916800.0 - x2 * sp;               // 1/11!
  sp = 1.0 / 362880.0 - x2 * sp;                 // 1/9!
  sp = 1.0 / 5040.0 - x2 * sp;                   // 1/7!
  sp = 1.0 / 120.0 - x2 * sp;                    // 1/5!
  sp = 1.0 / 6.0 - x2 * sp;                      // 1/3!
  *s = x - x * (x2 * sp);
  double cp = 1.0 / 6402373705728000.0;          // 1/18!
  cp = 1.0 / 20922789888000.0 - x2 * cp;         // 1/16!
  cp = 1.0 / 87178291200.0 - x2 * cp;            // 1/14!
  cp = 1.0 / 479001600.0 - x2 * cp;              // 1/12!
  cp = 1.0 / 3628800.0 - x2 * cp;                // 1/10!
  cp = 1.0 / 40320.0 - x2 * cp;                  // 1/8!
  cp = 1.0 / 720.0 - x2 * cp;                    // 1/6!
  cp = 1.0 / 24.0 - x2 * cp;                     // 1/4!
  cp = 0.5 - x2 * cp;                            // 1/2!
  *c = 1.0 - x2 * cp;
}

}  // namespace

void UnitDirection(double degrees, double* ux, double* uy) {
  double d = std::fmod(degrees, 360.0);  // exact
  if (d < 0) d += 360.0;
  if (d >= 360.0) d -= 360.0;
  int quadrant = static_cast<int>(d / 90.0);
  if (quadrant > 3) quadrant = 3;
  const double rest = d - 90.0 * quadrant;  // exact: d and 90 * quadrant are close
  double c = 1.0, s = 0.0;
  if (rest == 45.0) {
    c = s = 0.70710678118654752440;  // the square root of one half, rounded
  } else if (rest < 45.0) {
    CosSinUpTo45(rest, &c, &s);
  } else {
    CosSinUpTo45(90.0 - rest, &s, &c);  // 90 - rest is exact for rest in [45, 90]
  }
  switch (quadrant) {
    case 0: *ux = c; *uy = s; break;
    case 1: *ux = -s; *uy = c; break;
    case 2: *ux = -c; *uy = -s; break;
    default: *ux = s; *uy = -c; break;
  }
}

}  // namespace platform
