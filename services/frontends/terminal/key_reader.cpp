// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/key_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "display/typed_text.h"

namespace cga::terminal {

namespace {

// The bytes are read here and pushed to libtermkey, which never reads the
// terminal itself: keys for the terminal named by TERM, input in UTF-8
// because the output is, keypad keys as the characters printed on them.
constexpr int kFlags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP;

// How much of a paste's text can be typed now: not a UTF-8 character whose
// last bytes are still to come, nor a CR whose LF may be (CR LF is one Enter).
size_t complete_part(const std::string& text) {
  size_t end = text.size();
  size_t lead = end;
  for (size_t back = 0; back < 4 && lead > 0; ++back) {
    const auto u = static_cast<unsigned char>(text[lead - 1]);
    if (u < 0x80) break;
    --lead;
    if (u >= 0xC0) {
      const size_t length = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
      if (end - lead < length) end = lead;
      break;
    }
  }
  if (end > 0 && text[end - 1] == '\r') --end;
  return end;
}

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

std::optional<KeyReader::Clock::time_point> KeyReader::decide_at() const { return filter_.settle_at(); }

std::vector<KeyAction> KeyReader::take(bool readable, Clock::time_point now) {
  std::vector<KeyAction> out;
  if (readable) read_available(now);
  filter_.settle(now, pending_);
  const auto keep = [&](const TermKeyKey& key) {
    const KeyAction action = translate_key(key);
    if (action.kind != KeyAction::Kind::none) out.push_back(action);
  };
  // The filter passes only whole keys, so libtermkey never has to wait for
  // the rest of one: everything it holds is decided at once. Each pass
  // takes at least one byte, so this ends.
  const auto type_paste = [&](size_t length) {
    for (const KeyCode& key : typed_keys(std::string_view(paste_).substr(0, length)))
      out.push_back({KeyAction::Kind::key, key, true});
    paste_.erase(0, length);
  };
  while (!pending_.empty()) {
    if (pending_.front() == InputFilter::kPasteText) {
      const size_t end = pending_.find(InputFilter::kPasteText, 1);
      const size_t stop = end == std::string::npos ? pending_.size() : end;
      paste_.append(pending_, 1, stop - 1);
      pending_.erase(0, std::min(stop + 1, pending_.size()));
      continue;
    }
    if (pending_.front() == InputFilter::kPasteEnd) {
      pending_.erase(0, 1);
      type_paste(paste_.size());
      continue;
    }
    if (pending_.front() == InputFilter::kEscKey) {
      pending_.erase(0, 1);
      TermKeyKey esc{};
      esc.type = TERMKEY_TYPE_KEYSYM;
      esc.code.sym = TERMKEY_SYM_ESCAPE;
      keep(esc);
      continue;
    }
    const size_t mark = pending_.find_first_of(std::string{InputFilter::kEscKey, InputFilter::kPasteText, InputFilter::kPasteEnd});
    const size_t run = mark == std::string::npos ? pending_.size() : mark;
    const size_t n = std::min(run, std::max<size_t>(termkey_get_buffer_remaining(termkey_), 1));
    termkey_push_bytes(termkey_, pending_.data(), n);
    pending_.erase(0, n);
    for (int guard = 0; guard < 1024; ++guard) {
      TermKeyKey key{};
      const TermKeyResult result = termkey_getkey_force(termkey_, &key);
      if (result != TERMKEY_RES_KEY) break;
      keep(key);
    }
  }
  type_paste(complete_part(paste_));
  // A burst of keys read at once is typed at a paste's pace too: more than
  // the PC's buffer holds would otherwise be lost.
  const auto keys = std::count_if(out.begin(), out.end(), [](const KeyAction& a) { return a.kind == KeyAction::Kind::key; });
  if (keys > 1)
    for (KeyAction& action : out) action.pasted = action.pasted || action.kind == KeyAction::Kind::key;
  if (filter_.take_interrupt()) out.push_back({KeyAction::Kind::stop, {}});
  return out;
}

}  // namespace cga::terminal
