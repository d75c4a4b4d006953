// Integer square root with remainder by the recursive ("Karatsuba") method:
// for m with its top limb at least B/4, split into
//     m = a3 B^3l + a2 B^2l + a1 B^l + a0      (a0, a1, a2 below B^l),
// take (s', r') = SqrtRem(a3 B^l + a2), divide r' B^l + a1 by 2 s' to get
// (q, u), and set s = s' B^l + q, r = u B^l + a0 - q^2; when r < 0, the root
// is one smaller: r += 2 s - 1, s -= 1. The top half has the same top limb,
// so the condition holds all the way down; the cost is a few products of a
// quarter of the length per level, about that of one full product in all.
//
// A decimal number cannot be shifted by bits to bring its top limb up to
// B/4, so it is multiplied by c^2 for a small c instead; the root of m c^2,
// divided by c, is the root of m (floor(floor(x) / c) = floor(x / c)), and
// the remainder follows from the scaled one.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "MagInternal.h"
#include "MagWide.h"

namespace mag {

namespace {

using detail::ShiftUp;
using detail::Slice;

U128 ToU128(const Mag& a) {
  U128 v = 0;
  for (size_t i = a.size(); i-- > 0;) v = v * kBase + a[i];
  return v;
}

Mag FromU128(U128 v) {
  Mag r;
  for (; v != 0; v /= kBase) r.push_back(Limb(v % kBase));
  return r;
}

// floor(sqrt(v)) for v below 10^36 (four limbs): a double estimate, then
// exact steps.
U128 IsqrtU128(U128 v) {
  U128 s = U128(std::sqrt(double(v)));
  while (s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return s;
}


// s = floor(sqrt(m)), r = m - s^2, for m with top limb >= B / 4.
void SqrtRemNormalised(Mag& s, Mag& r, const Mag& m) {
  const size_t n = m.size();
  const size_t l = (n - 1) / 4;
  if (l == 0) {
    const U128 v = ToU128(m);
    const U128 root = IsqrtU128(v);
    s = FromU128(root);
    r = FromU128(v - root * root);
    return;
  }
  Mag sTop, rTop;
  SqrtRemNormalised(sTop, rTop, Slice(m, 2 * l, n - 2 * l));
  Mag q, u;
  DivMod(q, u, Add(ShiftUp(rTop, l), Slice(m, l, l)), Add(sTop, sTop));
  s = Add(ShiftUp(sTop, l), q);
  const Mag x = Add(ShiftUp(u, l), Slice(m, 0, l));
  const Mag y = Sqr(q);
  if (Compare(x, y) >= 0) {
    r = Sub(x, y);
  } else {
    // r + 2s - 1 with s the root before the correction.
    r = Sub(Sub(Add(x, Add(s, s)), Mag{1}), y);
    s = Sub(s, Mag{1});
  }
}

}  // namespace

void SqrtRem(Mag& s, Mag& r, const Mag& a) {
  if (a.empty()) {
    s.clear();
    r.clear();
    return;
  }
  // c^2 T in [B/4, B) for T = a / B^(n-1) as a real number: the least c with
  // c^2 T >= B/4, checked exactly on the scaled top limb.
  const size_t n = a.size();
  auto topAfter = [&](uint32_t c) {
    const Mag scaled = MulSmall(a, c * c);
    return scaled.size() > n ? kBase : scaled.back();
  };
  const double t = double(a.back()) + (n >= 2 ? double(a[n - 2]) / kBase : 0.0);
  uint32_t c = uint32_t(std::ceil(std::sqrt(double(kBase) / (4.0 * t))));
  if (c < 1) c = 1;
  while (c > 1 && topAfter(c - 1) >= kBase / 4) --c;
  while (topAfter(c) < kBase / 4) ++c;
  assert(topAfter(c) < kBase);
  if (c == 1) {
    SqrtRemNormalised(s, r, a);
    return;
  }
  Mag scaledRoot, scaledRest;
  SqrtRemNormalised(scaledRoot, scaledRest, MulSmall(a, c * c));
  // With S = c s + low (low < c) the root of a c^2 and R its remainder,
  //     a c^2 = c^2 s^2 + 2 c s low + low^2 + R,
  // so a - s^2 = (2 c s low + low^2 + R) / c^2 exactly: a few passes over the
  // limbs instead of squaring the root. c < 2^14, so 2 c low and c^2 fit a
  // small factor.
  Mag root;
  const uint32_t low = uint32_t(DivModSmall(root, scaledRoot, c));
  Mag rest = Add(Add(MulSmall(root, 2 * c * low), FromU128(U128(low) * low)), scaledRest);
  [[maybe_unused]] const uint64_t inexact = DivModSmall(r, rest, uint64_t(c) * c);
  assert(inexact == 0);
  s = std::move(root);
}

}  // namespace mag
