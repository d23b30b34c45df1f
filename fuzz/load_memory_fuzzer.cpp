// SPDX-License-Identifier: GPL-2.0-or-later
// load_memory's check of a file over any bytes: a file is refused with a
// report and memory untouched, or its bytes land exactly where it says.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/machine.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace {

std::string folder;

void remove_folder() {
  std::remove((folder + "/FUZZ.DAT").c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/cga-fuzz-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  folder = name;
  std::atexit(remove_folder);
  return 0;
}

namespace {

// The service reads from the current folder: a fresh one of our own while
// an input is tried, and back after it, so that libFuzzer's own relative
// paths (the corpus, crash files) keep their meaning.
class InFolder {
 public:
  InFolder() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || ::chdir(folder.c_str()) != 0) std::abort();
  }
  ~InFolder() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }

 private:
  int back_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InFolder here;
  if (FILE* out = std::fopen("FUZZ.DAT", "wb")) {
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
  } else {
    std::abort();
  }
  cga::Machine machine;
  cga::Runtime runtime(machine, nullptr);
  cga::Runtime::Scope scope(runtime);
  cga::set_segment(0xB800);
  auto& memory = machine.video().memory;
  memory.fill(0xA5);
  try {
    cga::load_memory("fuzz.dat");
  } catch (const cga::ServiceError& e) {
    const std::string report = e.what();
    if (report.find('\n') != std::string::npos) std::abort();
    for (const uint8_t byte : memory)
      if (byte != 0xA5) std::abort();
    return 0;
  }
  // Accepted: the header's offset and length, and the bytes after it.
  if (size < 16) std::abort();
  const size_t from = data[10] | (data[11] << 8);
  const size_t count = data[12] | (data[13] << 8);
  if (size != 16 + count || from + count > memory.size()) std::abort();
  for (size_t i = 0; i < memory.size(); ++i) {
    const bool inside = i >= from && i < from + count;
    if (memory[i] != (inside ? data[16 + i - from] : 0xA5)) std::abort();
  }
  return 0;
}
