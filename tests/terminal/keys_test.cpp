// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes from the terminal to the PC's key codes, through libtermkey as the
// front-end uses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "frontends/terminal/key_reader.h"

namespace cga::terminal {
namespace {

using Kind = KeyAction::Kind;

KeyAction key(uint8_t character, uint8_t scan) { return {Kind::key, KeyCode{character, scan}}; }
KeyAction pasted(uint8_t character, uint8_t scan) { return {Kind::key, KeyCode{character, scan}, true}; }

TEST(TerminalKeys, TerminalBytesBecomeThePcsCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    KeyAction expected;
  };
  const Case cases[] = {
      {"letter", "a", key('a', 0x1E)},
      {"capital", "Q", key('Q', 0x10)},
      {"digit", "7", key('7', 0x08)},
      {"space", " ", key(' ', 0x39)},
      {"enter", "\r", key(0x0D, 0x1C)},
      {"backspace as DEL", "\x7f", key(0x08, 0x0E)},
      {"tab", "\t", key(0x09, 0x0F)},
      {"shift tab", "\x1b[Z", key(0, 0x0F)},
      {"ctrl a", "\x01", key(0x01, 0x1E)},
      {"ctrl z", "\x1a", key(0x1A, 0x2C)},
      {"ctrl backslash", "\x1c", key(0x1C, 0x2B)},
      {"ctrl 2", std::string(1, '\0'), key(0, 0x03)},
      {"alt x", "\x1bx", key(0, 0x2D)},
      {"alt 1", "\x1b" "1", key(0, 0x78)},
      {"alt 0", "\x1b" "0", key(0, 0x81)},
      {"up", "\x1b[A", key(0, 0x48)},
      {"up, application mode", "\x1bOA", key(0, 0x48)},
      {"left", "\x1b[D", key(0, 0x4B)},
      {"ctrl left", "\x1b[1;5D", key(0, 0x73)},
      {"ctrl up has no code", "\x1b[1;5A", KeyAction{}},
      {"home", "\x1b[H", key(0, 0x47)},
      {"end", "\x1b[F", key(0, 0x4F)},
      {"page down", "\x1b[6~", key(0, 0x51)},
      {"ctrl page up", "\x1b[5;5~", key(0, 0x84)},
      {"insert", "\x1b[2~", key(0, 0x52)},
      {"delete", "\x1b[3~", key(0, 0x53)},
      {"shift home gives the keypad digit", "\x1b[1;2H", key('7', 0x47)},
      {"f1", "\x1bOP", key(0, 0x3B)},
      {"f5", "\x1b[15~", key(0, 0x3F)},
      {"f10", "\x1b[21~", key(0, 0x44)},
      {"shift f1", "\x1b[1;2P", key(0, 0x54)},
      {"ctrl f2", "\x1b[1;5Q", key(0, 0x5F)},
      {"alt f3", "\x1b[1;3R", key(0, 0x6A)},
      {"f11 is not on the PC/XT", "\x1b[23~", KeyAction{}},
      {"f12 takes a screenshot", "\x1b[24~", {Kind::screenshot, {}}},
      {"ctrl c stops", "\x03", {Kind::stop, {}}},
      {"accented letter in code page 437", "\xc3\xa9", key(0x82, 0)},
      {"box drawing", "\xe2\x95\x90", key(0xCD, 0)},
      {"a character code page 437 lacks", "\xe2\x82\xac", KeyAction{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyReader reader;
    reader.push(c.bytes);
    const auto now = KeyReader::Clock::now();
    std::vector<KeyAction> got = reader.take(false, now);
    if (got.empty()) got = reader.take(false, now + std::chrono::seconds(1));
    if (c.expected.kind == Kind::none) {
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], c.expected);
    }
  }
}

TEST(TerminalKeys, LoneEscIsToldApartFromASequenceByWaiting) {
  KeyReader reader;
  const auto t0 = KeyReader::Clock::now();
  reader.push("\x1b");
  EXPECT_TRUE(reader.take(false, t0).empty()) << "the rest of a sequence may still come";
  ASSERT_TRUE(reader.decide_at().has_value());
  const auto decided = reader.take(false, *reader.decide_at());
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_EQ(decided[0], key(0x1B, 0x01));
  EXPECT_FALSE(reader.decide_at().has_value());

  // The same Esc followed in time by the rest of a sequence is one key.
  reader.push("\x1b");
  EXPECT_TRUE(reader.take(false, t0).empty());
  reader.push("[B");
  const auto down = reader.take(false, t0);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0], key(0, 0x50));
}

TEST(TerminalKeys, TypedTextArrivesInOrder) {
  KeyReader reader;
  // Read at once, a burst: typed at a paste's pace, in order.
  reader.push("Hi\r");
  const auto got = reader.take(false);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], pasted('H', 0x23));
  EXPECT_EQ(got[1], pasted('i', 0x17));
  EXPECT_EQ(got[2], pasted(0x0D, 0x1C));
  // A key on its own goes in at once.
  reader.push("a");
  EXPECT_EQ(reader.take(false), std::vector<KeyAction>{key('a', 0x1E)});
}

// The keys a paste types: its text as the US keyboard types it.
std::vector<KeyAction> typed(const std::string& text) {
  std::vector<KeyAction> out;
  for (const char c : text) {
    if (c == '\n') out.push_back(pasted(0x0D, 0x1C));
    else if (c == 'H') out.push_back(pasted('H', 0x23));
    else if (c == 'i') out.push_back(pasted('i', 0x17));
    else if (c == ' ') out.push_back(pasted(' ', 0x39));
    else if (c == '!') out.push_back(pasted('!', 0x02));
    else if (c == '[') out.push_back(pasted('[', 0x1A));
    else if (c == '3') out.push_back(pasted('3', 0x04));
    else if (c == '1') out.push_back(pasted('1', 0x02));
    else if (c == 'm') out.push_back(pasted('m', 0x32));
    else if (c == '2') out.push_back(pasted('2', 0x03));
    else if (c == '0') out.push_back(pasted('0', 0x0B));
    else if (c == '\x82') out.push_back(pasted(0x82, 0));  // e acute, code page 437
  }
  return out;
}

TEST(TerminalKeys, ABracketedPasteIsItsTextInOrderHoweverItIsCut) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // what it types ("\n": Enter; "\x82": e acute)
  };
  const Case cases[] = {
      {"text and line ends", "\x1b[200~Hi\r\nHi\rHi\nHi\x1b[201~", "Hi\nHi\nHi\nHi"},
      {"a sequence inside is text, its Esc dropped", "\x1b[200~Hi\x1b[31mHi\x1b[201~", "Hi[31mHi"},
      {"the end cut short is text", "\x1b[200~Hi\x1b[201Hi\x1b[20!\x1b[201~", "Hi[201Hi[20!"},
      {"controls dropped", "\x1b[200~H\x01\x7f\x08i\x1b[201~", "Hi"},
      {"UTF-8 beyond ASCII", "\x1b[200~H\xc3\xa9\x1b[201~", "H\x82"},
      {"an empty paste", "\x1b[200~\x1b[201~", ""},
  };
  for (const Case& c : cases) {
    // Cut in two at every byte, as reads from a terminal may be.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      KeyReader reader;
      reader.push(c.bytes.substr(0, cut));
      std::vector<KeyAction> got = reader.take(false);
      reader.push(c.bytes.substr(cut));
      const auto more = reader.take(false);
      got.insert(got.end(), more.begin(), more.end());
      EXPECT_EQ(got, typed(c.text));
    }
  }
}

TEST(TerminalKeys, APasteOfAnyLengthArrivesWholeAndKeysFollowIt) {
  for (const size_t length : {1u, 15u, 16u, 33u, 1000u, 100000u}) {
    SCOPED_TRACE(length);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += "Hi !"[i % 4];
    KeyReader reader;
    const std::string bytes = "\x1b[200~" + text + "\x1b[201~";
    std::vector<KeyAction> got;
    // In reads of at most a chunk, as from the terminal.
    for (size_t at = 0; at < bytes.size(); at += KeyReader::kReadChunk) {
      reader.push(bytes.substr(at, KeyReader::kReadChunk));
      const auto more = reader.take(false);
      got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, typed(text));
    reader.push("H");
    EXPECT_EQ(reader.take(false), std::vector<KeyAction>{key('H', 0x23)}) << "typing after the paste";
  }
}

TEST(TerminalKeys, CtrlCStopsEvenInAPasteThatNeverEnds) {
  KeyReader reader;
  reader.push("\x1b[200~Hi");
  auto got = reader.take(false);
  reader.push("\x03i");
  const auto more = reader.take(false);
  got.insert(got.end(), more.begin(), more.end());
  const std::vector<KeyAction> want{pasted('H', 0x23), pasted('i', 0x17), key('i', 0x17), {Kind::stop, {}}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace cga::terminal

namespace cga::terminal {
namespace {

// Malformed or endless input is consumed in bounded time: the keys after it,
// and Ctrl+C above all, still arrive.
TEST(TerminalKeys, OverlongAndUnterminatedSequencesNeverLockTheReader) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a CSI of 300 digits", "\x1b[" + std::string(300, '1') + "m"},
      {"a CSI of 300 digits, never ended", "\x1b[" + std::string(300, '1')},
      {"an unterminated device control string", "\x1bP" + std::string(5000, 'q')},
      {"an unterminated operating system command", "\x1b]2;" + std::string(5000, 'x')},
      {"ten thousand escapes", std::string(10000, '\x1b')},
      // libtermkey itself crashes on this one: only key-shaped sequences reach it.
      {"a CSI with intermediates and blanks", "\x1b[000$000000000000 000000P\x1b" "05534"},
      {"a mouse report with nothing asked", "\x1b[M !!\x1b[<0;1;1M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Through a pipe, as from the terminal: the reader takes what it can.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);  // a terminal in raw mode never blocks a read either
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    KeyReader reader(fds[0]);
    const auto write_all = [&](const std::string& bytes) {
      ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    const auto t0 = KeyReader::Clock::now();
    write_all(c.bytes);
    std::vector<KeyAction> got;
    // A pause, as between a burst of bytes and a person's next key; then
    // the keys. Each take is bounded; a few hundred are plenty.
    for (int i = 0; i < 200 && (got.empty() || got.back().kind != Kind::stop); ++i) {
      if (i == 100) write_all("a\x03");
      const auto more = reader.take(true, t0 + std::chrono::milliseconds(i * 10));
      got.insert(got.end(), more.begin(), more.end());
    }
    close(fds[0]);
    close(fds[1]);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, Kind::stop) << "Ctrl+C reaches the front-end";
    EXPECT_NE(std::find(got.begin(), got.end(), key('a', 0x1E)), got.end()) << "the key typed after it arrives";
  }
}

// Ctrl+C in the middle of a sequence still stops.
TEST(TerminalKeys, CtrlCInsideASequenceStops) {
  KeyReader reader;
  reader.push("\x1b[12\x03");
  const auto got = reader.take(false);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().kind, Kind::stop);
}

}  // namespace
}  // namespace cga::terminal
