// SPDX-License-Identifier: GPL-2.0-or-later
// getrandom for the web build, for the safe writer's temporary names:
// emscripten 3.1.6's C library declares it but has none. getentropy (the
// browser's or node's crypto source) gives the same bytes, 256 at a time.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned flags) {
  (void)flags;  // both sources never block and are never short of entropy
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t chunk = std::min<size_t>(length - done, 256);
    if (getentropy(out + done, chunk) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += chunk;
  }
  return static_cast<ssize_t>(length);
}
