// A pure arithmetic loop for a given number of iterations: what N copies of a
// CPU-bound program give on this machine is the yardstick of zarnik-batch's
// --jobs scaling (scripts/jobs-scaling).

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long long n = argc > 1 ? std::atoll(argv[1]) : 1000000000LL;
    // A recurrence the compiler cannot fold or vectorise away.
    unsigned long long x = 88172645463325252ull;
    for (long long i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    std::printf("%llu\n", x);
    return 0;
}
