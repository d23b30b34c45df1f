// SPDX-License-Identifier: GPL-2.0-or-later
// Sorts the bytes from the terminal before libtermkey sees them: the
// terminal's answers to the front-end's own questions (device attributes,
// the kitty graphics reply, the cell size) are taken out wherever they come,
// early, late or mixed with typing; strings (DCS, OSC, APC, PM, SOS) are
// dropped whole; a control sequence longer than any key's is dropped; and
// Ctrl+C is seen at once, whatever state a sequence is in; only whole,
// valid UTF-8 and whole sequences of the shapes keys send pass. What is left
// is keys, each complete, in pieces small enough for libtermkey's buffer, so that no byte
// stream can fill it and stop keys for good.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cga::terminal {

// What the terminal has told about itself.
struct TerminalReplies {
  bool attributes = false;            // the primary device attributes reply came
  std::vector<int> attribute_values;  // its numbers: 4 means sixel graphics
  bool kitty_graphics = false;        // the kitty graphics query was answered OK
  int cell_width = 0, cell_height = 0;  // pixels, from the reply to CSI 16 t
  bool sixel() const;
};

class InputFilter {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest control sequence a key sends is well under this.
  static constexpr size_t kMaxSequence = 32;
  // A string's content is kept this far (the replies are short), then dropped.
  static constexpr size_t kMaxString = 256;
  // A sequence or string cut short by a pause this long is given up: a
  // terminal sends a sequence in one write, a person types after a pause.
  // It is also how long a lone Esc waits to be told from a sequence.
  static constexpr auto kPause = std::chrono::milliseconds(50);
  // Stands in the keys for the Esc key on its own (a byte that valid UTF-8
  // never holds): libtermkey is never given a lone Esc that a later byte
  // could join to a sequence of its own making.
  static constexpr char kEscKey = '\xff';
  // Bracketed paste (turned on with CSI ? 2004 h): the text between CSI 200 ~
  // and CSI 201 ~ is text, not keys. It goes on in the keys as chunks, each
  // between two kPasteText bytes (a chunk a feed, so a long paste is never
  // held back), and kPasteEnd after the last; bytes that UTF-8 never holds.
  static constexpr char kPasteText = '\xfe';
  static constexpr char kPasteEnd = '\xfd';

  // Takes bytes read at `now`; key bytes are appended to `keys`.
  void feed(std::string_view bytes, Clock::time_point now, std::string& keys);
  // Gives up a sequence held since before `now - kPause`: a lone Esc goes
  // on as the Esc key; a sequence or string cut short is dropped.
  void settle(Clock::time_point now, std::string& keys);
  // When the held sequence will be settled, if one is held.
  std::optional<Clock::time_point> settle_at() const;

  // Ctrl+C seen since the last call.
  bool take_interrupt();
  const TerminalReplies& replies() const { return replies_; }

 private:
  enum class State { ground, escape, csi, csi_overlong, ss3, string, string_escape, paste };
  void paste_byte(char byte, std::string& keys);
  void ground_byte(char byte, std::string& keys);
  void finish_csi(char final_byte, std::string& keys);
  void finish_string();

  State state_ = State::ground;
  std::string held_;  // the sequence (or string content) so far
  std::string utf8_;  // a character's UTF-8 bytes so far
  int utf8_needed_ = 0;
  Clock::time_point held_since_{};
  bool interrupt_ = false;
  size_t paste_end_matched_ = 0;  // bytes of CSI 201 ~ seen so far in a paste
  TerminalReplies replies_;
};

}  // namespace cga::terminal
