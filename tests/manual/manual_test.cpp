// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <fstream>

#include "runner/manual.h"
#include "runner/options.h"
#include "support/run.h"

namespace cga {
namespace {

// The placeholders a manual source must hold, each exactly once; the refusal test below covers a
// part left out, unknown or given twice.
const char* kParts[] = {"synopsis", "options", "frontends", "key-scripts", "host-keys", "exit-status", "files"};

// The manual page that `--manual-page` makes of `page`, or the exit it throws.
OptionsExit manual_of(const std::string& page) {
  // The page goes through a real file, as parse_options takes its path. The temporary stream on
  // the next line closes at the end of its statement, so the text is on disk before it is read.
  const std::string path = test::fresh_folder() + "/page.6.in";
  std::ofstream(path) << page;
  const char* argv[] = {"tumbrix", "--manual-page", path.c_str()};
  try {
    parse_options("TUMBRIX", 3, argv);
  } catch (const OptionsExit& exit) {
    return exit;
  }
  // Reached only if parse_options returns normally. Status -1 matches neither the 0 nor the 1 that
  // the tests expect, so they fail.
  return {-1, "no exit"};
}

// Builds a source with one placeholder line per part, written as a roff comment. An empty skip
// matches no part, and extra goes after the last one.
std::string page_with_parts(const std::string& skip = "", const std::string& extra = "") {
  std::string page = ".TH TUMBRIX 6\n.SH NAME\ntumbrix \\- a test\n";
  for (const char* part : kParts)
    if (part != skip) page += std::string(".\\\" <") + part + ">\n";
  return page + extra;
}

TEST(Manual, EveryPartFilledFromTheTablesAndOptions) {
  const OptionsExit exit = manual_of(page_with_parts());
  ASSERT_EQ(exit.status, 0) << exit.message;
  const std::string& roff = exit.message;
  EXPECT_EQ(roff.find(".\\\" <"), std::string::npos) << "a placeholder was left";
  for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH FRONT-ENDS", ".SH KEY SCRIPTS", ".SH HOST KEYS",
                              ".SH EXIT STATUS", ".SH FILES"})
    EXPECT_NE(roff.find(section), std::string::npos) << section;
  // Options as roff, minus signs escaped; the build's own option is not shown.
  EXPECT_NE(roff.find("\\fB\\-\\-run\\-for\\fR \\fINUMBER\\fR"), std::string::npos) << roff;
  EXPECT_NE(roff.find("\\fB\\-\\-frontend\\fR \\fIauto|window|terminal|headless|browser\\fR"), std::string::npos);
  // The minus sign is escaped in roff output, so the search has to use the escaped spelling to
  // mean anything.
  EXPECT_EQ(roff.find("manual\\-page"), std::string::npos);
  for (const auto& entry : exit_status_table()) EXPECT_NE(roff.find("\\fB" + entry.status + "\\fR"), std::string::npos);
  for (const auto& entry : script_command_table()) {
    std::string command = "\\fB";
    // Only the first word of the syntax is looked for, with its minus signs escaped: wait-text
    // becomes wait\-text after the bold mark.
    for (char c : entry.syntax.substr(0, entry.syntax.find(' '))) command += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(roff.find(command), std::string::npos) << entry.syntax;
  }
  // No generated line begins with a control character by accident.
  std::istringstream lines(roff);
  // Roff reads a line starting with an apostrophe as a request, so text that begins with one would
  // vanish from the page. Lines starting with a dot are not checked, since the headings are such
  // lines.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '\'') ADD_FAILURE() << line;
}

TEST(Manual, OperandsAsTheReaderTypesThem) {
  // One option for each way an operand's name is found: from a set's members, a range, a file
  // check, a given type name, or the plain type of the variable.
  CLI::App app{"test", "test"};
  std::string text;
  double number = 1;
  bool flag = false;
  app.add_option("--shape", text, "how")->check(CLI::IsMember({"frame", "4:3"}));
  app.add_option("--speed", number, "how fast")->check(CLI::Range(0.5, 8.0));
  app.add_option("--keys", text, "keys")->check(CLI::ExistingFile);
  app.add_option("--dump", text, "dump")->type_name("FILE");
  app.add_option("--name", text, "a name");
  app.add_flag("--mute", flag, "quiet");
  // An empty group is how CLI11 hides an option from the help; the manual must leave it out too.
  app.add_option("--hidden", text, "not shown")->group("");
  std::string page;
  for (const char* part : kParts) page += std::string(".\\\" <") + part + ">\n";
  const std::string roff = manual_page(app, "test", page);
  const std::pair<const char*, const char*> cases[] = {
      {"\\fB\\-\\-shape\\fR \\fIframe|4:3\\fR\nhow.", "a set's values"},
      {"\\fB\\-\\-speed\\fR \\fINUMBER\\fR\nhow fast; 0.5 to 8.", "a number and its range"},
      {"\\fB\\-\\-keys\\fR \\fIFILE\\fR\n", "a checked file"},
      {"\\fB\\-\\-dump\\fR \\fIFILE\\fR\n", "a named type"},
      {"\\fB\\-\\-name\\fR \\fITEXT\\fR\n", "plain text"},
      {"\\fB\\-\\-mute\\fR\nquiet.", "a flag without operand"},
  };
  for (const auto& [expected, what] : cases) EXPECT_NE(roff.find(expected), std::string::npos) << what << "\n" << roff;
  EXPECT_EQ(roff.find("hidden"), std::string::npos);
}

TEST(Manual, APageWithoutAPartOrWithAnUnknownOneIsRefused) {
  const OptionsExit missing = manual_of(page_with_parts("host-keys"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.message.find("<host-keys>"), std::string::npos) << missing.message;
  // The report must be a single line, with its one newline at the end or not at all elsewhere.
  EXPECT_EQ(std::count(missing.message.begin(), missing.message.end(), '\n'), 1) << missing.message;

  const OptionsExit unknown = manual_of(page_with_parts("", ".\\\" <colours>\n"));
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.message.find("'colours'"), std::string::npos) << unknown.message;

  const OptionsExit twice = manual_of(page_with_parts("", ".\\\" <options>\n"));
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.message.find("<options>"), std::string::npos) << twice.message;
}

TEST(Manual, HelpListsHostKeysExitStatusesAndNamesTheManual) {
  const char* argv[] = {"tumbrix", "--help"};
  std::string help;
  // Asking for help also leaves by an exception, with status 0. Were none thrown, help would stay
  // empty and the searches below would fail.
  try {
    parse_options("TUMBRIX", 2, argv);
  } catch (const OptionsExit& exit) {
    EXPECT_EQ(exit.status, 0);
    help = exit.message;
  }
  for (const auto& entry : host_key_table()) {
    // Searching from this front-end's heading onwards keeps an entry listed under an earlier one
    // from counting, as front-ends may share a key.
    const size_t block = help.find("Host keys of the " + entry.frontend);
    ASSERT_NE(block, std::string::npos) << entry.frontend;
    EXPECT_NE(help.find("  " + entry.keys + " ", block), std::string::npos) << entry.keys;
    EXPECT_NE(help.find(entry.action, block), std::string::npos) << entry.action;
  }
  for (const auto& entry : exit_status_table()) EXPECT_NE(help.find(entry.meaning), std::string::npos) << entry.meaning;
  EXPECT_NE(help.find("man 6 tumbrix"), std::string::npos) << help;
  EXPECT_NE(help.find("Settings file: "), std::string::npos) << help;
  // Help is plain text, so the build's own option is looked for here without the roff escape.
  EXPECT_EQ(help.find("manual-page"), std::string::npos);
}

}  // namespace
}  // namespace cga
