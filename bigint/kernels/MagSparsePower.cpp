// Powers of numbers with long runs of zero limbs.
//
// A start value of a root has one non-zero limb, the start value plus one two
// limbs far apart, and the precision doubling of the roots starts from a root
// followed by zero limbs. Their powers are sums of a few short products at
// far-apart positions, so a number is kept as pieces (offset, value) and
// multiplied piece by piece; products that meet are added into one piece. A
// number without long zero runs is one piece and is multiplied as it stands,
// and operands of too many pieces are joined and multiplied whole, so the
// cost never goes far above that of the plain power.
#include <algorithm>

#include "MagInternal.h"

namespace mag::detail {

namespace {

struct Piece {
  size_t at;
  Mag value;  // trimmed, not empty
};
using Pieces = std::vector<Piece>;

// Zero runs shorter than this stay inside a piece.
constexpr size_t kPieceGap = 16;
// Beyond this many piece products the operands are multiplied whole.
constexpr size_t kMaxPieceProducts = 4096;

Pieces ToPieces(const Mag& m) {
  Pieces pieces;
  const size_t n = m.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && m[i] == 0) ++i;
    if (i == n) break;
    const size_t start = i;
    size_t end = i;  // one past the last non-zero limb seen
    while (i < n && i - end < kPieceGap) {
      if (m[i] != 0) end = i + 1;
      ++i;
    }
    pieces.push_back({start, Mag(m.begin() + std::ptrdiff_t(start), m.begin() + std::ptrdiff_t(end))});
    i = end;
  }
  return pieces;
}

Mag FromPieces(const Pieces& pieces) {
  if (pieces.empty()) return {};
  Mag m(pieces.back().at + pieces.back().value.size(), 0);
  for (const Piece& p : pieces)
    std::copy(p.value.begin(), p.value.end(), m.begin() + std::ptrdiff_t(p.at));
  return m;
}

// Adds products given in any order into pieces that do not touch.
Pieces JoinProducts(std::vector<Piece> products) {
  std::sort(products.begin(), products.end(), [](const Piece& x, const Piece& y) { return x.at < y.at; });
  Pieces joined;
  for (Piece& p : products) {
    if (p.value.empty()) continue;
    if (!joined.empty() && p.at <= joined.back().at + joined.back().value.size()) {
      Mag& last = joined.back().value;
      const size_t offset = p.at - joined.back().at;
      if (last.size() < offset + p.value.size()) last.resize(offset + p.value.size(), 0);
      // The carry runs on through the piece above the product and may leave
      // its top, also when the product lies well inside it (nines above).
      const Limb carry = AddTo(last.data() + offset, last.size() - offset, p.value.data(), p.value.size());
      if (carry != 0) last.push_back(carry);
      Trim(last);
    } else {
      joined.push_back(std::move(p));
    }
  }
  return joined;
}

Pieces MulPieces(const Pieces& x, const Pieces& y) {
  if (x.size() * y.size() > kMaxPieceProducts) return ToPieces(Mul(FromPieces(x), FromPieces(y)));
  std::vector<Piece> products;
  products.reserve(x.size() * y.size());
  for (const Piece& p : x)
    for (const Piece& q : y) products.push_back({p.at + q.at, Mul(p.value, q.value)});
  return JoinProducts(std::move(products));
}

Pieces SqrPieces(const Pieces& x) {
  if (x.size() * x.size() > kMaxPieceProducts) return ToPieces(Sqr(FromPieces(x)));
  std::vector<Piece> products;
  for (size_t i = 0; i < x.size(); ++i) {
    products.push_back({2 * x[i].at, Sqr(x[i].value)});
    for (size_t j = i + 1; j < x.size(); ++j) {
      const Mag cross = Mul(x[i].value, x[j].value);
      products.push_back({x[i].at + x[j].at, Add(cross, cross)});
    }
  }
  return JoinProducts(std::move(products));
}

}  // namespace

Mag SparsePower(const Mag& x, uint32_t e, const std::function<bool()>& afterStep) {
  Pieces base = ToPieces(x);
  Pieces r;
  bool rIsOne = true;
  while (e > 0) {
    while (e % 2 == 0) {
      e /= 2;
      base = SqrPieces(base);
    }
    if (rIsOne) {
      r = base;
      rIsOne = false;
    } else {
      r = MulPieces(r, base);
    }
    --e;
    if (afterStep && !afterStep()) break;
  }
  return rIsOne ? Mag{1} : FromPieces(r);
}

}  // namespace mag::detail
