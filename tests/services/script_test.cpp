#include <gtest/gtest.h>

#include "runner/script.h"

namespace cga {
namespace {

using Kind = ScriptCommand::Kind;

TEST(KeyScript, ParsesEveryCommand) {
  const auto commands = parse_script(R"(# a comment
wait 1.5
wait-text "Press <Q> to quit"   # trailing comment
key SPACE
key q
key F10
key ctrl-c
key ALT-X
key ALT-0
key code 0 59
key #
type "ab"
type "é½"
snap title
)",
                                     "keys.txt");
  ASSERT_EQ(commands.size(), 17u);
  EXPECT_EQ(commands[0].kind, Kind::wait);
  EXPECT_EQ(commands[0].seconds, 1.5);
  EXPECT_EQ(commands[0].line, 2);
  EXPECT_EQ(commands[1].kind, Kind::wait_text);
  EXPECT_EQ(commands[1].text, "Press <Q> to quit");
  const KeyCode keys[] = {{32, 0x39}, {'q', 0x10}, {0, 0x44}, {3, 0x2E}, {0, 0x2D}, {0, 0x81}, {0, 59}, {'#', 0x04}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(commands[2 + i].kind, Kind::key);
    EXPECT_EQ(commands[2 + i].key, keys[i]) << "command " << 2 + i;
  }
  // type: a key a character, 50 ms apart.
  EXPECT_EQ(commands[10].key, (KeyCode{'a', 0x1E}));
  EXPECT_EQ(commands[11].kind, Kind::wait);
  EXPECT_EQ(commands[11].seconds, 0.05);
  EXPECT_EQ(commands[12].key, (KeyCode{'b', 0x30}));
  EXPECT_EQ(commands[13].key, (KeyCode{0x82, 0}));  // é in code page 437
  EXPECT_EQ(commands[15].key, (KeyCode{0xAB, 0}));
  EXPECT_EQ(commands[16].kind, Kind::snap);
  EXPECT_EQ(commands[16].text, "title");
}

TEST(KeyScript, ErrorsNameTheLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait\n", "keys.txt:1: wait needs a number of seconds, not ''"},
      {"\nwait -1\n", "keys.txt:2: wait needs a number of seconds, not '-1'"},
      {"wait 2s\n", "keys.txt:1: wait needs a number of seconds, not '2s'"},
      {"key BOGUS\n", "keys.txt:1: unknown key 'BOGUS'"},
      {"key\n", "keys.txt:1: unknown key ''"},
      {"key code 300 1\n", "keys.txt:1: '300' is not a code from 0 to 255"},
      {"key code 1\n", "keys.txt:1: key code needs a character code and a scan code"},
      {"type abc\n", "keys.txt:1: the text must be in double quotes"},
      {"wait-text \"\"\n", "keys.txt:1: wait-text needs a text"},
      {"type \"\xE2\x82\xAC\"\n", "keys.txt:1: the text has a character that code page 437 lacks"},
      {"snap ../escape\n", "keys.txt:1: snap needs a plain file name without a folder"},
      {"jump 3\n", "keys.txt:1: unknown command 'jump'"},
  };
  for (const auto& c : cases) {
    try {
      parse_script(c.script, "keys.txt");
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace cga
