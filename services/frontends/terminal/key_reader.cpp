#include "frontends/terminal/key_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace cga::terminal {

namespace {

// The bytes are read here and pushed to libtermkey, which never reads the
// terminal itself: keys for the terminal named by TERM, input in UTF-8
// because the output is, keypad keys as the characters printed on them.
constexpr int kFlags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP;

const char* terminal_name() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' ? term : "xterm";
}

}  // namespace

KeyReader::KeyReader(int fd) : termkey_(termkey_new_abstract(terminal_name(), kFlags)), fd_(fd) {
  if (termkey_ == nullptr) throw std::runtime_error("cannot read keys from the terminal (libtermkey could not start)");
}

KeyReader::KeyReader() : termkey_(termkey_new_abstract("xterm", kFlags)) {
  if (termkey_ == nullptr) throw std::runtime_error("libtermkey could not start");
}

KeyReader::~KeyReader() { termkey_destroy(termkey_); }

void KeyReader::push(std::string_view bytes, Clock::time_point now) { filter_.feed(bytes, now, pending_); }

void KeyReader::read_available(Clock::time_point now) {
  if (fd_ < 0) return;
  char buffer[kReadChunk];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) push(std::string_view(buffer, static_cast<size_t>(n)), now);
  // Readable with nothing to read is the end: a hang-up, or a closed pipe.
  else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) closed_ = true;
}

std::optional<KeyReader::Clock::time_point> KeyReader::decide_at() const {
  const auto held = filter_.settle_at();
  if (held && decide_at_) return std::min(*held, *decide_at_);
  return held ? held : decide_at_;
}

std::vector<KeyAction> KeyReader::take(bool readable, Clock::time_point now) {
  std::vector<KeyAction> out;
  if (readable) read_available(now);
  const size_t before = pending_.size();
  filter_.settle(now, pending_);
  // Bytes of a sequence given up by the filter are decided at once.
  bool force = pending_.size() != before;
  if (!pending_.empty()) decide_at_.reset();  // more bytes: whatever waited may now be complete
  for (;;) {
    if (!pending_.empty()) {
      const size_t room = termkey_get_buffer_remaining(termkey_);
      const size_t n = std::min(room, pending_.size());
      termkey_push_bytes(termkey_, pending_.data(), n);
      pending_.erase(0, n);
    }
    TermKeyKey key{};
    TermKeyResult result = termkey_getkey(termkey_, &key);
    if (result == TERMKEY_RES_AGAIN) {
      if (!pending_.empty()) {
        // libtermkey's buffer holds a sequence it cannot finish: decide it.
        result = termkey_getkey_force(termkey_, &key);
      } else {
        if (!decide_at_) decide_at_ = now + std::chrono::milliseconds(termkey_get_waittime(termkey_));
        if (now < *decide_at_ && !force) break;
        result = termkey_getkey_force(termkey_, &key);
        decide_at_.reset();
      }
    }
    if (result == TERMKEY_RES_AGAIN) break;  // even forced, nothing yet: wait for more
    if (result == TERMKEY_RES_NONE && pending_.empty()) break;
    if (result == TERMKEY_RES_KEY) {
      const KeyAction action = translate_key(key);
      if (action.kind != KeyAction::Kind::none) out.push_back(action);
    } else if (result != TERMKEY_RES_NONE) {
      break;
    }
  }
  if (filter_.take_interrupt()) out.push_back({KeyAction::Kind::stop, {}});
  return out;
}

}  // namespace cga::terminal
