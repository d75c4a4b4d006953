// A sequence of library operations on fuzzed operands, every step checked
// against GMP. Two number registers and their exact values are carried from
// step to step, so results of earlier steps (with their leading zero limbs,
// signs and sizes) become the operands of later ones, the result often landing
// in an operand's own variable.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {

// Registers above this many limbs are replaced by a fresh operand, which keeps
// each input fast.
constexpr size_t kMaxLimbs = 120;

// Two of the four draws force the ends of the limb range, 0 and 999999999, because long runs of
// them drive carries and borrows through many limbs. The other two reduce a 32-bit draw into 0 ..
// 999999999, so the result is never a negative or oversized limb.
int32_t Limb(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return 0;
    case 1: return BigBase - 1;
    default: return int32_t(in.ConsumeIntegral<uint32_t>() % BigBase);
  }
}

// An operand from the input: raw limbs (a negative top limb, or leading zero
// limbs above a non-negative one) or a decimal text.
TRegFeld Operand(FuzzedDataProvider& in) {
  // The two branches reach different forms: text goes through StrToBig, while raw limbs can have
  // shapes chosen directly.
  if (in.ConsumeBool()) {
    TRegFeld r;
    try {
      StrToBig(r, in.ConsumeRandomLengthString(400));
      return r;
    } catch (const ConvertError&) {
      // Text that StrToBig refuses becomes zero, so a malformed string still yields a usable
      // operand and the rest of the input is not wasted.
      return TRegFeld{0};
    }
  }
  // At least one limb, since zero itself is the single limb 0 and an empty vector is no number.
  TRegFeld r(in.ConsumeIntegralInRange<size_t>(1, 40));
  for (int32_t& limb : r) limb = Limb(in);
  // Shape 0 puts the sign on the top limb, the only one that may carry it. Shape 1 appends one to
  // three zero limbs, which leave the value alone: {5, 7} may become {5, 7, 0, 0}, still
  // 7000000005. The other shapes keep the limbs as drawn, where the top limb may be zero by
  // chance.
  const int shape = in.ConsumeIntegralInRange(0, 3);
  if (shape == 0 && r.back() != 0) r.back() = -r.back();
  if (shape == 1) r.resize(r.size() + in.ConsumeIntegralInRange(1, 3), 0);
  return r;
}

// Half the draws come from the table of boundaries: the limits of the 32-bit range, the neighbours
// of the limb base, and 0 and 1. INT32_MIN matters because its magnitude does not fit in an
// int32_t.
int32_t SmallInt(FuzzedDataProvider& in) {
  static const int32_t kValues[] = {INT32_MIN, -BigBase, -1, 0, 1, 2, 10, BigBase - 1, BigBase, BigBase + 1, INT32_MAX};
  if (in.ConsumeBool()) return kValues[in.ConsumeIntegralInRange<size_t>(0, std::size(kValues) - 1)];
  return in.ConsumeIntegral<int32_t>();
}

// Quotient truncated toward zero, so -7 by 2 gives -3 where a floored division would give -4. The
// caller must rule out b = 0.
mpz_class TDivQ(const mpz_class& a, const mpz_class& b) {
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return q;
}

// Remainder matching TDivQ: it takes the sign of the dividend, so -7 by 2 leaves -1.
mpz_class TDivR(const mpz_class& a, const mpz_class& b) {
  mpz_class r;
  mpz_tdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// Between steps val[i] is the exact value of reg[i]. Every path through Step has to keep the pair
// in agreement, or a later step would report a mismatch in an operation that worked correctly. log
// collects the operation numbers, so a failure shows the sequence that led to it.
struct Machine {
  TRegFeld reg[2];
  mpz_class val[2];
  std::string log;

  // The form is checked before the value. normal is true for operations held to a result without
  // leading zero limbs; the others need only be well formed.
  void Expect(const TRegFeld& got, const mpz_class& want, const char* op, bool normal) {
    if (!(normal ? IsNormalForm(got) : IsWellFormed(got)))
      Fail(op, (normal ? "not in normal form: " : "not well formed: ") + Limbs(got) + "\n" + log);
    if (ValueOf(got) != want) Fail(op, "got " + Limbs(got) + ", want " + want.get_str() + "\n" + log);
  }

  // Runs one operation; d is the destination register, x and y the operands.
  void Step(FuzzedDataProvider& in) {
    const int op = in.ConsumeIntegralInRange(0, 31);
    const int d = in.ConsumeIntegralInRange(0, 1);
    // x and y are always the two different registers, and s decides their order. As d is drawn
    // separately, the result lands in the variable of x or of y.
    const int s = in.ConsumeIntegralInRange(0, 1);
    const TRegFeld& x = reg[s];
    const TRegFeld& y = reg[1 - s];
    // Copies, not references: x and y refer to registers that the operation may overwrite, so
    // expected values are computed from vx and vy.
    const mpz_class vx = val[s], vy = val[1 - s];
    log += std::to_string(op) + " ";
    mpz_class want;
    switch (op) {
      case 0: BigAdd(reg[d], x, y); want = vx + vy; Expect(reg[d], want, "add", false); break;
      case 1: BigSub(reg[d], x, y); want = vx - vy; Expect(reg[d], want, "sub", false); break;
      case 2: BigInc(reg[d], x); want = vx + 1; Expect(reg[d], want, "inc", false); break;
      case 3: BigDec(reg[d], x); want = vx - 1; Expect(reg[d], want, "dec", false); break;
      case 4: {
        const int32_t m = SmallInt(in);
        BigMulInt(reg[d], x, m);
        want = vx * m;
        Expect(reg[d], want, "mulInt", false);
        break;
      }
      case 5: BigTimes2(reg[d], x); want = vx * 2; Expect(reg[d], want, "times2", false); break;
      case 6: BigDiv2(reg[d], x); want = TDivQ(vx, 2); Expect(reg[d], want, "div2", true); break;
      // The remainder fits an int32_t even for m = INT32_MIN, since its magnitude is smaller than
      // that of the divisor.
      case 7: {
        const int32_t m = SmallInt(in);
        int32_t rem = 0;
        if (m == 0) {
          try {
            BigDivModInt(reg[d], x, m, rem);
            Fail("divModInt by 0 did not raise", log);
          } catch (const DivByZeroError&) {
          }
          // Returning here leaves val[d] as it was, which relies on the raising call not having
          // touched reg[d].
          return;
        }
        BigDivModInt(reg[d], x, m, rem);
        want = TDivQ(vx, m);
        FUZZ_CHECK(rem == TDivR(vx, m).get_si(), "divModInt remainder", log);
        Expect(reg[d], want, "divModInt", false);
        break;
      }
      case 8: BigShiftLeft(reg[d], x); want = vx * BigBase; Expect(reg[d], want, "shiftLeft", false); break;
      // Dropping the lowest limb is division by the base, truncated: {5, -7}, which is
      // -7000000005, becomes -7, and a single limb -5 becomes plain 0.
      case 9: BigShiftRight(reg[d], x); want = TDivQ(vx, BigBase); Expect(reg[d], want, "shiftRight", false); break;
      case 10: BigMul(reg[d], x, y); want = vx * vy; Expect(reg[d], want, "mul", false); break;
      case 11: BigSqr(reg[d], x); want = vx * vx; Expect(reg[d], want, "sqr", true); break;
      case 12: case 13: case 14: {
        if (vy == 0) {
          try {
            // Local results keep both registers out of the call that is expected to raise.
            TRegFeld q, r;
            BigDivMod(q, x, y, r);
            Fail("division by zero did not raise", log);
          } catch (const DivByZeroError&) {
          }
          return;
        }
        if (op == 12) {
          // Quotient into one register, remainder into the other: both may
          // be operands.
          BigDivMod(reg[d], reg[s], reg[1 - s], reg[1 - d]);
          // val[d] is overwritten first and may have been an operand, so the remainder below must
          // come from the copies vx and vy.
          val[d] = TDivQ(vx, vy);
          val[1 - d] = TDivR(vx, vy);
          Expect(reg[d], val[d], "divMod quotient", false);
          Expect(reg[1 - d], val[1 - d], "divMod remainder", false);
          return;
        }
        if (op == 13) {
          BigDiv(reg[d], x, y);
          want = TDivQ(vx, vy);
        } else {
          BigMod(reg[d], x, y);
          want = TDivR(vx, vy);
        }
        Expect(reg[d], want, op == 13 ? "div" : "mod", false);
        break;
      }
      // The bitwise operations ignore signs, so the expected values use magnitudes: -6 and 3 give
      // 2 for and, 7 for or, 5 for xor.
      case 15: BigAnd(reg[d], x, y); want = abs(vx) & abs(vy); Expect(reg[d], want, "and", true); break;
      case 16: BigOr(reg[d], x, y); want = abs(vx) | abs(vy); Expect(reg[d], want, "or", true); break;
      case 17: BigXor(reg[d], x, y); want = abs(vx) ^ abs(vy); Expect(reg[d], want, "xor", true); break;
      case 18: {
        std::string dual;
        BigToDual(dual, x);
        FUZZ_CHECK(dual == vx.get_str(2), "toDual", dual + "\n" + log);
        // DualToBig takes only the digits 0 and 1, so the sign is cut off and the round trip gives
        // the magnitude: -5 is written as -101 and read back as 5.
        if (dual[0] == '-') dual.erase(0, 1);
        DualToBig(reg[d], dual);
        want = abs(vx);
        Expect(reg[d], want, "dualToBig", true);
        break;
      }
      case 19: {
        const std::string text = Text(x);
        FUZZ_CHECK(text == vx.get_str(), "toStr", text + "\n" + log);
        StrToBig(reg[d], text);
        want = vx;
        Expect(reg[d], want, "strToBig", true);
        break;
      }
      // Operands may have leading zero limbs, so this also checks that comparison goes by value
      // and not by limb count. Nothing is written, hence the return.
      case 20: {
        FUZZ_CHECK(BigLess(x, y) == (vx < vy) && BigGreater(x, y) == (vx > vy) && BigEqual(x, y) == (vx == vy),
              "order", log);
        FUZZ_CHECK(BigIsZero(x) == (vx == 0) && BigIsNegative(x) == (vx < 0) && BigIsPositive(x) == (vx > 0),
              "sign", log);
        FUZZ_CHECK(BigIsOdd(x) == (mpz_odd_p(vx.get_mpz_t()) != 0) && BigIsEven(x) != BigIsOdd(x), "parity", log);
        return;
      }
      case 21: {
        if (in.ConsumeBool()) {
          BigNeg(reg[d], x);
          want = -vx;
        } else {
          BigAbs(reg[d], x);
          want = abs(vx);
        }
        Expect(reg[d], want, "neg/abs", true);
        break;
      }
      // The exponent limit shrinks as x grows: one limb allows up to 121, 40 limbs up to 4, and
      // 120 limbs up to 2.
      case 23: {
        // An exponent that keeps the power within a few hundred limbs.
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(-2, int32_t(kMaxLimbs / x.size()) + 1);
        bool abortFlag = in.ConsumeBool();  // reset at entry
        BigPower(reg[d], x, n, abortFlag);
        // Stays 1 for n = 0 and for negative exponents, whatever the base, zero included.
        want = 1;
        if (n > 0) mpz_pow_ui(want.get_mpz_t(), vx.get_mpz_t(), unsigned(n));
        FUZZ_CHECK(!abortFlag, "power left the flag set", log);
        Expect(reg[d], want, "power", true);
        break;
      }
      case 24: {
        const int32_t n = SmallInt(in);
        if (vy == 0) {
          try {
            BigPowerMod(reg[d], x, n, y);
            Fail("power modulo zero did not raise", log);
          } catch (const DivByZeroError&) {
          }
          return;
        }
        // The sign of the modulus has no influence. The power is formed from the magnitude of the
        // base and negated for a negative base with an odd exponent: (-2)^3 modulo 5 gives 3, then
        // -3.
        const mpz_class modulus = abs(vy);
        if (n <= 0) {
          // The reduction matters for modulus 1, where the answer is 0 and not 1.
          want = mpz_class(1) % modulus;
        } else {
          const mpz_class base = abs(vx);
          mpz_powm_ui(want.get_mpz_t(), base.get_mpz_t(), unsigned(n), modulus.get_mpz_t());
          if (vx < 0 && n % 2 == 1) want = -want;
        }
        BigPowerMod(reg[d], x, n, y);
        Expect(reg[d], want, "powerMod", true);
        break;
      }
      case 25: {
        mpz_gcd(want.get_mpz_t(), vx.get_mpz_t(), vy.get_mpz_t());
        BigGcd(reg[d], x, y);
        Expect(reg[d], want, "gcd", false);
        break;
      }
      case 26: {
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(-3, 600);
        const int32_t k = in.ConsumeIntegralInRange<int32_t>(-3, 603);
        // Starts true so that the check below proves the operation resets it.
        bool abortFlag = true;
        if (in.ConsumeBool()) {
          BigFactorial(reg[d], n, abortFlag);
          // Every n up to 1, negative ones included, is expected to give 1.
          want = 1;
          if (n > 1) mpz_fac_ui(want.get_mpz_t(), unsigned(n));
        } else {
          BigNCr(reg[d], n, k, abortFlag);
          // Outside 0 <= k <= n the coefficient is expected to be 0, which covers negative n as
          // well.
          want = 0;
          if (k >= 0 && k <= n) mpz_bin_uiui(want.get_mpz_t(), unsigned(n), unsigned(k));
        }
        FUZZ_CHECK(!abortFlag, "factorial or binomial left the flag set", log);
        Expect(reg[d], want, "factorial/nCr", true);
        break;
      }
      case 27: {
        // Marker values: a negative radicand must only set the flag and leave this pair as it is.
        TBigIntArray pair{TRegFeld{7}, TRegFeld{8}};
        bool negative = false, abortFlag = false;
        BigSqrtRem(pair, x, negative, abortFlag);
        FUZZ_CHECK(negative == (vx < 0), "square root: negative-radicand flag", log);
        if (negative) {
          FUZZ_CHECK((pair == TBigIntArray{TRegFeld{7}, TRegFeld{8}}), "square root changed the pair", log);
          // Leaves before mpz_sqrtrem, which does not accept a negative number.
          return;
        }
        FUZZ_CHECK(pair.size() == 2, "square root: not a pair", log);
        mpz_class root, rem;
        mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), vx.get_mpz_t());
        Expect(pair[1], rem, "square root remainder", true);
        reg[d] = pair[0];
        want = root;
        Expect(reg[d], want, "square root", true);
        break;
      }
      case 28: {
        int32_t n = in.ConsumeIntegralInRange<int32_t>(-2, 40);
        if (in.ConsumeBool()) n = SmallInt(in);
        bool tooSmall = false, negative = false, abortFlag = false;
        BigRoot(reg[d], x, n, tooSmall, negative, abortFlag);
        FUZZ_CHECK(tooSmall == (n < 3), "root: exponent flag", log);
        const bool even = n % 2 == 0;
        FUZZ_CHECK(negative == (n >= 3 && vx < 0 && even), "root: negative-radicand flag", log);
        // An exponent below 3 or an even root of a negative number must give 0 along with its
        // flag. Odd roots of negative numbers are valid and truncate toward zero: the cube root of
        // -30 is -3.
        want = 0;
        if (n >= 3 && !(vx < 0 && even)) mpz_root(want.get_mpz_t(), vx.get_mpz_t(), unsigned(n));
        Expect(reg[d], want, "root", true);
        break;
      }
      case 29: {
        // BigToInt64 is expected to give the lowest 18 decimal digits with the sign of the number,
        // which always fits in 64 bits: {1, 2, 3} gives 2000000001.
        const mpz_class e18("1000000000000000000");
        mpz_class low = abs(vx) % e18;
        if (vx < 0) low = -low;
        FUZZ_CHECK(BigToInt64(x) == low.get_si(), "toInt64", log);
        std::string text;
        BigApproxStr(text, x, in.ConsumeIntegral<int32_t>());
        const std::string digits = mpz_class(abs(vx)).get_str();
        // Only the shape is tested: a comma somewhere, and at the end the decimal exponent, one
        // less than the digit count. For 1234 the text must end in 3.
        FUZZ_CHECK(text.size() >= 3 && text.find(",") != std::string::npos &&
                       text.substr(text.size() - std::to_string(digits.size() - 1).size()) ==
                           std::to_string(digits.size() - 1),
                   "approxStr", text + "\n" + log);
        return;
      }
      case 30: {
        // The floating approximations: a value, or exactly the matching error.
        const int32_t n = SmallInt(in);
        try {
          const double v = BigToDouble(x);
          FUZZ_CHECK(std::isfinite(v) && (v == 0) == (vx == 0) && (v < 0) == (vx < 0), "toDouble", log);
        } catch (const FloatOverflowError&) {
          // The bound is a little below the largest double, so an overflow reported between the
          // two is accepted.
          FUZZ_CHECK(abs(vx) > mpz_class(1e308), "toDouble overflowed below the double range", log);
        }
        try {
          const double lg = BigLog10Root(x, n);
          FUZZ_CHECK(std::isfinite(lg) && vx > 0 && n != 0, "log10Root gave a value", log);
        } catch (const FloatZeroDivideError&) {
          FUZZ_CHECK(vx == 0 || n == 0, "log10Root divided by zero", log);
        } catch (const FloatInvalidOpError&) {
          // With n = 0 and x = 1 the quotient is 0 / 0, which has no value, whereas other positive
          // x divide a nonzero logarithm by zero. For negative x with n = 0 either error passes.
          FUZZ_CHECK(vx < 0 || (n == 0 && vx == 1), "log10Root had no value", log);
        }
        return;
      }
      case 31: {
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(-1, 30);
        try {
          if (n == 2 && in.ConsumeBool()) {
            BigSqrtApprox(reg[d], x);
          } else {
            BigRootApprox(reg[d], x, n);
          }
        } catch (const FloatInvalidOpError&) {
          FUZZ_CHECK(vx < 0 || n < 1, "start value had no value", log);
          return;
        }
        FUZZ_CHECK(vx >= 0 && n >= 1, "start value of a negative radicand or degree", log);
        const TRegFeld& start = reg[d];
        size_t nonZero = 0;
        for (int32_t limb : start) nonZero += limb != 0;
        // At most one limb may be nonzero, and the top limb may equal BigBase itself, one more
        // than an ordinary limb holds.
        FUZZ_CHECK(nonZero <= 1 && start.back() >= 0 && start.back() <= BigBase, "start value form",
                   Limbs(start) + "\n" + log);
        // A start value is an approximation with no single right answer, so the exact value is
        // read back from the register instead of coming from GMP.
        want = ValueOf(start);
        break;
      }
      // Reached by operation 22, the one number in the range without a case of its own.
      default: {
        if (vy == 0) {
          try {
            BigRandomNext(reg[d], x, y);
            Fail("random draw below zero did not raise", log);
          } catch (const DivByZeroError&) {
          }
          return;
        }
        const mpz_class modulus = mpz_class(1) << 64;
        mpz_class next = (mpz_class("6364136223846793005") * vx + mpz_class("1442695040888963407")) % modulus;
        // The GMP remainder follows the sign of the dividend, so a negative x needs the modulus
        // added. For x = -1 the sum -4921441182957829598 becomes 13525302890751722018.
        if (next < 0) next += modulus;
        // A bound of 2^64 or more cannot change a value already below 2^64, so the reduction is
        // skipped.
        if (abs(vy) < modulus) next %= abs(vy);
        BigRandomNext(reg[d], x, y);
        want = next;
        Expect(reg[d], want, "randomNext", true);
        break;
      }
    }
    // Restores the agreement of reg[d] and val[d] for all cases that break out of the switch;
    // those that return have to see to it themselves.
    val[d] = want;
  }
};

}  // namespace

// Builds two operands, then runs at most 32 steps, fewer when the input runs out. The operands are
// checked first, so that a faulty generator is not mistaken for a faulty operation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Machine m;
  for (int i = 0; i < 2; ++i) {
    m.reg[i] = Operand(in);
    CheckWellFormed(m.reg[i], "operand");
    m.val[i] = ValueOf(m.reg[i]);
  }
  for (int steps = 0; steps < 32 && in.remaining_bytes() > 0; ++steps) {
    m.Step(in);
    // Both registers are examined because the combined division writes both. A replaced register
    // needs its exact value recomputed at once.
    for (int i = 0; i < 2; ++i) {
      if (m.reg[i].size() > kMaxLimbs) {
        m.reg[i] = Operand(in);
        m.val[i] = ValueOf(m.reg[i]);
      }
    }
  }
  return 0;
}
