// A CPU-bound loop that touches no memory, run for a given number of
// iterations: what N copies of it give on this machine is the yardstick of
// zarnik-batch's --jobs scaling (scripts/jobs-scaling).
//
//   zarnik_cpu_loop [KIND] [ITERATIONS]
//
// The kinds differ in how much of a core they keep busy, which decides how
// well N copies share a machine whose cores share execution units (as the
// virtual cores of a cloud machine often do):
//   chain    one dependent chain of integer operations: every operation
//            waits for the one before, so most of the core stands idle;
//   integer  eight independent chains of the same operations, as many as a
//            core can issue at once;
//   float    independent floating-point chains of multiplies, adds, a
//            division and a square root, the arithmetic of a battle's
//            distances and headings.
// Each prints its result, so that the compiler cannot drop the work.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned long long chain(long long n)
{
    unsigned long long x = 88172645463325252ull;
    for (long long i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

unsigned long long integer(long long n)
{
    constexpr int kChains = 8;
    unsigned long long x[kChains];
    for (int c = 0; c < kChains; ++c)
        x[c] = 88172645463325252ull + static_cast<unsigned long long>(c);
    for (long long i = 0; i < n; ++i)
        for (unsigned long long& v : x) {
            v ^= v << 13;
            v ^= v >> 7;
            v ^= v << 17;
        }
    unsigned long long r = 0;
    for (unsigned long long v : x)
        r += v;
    return r;
}

double floating(long long n)
{
    double a = 1.1;
    double b = 1.2;
    double c = 1.3;
    double d = 1.4;
    double s = 0.0;
    for (long long i = 0; i < n; ++i) {
        a = std::sqrt(a * a + 0.5);
        b = b * 0.999 + 0.1;
        c = c * 0.9999 + 0.01;
        d = 1.0 / (d + 1.0) + 1.0;
        s += a + b + c + d;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* kind = argc > 1 ? argv[1] : "chain";
    const long long n = argc > 2 ? std::atoll(argv[2]) : 1000000000LL;
    if (std::strcmp(kind, "chain") == 0)
        std::printf("%llu\n", chain(n));
    else if (std::strcmp(kind, "integer") == 0)
        std::printf("%llu\n", integer(n));
    else if (std::strcmp(kind, "float") == 0)
        std::printf("%.17g\n", floating(n));
    else {
        std::fprintf(stderr, "usage: zarnik_cpu_loop [chain|integer|float] [ITERATIONS]\n");
        return 2;
    }
    return 0;
}
