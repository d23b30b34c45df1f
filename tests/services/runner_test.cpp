#include <gtest/gtest.h>

#include "sample_program.h"
#include "support/run.h"

namespace cga {
namespace {

TEST(Runner, SampleProgramDrivenByScript) {
  const auto r = test::run(sample::program, R"(
wait-text "Name?"
type "Ada"
key ENTER
wait 0.5
type "12.5"
key ENTER
wait-text "Press Q"
snap middle
key q
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(1).substr(0, 13), "Sample ready ");
  EXPECT_EQ(r.row(2).substr(0, 10), "Name? Ada ");
  EXPECT_EQ(r.row(4).substr(0, 17), "Hello, Ada 12.5  ");
  EXPECT_EQ(r.state["ended"], true);
}

}  // namespace
}  // namespace cga
