// PROVISIONAL: sine and cosine through the platform's libm, until the exact
// version replaces it.
#include <cmath>

#include "boundary/support.h"

static Fract ToFract(double v) { return Fract(std::llround(v * 1073741824.0) > 0x7FFFFFFF ? 0x7FFFFFFF : std::llround(v * 1073741824.0)); }

extern "C" {
Fract FracSin(Fixed angle) { return ToFract(std::sin(angle / 65536.0)); }
Fract FracCos(Fixed angle) { return ToFract(std::cos(angle / 65536.0)); }
}
