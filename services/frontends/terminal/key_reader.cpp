#include "frontends/terminal/key_reader.h"

#include <stdexcept>

namespace cga::terminal {

namespace {

// The terminal's modes are ours to set (and to restore from a signal
// handler); input is UTF-8 because the output is; keypad keys count as the
// characters printed on them.
constexpr int kFlags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP;

}  // namespace

KeyReader::KeyReader(int fd) : termkey_(termkey_new(fd, kFlags)) {
  if (termkey_ == nullptr) throw std::runtime_error("cannot read keys from the terminal (libtermkey could not start)");
}

KeyReader::KeyReader() : termkey_(termkey_new_abstract("xterm", kFlags)) {
  if (termkey_ == nullptr) throw std::runtime_error("libtermkey could not start");
}

KeyReader::~KeyReader() { termkey_destroy(termkey_); }

void KeyReader::push(std::string_view bytes) { termkey_push_bytes(termkey_, bytes.data(), bytes.size()); }

std::vector<KeyAction> KeyReader::take(bool readable, Clock::time_point now) {
  std::vector<KeyAction> out;
  if (readable) {
    if (termkey_advisereadable(termkey_) == TERMKEY_RES_EOF) closed_ = true;
    decide_at_.reset();  // more bytes: whatever waited may now be complete
  }
  for (;;) {
    TermKeyKey key{};
    TermKeyResult result = termkey_getkey(termkey_, &key);
    if (result == TERMKEY_RES_AGAIN) {
      if (!decide_at_) decide_at_ = now + std::chrono::milliseconds(termkey_get_waittime(termkey_));
      if (now < *decide_at_) break;
      result = termkey_getkey_force(termkey_, &key);
      decide_at_.reset();
    }
    if (result == TERMKEY_RES_EOF) closed_ = true;
    if (result != TERMKEY_RES_KEY) break;
    const KeyAction action = translate_key(key);
    if (action.kind != KeyAction::Kind::none) out.push_back(action);
  }
  return out;
}

}  // namespace cga::terminal
