// Lehmer's steps on binary words, for numbers of a few hundred limbs.
//
// A pass of Lehmer's steps in base 10^9 splits every term at the base (two
// more multiplications per limb and number) and runs over 111 limbs where the
// same number has 52 words of 64 bits. Here both numbers are converted to
// binary words once, Lehmer's steps run on the words (the leading parts cut
// at a bit, a pass a plain multiply-add with carries), and the pair goes back
// to limbs near the end. The steps are exactly Euclid's, so the pair that
// comes back is a pair of the same remainder sequence as in base 10^9.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <utility>
#include <vector>

#include "MagInternal.h"
#include "MagThresholds.h"
#include "MagWide.h"

namespace mag::detail {

namespace {

using Words64 = std::vector<uint64_t>;

constexpr int64_t kCofactorLimit = int64_t(1) << 31;

// Up to this many limbs the words come by Horner's rule below (the base's
// numbers have fewer than a hundred), beyond by the radix conversion.
constexpr size_t kHornerLimbs = 160;

Words64 ToWords64(const Mag& a) {
  if (a.size() <= kHornerLimbs) {
    // x <- x 10^18 + two limbs, from the top. The product of a word does not
    // wait on the carry, only its sum does: a short chain per word.
    constexpr uint64_t kBase2 = uint64_t(kBase) * kBase;
    Words64 r;
    r.reserve(a.size() * 30 / 64 + 2);
    size_t i = a.size();
    if (i % 2 != 0) {
      --i;
      if (a[i] != 0) r.push_back(a[i]);
    }
    while (i >= 2) {
      uint64_t carry = uint64_t(a[i - 1]) * kBase + a[i - 2];
      i -= 2;
      for (uint64_t& w : r) {
        const U128 t = U128(w) * kBase2 + U128(carry);
        w = uint64_t(t);
        carry = uint64_t(t >> 64);
      }
      if (carry != 0) r.push_back(carry);
    }
    return r;
  }
  const std::vector<uint32_t> w = ToBinaryWords(a);
  Words64 r((w.size() + 1) / 2);
  for (size_t i = 0; i < w.size(); ++i) r[i / 2] |= uint64_t(w[i]) << (32 * (i % 2));
  while (!r.empty() && r.back() == 0) r.pop_back();
  return r;
}

Mag FromWords64(const Words64& a) {
  std::vector<uint32_t> w(2 * a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    w[2 * i] = uint32_t(a[i]);
    w[2 * i + 1] = uint32_t(a[i] >> 32);
  }
  while (!w.empty() && w.back() == 0) w.pop_back();
  return FromBinaryWords(w);
}

// The cofactors of as many of Euclid's steps as the leading parts x^ >= y^
// (below 2^62) decide, each cofactor below `limit`; false when not one step
// is decided. With x = W (x^ + u), y = W (y^ + v) and 0 <= u, v < spread, the
// remainders of the leading parts r = A x^ + B y^ stand for the true ones
// W (r + A u + B v). A quotient q of the leading parts is the true one when
// the new remainder is at least zero and below the last one over the whole
// box; both are linear in (u, v), so their least values are at a corner:
// the new r less spread times its negative cofactor, and the last r less the
// new one less spread times the negative one of the cofactors' differences.
// In each row the cofactors have opposite signs, and from row to row they
// change sign, which picks that corner without a case.
//
// With a floor, every new remainder is also kept at least `least` W: its
// least value over the box is compared with `least` (zero without a floor).
//
// `divide`: every quotient by a division, without the branch for quotient 1.
// That branch misses about every other step. Where the searches come
// between passes over long numbers, or between the half-gcd's other work,
// the misses cost more than the divisions they save. Only the short
// numbers' own loop keeps the branch (binaryGcdDivideFromWords, with the
// figures).
template <int64_t spread, bool divide>
bool FindCofactorsOf(int64_t xh, int64_t yh, int64_t limit, int64_t least, LehmerCofactors& f) {
  if (xh < yh) return false;
  LehmerSearch m;
  while (yh > 0) {
    int64_t t, nc, nd, q;
    if constexpr (divide) {
      q = xh / yh;
      t = xh - q * yh;
    } else {
      q = LehmerSearch::Quotient(xh, yh, t);
    }
    if (!m.Next(q, limit, nc, nd)) break;
    if (t - spread * std::max(-nc, -nd) < least) break;
    if (yh - t < spread * std::max(nc - m.c, nd - m.d)) break;
    m.Take(nc, nd);
    xh = yh;
    yh = t;
  }
  return m.Result(f);
}

// The leading 62 bits of the number of `n` words top .. (top[-1] the word
// below; top[0] not zero), and the same bits of a second number, with the
// shift in bits below them.
void LeadingParts(const uint64_t* x, const uint64_t* y, size_t top, int64_t& xh, int64_t& yh,
                  int& shift) {
  const U128 xt = (U128(x[top]) << 64) | U128(x[top - 1]);
  const U128 yt = (U128(y[top]) << 64) | U128(y[top - 1]);
  shift = 64 + std::bit_width(x[top]) - 62;
  xh = int64_t(uint64_t(xt >> shift));
  yh = int64_t(uint64_t(yt >> shift));
  shift += 64 * int(top - 1);
}

// One word of p u - q v + c (p, q below 2^63, c a signed carry): the low
// word of the result, its signed carry left in c. The whole value fits a
// signed 128-bit number, so the sum modulo 2^128 holds it in two's
// complement and its high word is the next carry.
inline uint64_t RowWord(uint64_t p, uint64_t u, uint64_t q, uint64_t v, int64_t& c) {
  const U128 t = U128(p) * u - U128(q) * v + U128(c);
  c = int64_t(uint64_t(t >> 64));
  return uint64_t(t);
}

// (x, y) <- (A x + B y, C x + D y) over n words, in place. The cofactors of
// Euclid's steps have the signs (+ -, - +) or (- +, + -), so with p, q, r, s
// their sizes the new pair is (p x - q y, s y - r x) or (q y - p x,
// r x - s y). Both rows in one pass, one signed carry each: word i of both
// new numbers is written after word i of both old ones is read. Returns the
// words above the n written (zero for results below 2^(64 n)).
//
// Kept out of line: inlined into its caller, both instances fold into one
// loop whose multipliers are chosen at run time, and the compiler then
// multiplies by them as 128-bit numbers (two more products a word).
#if defined(__GNUC__)
#define MAG_GCD_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define MAG_GCD_OUT_OF_LINE __declspec(noinline)
#else
#define MAG_GCD_OUT_OF_LINE
#endif
template <bool xPlus>
MAG_GCD_OUT_OF_LINE std::pair<int64_t, int64_t> ApplyRows(uint64_t* x, uint64_t* y, size_t n,
                                                          uint64_t p, uint64_t q, uint64_t r,
                                                          uint64_t s) {
  int64_t cx = 0, cy = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t xi = x[i], yi = y[i];
    if constexpr (xPlus) {
      x[i] = RowWord(p, xi, q, yi, cx);
      y[i] = RowWord(s, yi, r, xi, cy);
    } else {
      x[i] = RowWord(q, yi, p, xi, cx);
      y[i] = RowWord(r, xi, s, yi, cy);
    }
  }
  return {cx, cy};
}

std::pair<int64_t, int64_t> ApplyTo(uint64_t* x, uint64_t* y, size_t n, const LehmerCofactors& f) {
  const uint64_t p = uint64_t(std::llabs(f.a)), q = uint64_t(std::llabs(f.b));
  const uint64_t r = uint64_t(std::llabs(f.c)), s = uint64_t(std::llabs(f.d));
  // After one step (A, B, C, D) = (0, 1, 1, -q): x' = y, y' = x - q y.
  return f.a > 0 || f.c < 0 ? ApplyRows<true>(x, y, n, p, q, r, s)
                            : ApplyRows<false>(x, y, n, p, q, r, s);
}

void ApplyCofactors(Words64& x, Words64& y, const LehmerCofactors& f) {
  y.resize(x.size(), 0);
  [[maybe_unused]] const auto above = ApplyTo(x.data(), y.data(), x.size(), f);
  // Both results are non-negative and below x.
  assert(above.first == 0 && above.second == 0);
  while (!x.empty() && x.back() == 0) x.pop_back();
  while (!y.empty() && y.back() == 0) y.pop_back();
}

// A floor F for the steps, and where its bits lie.
struct Floor {
  Words64 words;
  int bits = 0;    // F below 2^bits
  int lowBit = 0;  // the lowest one-bit of F
};

// ceil(F / 2^shift), or 2^62 when that is larger: no leading part of 62 bits
// reaches it then.
int64_t LeastUnits(const Floor* floor, int shift) {
  if (floor == nullptr) return 0;
  if (shift >= floor->bits) return 1;
  if (floor->bits - shift > 62) return int64_t(1) << 62;
  const size_t w = size_t(shift) / 64;
  const int b = shift % 64;
  uint64_t v = floor->words[w] >> b;
  if (b != 0 && w + 1 < floor->words.size()) v |= floor->words[w + 1] << (64 - b);
  return int64_t(v) + (floor->lowBit < shift ? 1 : 0);
}

// Cofactors below 2^62 for x >= y (x of at least four words, y at most one
// word shorter): those of the leading 62 bits, then those of the leading 62
// bits of the pair they give, found from the top four words alone. With L the
// weight of the fourth word from the top, x = L X + x0 and y = L Y + y0
// (0 <= x0, y0 < L), the new x is L (A X + B Y) + (A x0 + B y0), the last term
// below 2^31 L in size, as the cofactors have opposite signs; so the leading
// parts of A X + B Y, cut 32 bits or more below its top word, are off by less
// than one either way, and the second search takes the box three wide.
//
// With a floor F, every step keeps its remainder at least F: the least value
// of the remainder over the box is compared with F in units of each search.
template <bool divide>
bool FindWideCofactors(const Words64& x, const Words64& y, const Floor* floor,
                       LehmerCofactors& f) {
  const size_t n = x.size();
  const int below = 64 * int(n - 4);
  uint64_t tx[4], ty[4];
  for (size_t i = 0; i < 4; ++i) {
    tx[i] = x[n - 4 + i];
    ty[i] = n - 4 + i < y.size() ? y[n - 4 + i] : 0;
  }
  int64_t xh, yh;
  int shift;
  LeadingParts(tx, ty, 3, xh, yh, shift);
  LehmerCofactors f1;
  if (!FindCofactorsOf<1, divide>(xh, yh, kCofactorLimit, LeastUnits(floor, below + shift), f1))
    return false;
  f = f1;
  const auto above = ApplyTo(tx, ty, 4, f1);
  // A X + B Y is at least about 2^-32 of X; B Y + C X may be anything down to
  // just below zero.
  if (above.first != 0 || above.second != 0) return true;
  size_t top = 3;
  while (top > 1 && tx[top] == 0) --top;
  if (top < 2) return true;
  // B Y + C X may exceed A X + B Y by the errors; above x's top word its
  // leading part would be wrong.
  for (size_t i = top + 1; i < 4; ++i)
    if (ty[i] != 0) return true;
  LeadingParts(tx, ty, top, xh, yh, shift);
  // shift is at least 67 here (top is 2 or 3), so the error is far below one.
  if (xh < 2 || yh < 2) return true;
  LehmerCofactors f2;
  if (!FindCofactorsOf<3, divide>(xh - 1, yh - 1, kCofactorLimit / 2, LeastUnits(floor, below + shift), f2))
    return true;
  f = {f2.a * f1.a + f2.b * f1.c, f2.a * f1.b + f2.b * f1.d, f2.c * f1.a + f2.d * f1.c,
       f2.c * f1.b + f2.d * f1.d};
  return true;
}

}  // namespace

bool GcdReduceBinary(Mag& x, Mag& y, size_t stopBelow) {
  assert(Compare(x, y) >= 0 && !y.empty());
  // The steps stop while y has more words than a number below B^(stopBelow-1)
  // plus two: the x of each pass is then above 2^128 B^(stopBelow-1), and a
  // pass, whose cofactors are below 2^62, leaves x above 2^-62 of that.
  // So when a pass takes y below B^(stopBelow-1), x is still above it, and
  // the pair is the first of the sequence with y below: where the steps in
  // limbs would stop too. The last few steps are left to those.
  const size_t floorWords = stopBelow <= 1 ? 0 : ((stopBelow - 1) * 30 + 63) / 64;
  const size_t stopWords = std::max<size_t>(floorWords + 2, 3);
  // y below 2^(30 k) for k limbs: nothing to do in words when that fits.
  if ((30 * y.size() + 63) / 64 <= stopWords) return false;
  Words64 wx = ToWords64(x), wy = ToWords64(y);
  const size_t divideFrom = CurrentCutoffs().binaryGcdDivideFromWords;
  bool moved = false;
  while (wy.size() > stopWords && wy.size() + 1 >= wx.size()) {
    LehmerCofactors f;
    const bool found = wx.size() >= divideFrom ? FindWideCofactors<true>(wx, wy, nullptr, f)
                                               : FindWideCofactors<false>(wx, wy, nullptr, f);
    if (!found) break;
    ApplyCofactors(wx, wy, f);
    moved = true;
  }
  if (!moved) return false;
  x = FromWords64(wx);
  y = FromWords64(wy);
  return true;
}

namespace {

// (u, v) <- (t00 u + t10 v, t01 u + t11 v) for non-negative u, v and t's
// entries below 2^63: a term and the carry stay below 2^128, and the rows
// grow by a word at the most.
void MulRowRight(Words64& u, Words64& v, uint64_t t00, uint64_t t01, uint64_t t10, uint64_t t11) {
  const size_t n = std::max(u.size(), v.size()) + 1;
  u.resize(n, 0);
  v.resize(n, 0);
  uint64_t cu = 0, cv = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t ui = u[i], vi = v[i];
    const U128 tu = U128(t00) * ui + U128(t10) * vi + cu;
    const U128 tv = U128(t01) * ui + U128(t11) * vi + cv;
    u[i] = uint64_t(tu);
    v[i] = uint64_t(tv);
    cu = uint64_t(tu >> 64);
    cv = uint64_t(tv >> 64);
  }
  assert(cu == 0 && cv == 0);
  while (!u.empty() && u.back() == 0) u.pop_back();
  while (!v.empty() && v.back() == 0) v.pop_back();
}

// x mod 2^61 - 1, where 2^64 is 8.
uint64_t ResidueM61Words(const Words64& x) {
  constexpr uint64_t m = (uint64_t(1) << 61) - 1;
  uint64_t r = 0;
  for (size_t i = x.size(); i-- > 0;) {
    r = ((r << 3) & m) + (r >> 58);
    r += (x[i] & m) + (x[i] >> 61);
    r = (r & m) + (r >> 61);
    if (r >= m) r -= m;
  }
  return r;
}

// The four entries of a matrix from words back to limbs side by side:
// Horner's rule on 32-bit halves from the top, x <- x 2^32 + half, for all
// four in one loop. Each number alone is one long chain of divisions by the
// base (each carry waits on the one before); four chains side by side keep
// the multiplier busy: the four entries of a few words each convert in
// about half the time they take one by one.
void MatrixFromWords64(const Words64 (&w)[2][2], Mag m[2][2]) {
  const Words64* in[4] = {&w[0][0], &w[0][1], &w[1][0], &w[1][1]};
  Mag* out[4] = {&m[0][0], &m[0][1], &m[1][0], &m[1][1]};
  size_t words = 0;
  for (const Words64* x : in) words = std::max(words, x->size());
  // 2^64 < B^(64/29.89): 64 / 29 limbs a word, and two for the last carry.
  const size_t room = words * 64 / 29 + 2;
  for (Mag* x : out) x->assign(room, 0);
  Limb* l[4] = {out[0]->data(), out[1]->data(), out[2]->data(), out[3]->data()};
  size_t len = 0;
  for (size_t h = 2 * words; h-- > 0;) {
    uint64_t c[4];
    for (size_t k = 0; k < 4; ++k)
      c[k] = h / 2 < in[k]->size() ? ((*in[k])[h / 2] >> (32 * (h % 2))) & 0xffffffffu : 0;
    for (size_t i = 0; i < len; ++i) {
      // (10^9 - 1) 2^32 + carry < 2^63.
      for (size_t k = 0; k < 4; ++k) {
        const uint64_t t = (uint64_t(l[k][i]) << 32) + c[k];
        c[k] = t / kBase;
        l[k][i] = Limb(t - c[k] * kBase);
      }
    }
    while ((c[0] | c[1] | c[2] | c[3]) != 0) {
      assert(len < room);
      for (size_t k = 0; k < 4; ++k) {
        l[k][len] = Limb(c[k] % kBase);
        c[k] /= kBase;
      }
      ++len;
    }
  }
  for (Mag* x : out) {
    x->resize(len);
    Trim(*x);
  }
}

// The floor B^s in words. The half-gcd's base asks for the same few short
// floors again and again, so those are kept, one table per thread.
const Floor& FloorOf(size_t s, Floor& scratch) {
  constexpr size_t kKeptFloors = 256;
  thread_local std::vector<Floor> kept;
  const bool keep = s < kKeptFloors;
  if (keep && s < kept.size() && !kept[s].words.empty()) return kept[s];
  Mag bs(s + 1, 0);
  bs[s] = 1;
  Floor floor;
  floor.words = ToWords64(bs);
  floor.bits = 64 * int(floor.words.size() - 1) + std::bit_width(floor.words.back());
  size_t low = 0;
  while (floor.words[low] == 0) ++low;
  floor.lowBit = 64 * int(low) + std::countr_zero(floor.words[low]);
  if (!keep) {
    scratch = std::move(floor);
    return scratch;
  }
  if (kept.size() <= s) kept.resize(s + 1);
  kept[s] = std::move(floor);
  return kept[s];
}

}  // namespace

bool GcdReduceBinaryAbove(Mag& a, Mag& b, size_t s, Mag m[2][2], bool& negative) {
  assert(Compare(a, b) >= 0 && b.size() > s);
  Floor scratch;
  const Floor& floor = FloorOf(s, scratch);
  Words64 wa = ToWords64(a), wb = ToWords64(b);
  // The matrix of the steps so far, (a; b) = M (a'; b'), by rows.
  Words64 mw[2][2] = {{{1}, {}}, {{}, {1}}};
  negative = false;
  bool moved = false;
  while (wa.size() >= 4 && wb.size() + 1 >= wa.size()) {
    LehmerCofactors f;
    if (!FindWideCofactors<true>(wa, wb, &floor, f)) break;
    ApplyCofactors(wa, wb, f);
    // (a; b) = [[|D|, |B|], [|C|, |A|]] (a'; b') undoes (A a + B b, C a + D b).
    const uint64_t p = uint64_t(std::llabs(f.a)), q = uint64_t(std::llabs(f.b));
    const uint64_t r = uint64_t(std::llabs(f.c)), t = uint64_t(std::llabs(f.d));
    for (auto& row : mw) MulRowRight(row[0], row[1], t, q, r, p);
    if (U128(t) * p < U128(q) * r) negative = !negative;
    moved = true;
  }
  if (!moved) return false;
  MatrixFromWords64(mw, m);
  // The pair itself from the matrix, (a'; b') = M^-1 (a; b) with M^-1 =
  // +-[[m11, -m01], [-m10, m00]]: four short products of the entries by the
  // limbs cost less than converting the pair's words back.
  Mag x = Mul(m[1][1], a), y = Mul(m[0][0], b);
  Mag xSub = Mul(m[0][1], b), ySub = Mul(m[1][0], a);
  if (negative) {
    std::swap(x, xSub);
    std::swap(y, ySub);
  }
  a = Sub(x, xSub);
  b = Sub(y, ySub);
  // Checked against the words' pair, as every transform product is checked:
  // from a pair off the sequence the reduction would go on without a sign.
  if (ResidueM61(a.data(), a.size()) != ResidueM61Words(wa) ||
      ResidueM61(b.data(), b.size()) != ResidueM61Words(wb))
    ReportFault("Produktprüfung fehlgeschlagen");
  return true;
}

}  // namespace mag::detail
