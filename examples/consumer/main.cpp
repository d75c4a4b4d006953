// A program that uses the installed library: the length of 1000!, a Fibonacci
// number, and a check on both.
#include <quorvane/uBigInt.h>

#include <iostream>
#include <string>

int main() {
  const TBigInt f = TBigInt::factorial(1000);
  std::cout << "1000! has " << to_string(f).size() << " digits\n";

  TBigInt a = 0, b = 1;
  for (int i = 0; i < 300; ++i) {
    a += b;
    std::swap(a, b);
  }
  // a is F(300) now; F(100) divides it.
  std::cout << "F(300) = " << a << '\n';
  const TBigInt f100 = "354224848179261915075"_big;
  std::cout << "F(300) mod F(100) = " << a % f100 << '\n';
  std::cout << "gcd(F(300), 1000!) has " << to_string(gcd(a, f)).size() << " digits\n";
  return 0;
}
