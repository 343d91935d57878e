// The unit direction of an angle in degrees, computed by this game's own code rather than the C
// library's sin and cos: those differ between systems in the last bits (one uses the processor's x87
// instructions), and a pie's edge must take the same pixels everywhere. Only additions, subtractions,
// multiplications and one division in double precision, each rounded once (no fused multiply-add), so
// every IEEE-754 machine gets the same bits.
//
// Counter-clockwise from +x with y up. Multiples of 90 degrees are exact (a radius at 270 is exactly
// vertical), odd multiples of 45 degrees give components of exactly equal size (a pixel on the
// diagonal lies exactly on the edge), and other angles are within a few units in the last place of the
// true cosine and sine.
#pragma once

namespace platform {

void UnitDirection(double degrees, double* ux, double* uy);

}  // namespace platform
