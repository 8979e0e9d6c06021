// The property checks of the fuzz targets: a broken property prints what broke and aborts, which
// libFuzzer reports as a crash (and saves the input) and the corpus replay as a failed test.
#ifndef VELKCONS_FUZZ_FUZZ_CHECK_H_
#define VELKCONS_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

#endif  // VELKCONS_FUZZ_FUZZ_CHECK_H_
