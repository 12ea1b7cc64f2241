// Shared by the fuzz targets: a check that stays on in release builds (a
// finding is reported by aborting, which both libFuzzer and the replay
// program notice).
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                  \
  do {                                                                    \
    if (!(cond)) {                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                       \
    }                                                                     \
  } while (0)
