// A program that crashes. Under wine it must end with a failure status: with
// a crash debugger in the prefix, a crash has been seen to exit 0, so that a
// crashing test would pass (tools/wine-run switches it off).
#include <cstdio>

int main(int argc, char **)
{
    std::fflush(stdout);
    volatile int *nowhere = nullptr;
    if (argc > 0)
        *nowhere = 1;
    return 0;
}
