#include "frontends/terminal/pacer.h"

#include "machine/machine.h"

namespace cga::terminal {

Pacer::Clock::duration Pacer::wait(uint64_t machine_us, Clock::time_point now) {
  using std::chrono::duration_cast;
  using Micros = std::chrono::duration<double, std::micro>;
  constexpr Micros kSlack{Machine::kFrameMicroseconds};
  constexpr Micros kBehindLimit{250000.0};
  if (!started_ || machine_us < machine_start_) {
    started_ = true;
    wall_start_ = now;
    machine_start_ = machine_us;
    return Clock::duration::zero();
  }
  const Micros due{static_cast<double>(machine_us - machine_start_) / speed_};
  const Micros ahead = due - duration_cast<Micros>(now - wall_start_);
  if (ahead < -kBehindLimit) {
    wall_start_ = now;
    machine_start_ = machine_us;
    return Clock::duration::zero();
  }
  if (ahead < kSlack) return Clock::duration::zero();
  return duration_cast<Clock::duration>(ahead);
}

}  // namespace cga::terminal
