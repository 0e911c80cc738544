#include "research/handwriting/features/time_repair.h"

#include <cfloat>

#include "base/port/logging.h"

namespace research_handwriting {
namespace {

// Equal unless one is ordered below the other: NaN counts as equal to anything.
bool SameCoordinate(float a, float b) { return !(a < b) && !(a > b); }

// Removes points equal to their predecessor whose time does not increase; returns the number
// dropped. The stroke keeps only x, y, t and pressure (its pen flag returns to the default).
int EraseDuplicates(Stroke* stroke) {
  const Stroke old = *stroke;
  stroke->Clear();
  int dropped = 0;
  for (int i = 0; i < old.t_size(); ++i) {
    const bool has_y = i < old.y_size();
    if (i >= 1 && has_y && SameCoordinate(old.x(i), old.x(i - 1)) &&
        SameCoordinate(old.y(i), old.y(i - 1)) && old.t(i - 1) >= old.t(i)) {
      ++dropped;
      continue;
    }
    stroke->add_x(old.x(i));
    if (has_y) stroke->add_y(old.y(i));
    stroke->add_t(old.t(i));
    if (i < old.pressure_size()) stroke->add_pressure(old.pressure(i));
  }
  return dropped;
}

}  // namespace

void ShiftTimeToZero(Ink* ink) {
  if (ink->strokes_size() == 0 || ink->strokes(0).t_size() == 0) return;
  const float t0 = ink->strokes(0).t(0);
  for (Stroke& stroke : *ink->mutable_strokes()) {
    for (float& t : *stroke.mutable_t()) t -= t0;
  }
}

void HallucinateTime(float step, Ink* ink) {
  int k = 0;
  for (Stroke& stroke : *ink->mutable_strokes()) {
    if (stroke.t_size() > 0) {
      LOG(ERROR) << "Hallucinating time for a stroke with stroke->t_size() = " << stroke.t_size()
                 << "; clearing it.";
      stroke.clear_t();
    }
    for (int i = 0; i < stroke.x_size(); ++i, ++k) stroke.add_t(static_cast<float>(k) * step);
  }
}

void SanitizeTime(const Ink& input, float fraction, float step, bool erase_duplicates,
                  Ink* output) {
  if (output != &input) *output = input;
  ShiftTimeToZero(output);
  if (output->strokes_size() == 0) return;
  // Every stroke, not only the first, must hold one time per point: the loops below read x and
  // y at every time index.
  for (const Stroke& stroke : output->strokes()) {
    if (stroke.t_size() != stroke.x_size()) {
      HallucinateTime(step, output);
      return;
    }
  }
  double last = DBL_MIN;
  int increasing = 0;
  int total = 0;
  for (Stroke& stroke : *output->mutable_strokes()) {
    for (float& t : *stroke.mutable_t()) {
      if (t > last) {
        ++increasing;
        last = t;
      } else {
        t = static_cast<float>(last);
      }
    }
    total += stroke.t_size();
    if (erase_duplicates) total -= EraseDuplicates(&stroke);
  }
  if (static_cast<float>(increasing) < static_cast<float>(total) * fraction) {
    for (Stroke& stroke : *output->mutable_strokes()) {
      const int w = stroke.t_size();
      if (w < 2) continue;
      const double first = stroke.t(0);
      const double span = static_cast<double>(stroke.t(w - 1)) - first;
      for (int k = 0; k < w; ++k) stroke.set_t(k, static_cast<float>(first + k * span / (w - 1)));
    }
  }
}

void ApplyTipDynamics(const Ink&, const TipDynamicsSettings&, Ink*) {
  LOG(FATAL) << "not supported in Android";
}

}  // namespace research_handwriting
