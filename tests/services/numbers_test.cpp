// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runtime/runtime.h"
#include "runtime/services.h"
#include "support/run.h"

namespace cga {
namespace {

// Checks the conversions between numbers and text, then the numeric, text, timing and sound
// services. The conversions are compared with tables of values, while the service tests share a
// fixture whose bench supplies the machine and the record of tones heard. The services are free
// functions that take no runtime argument, so they act on whichever runtime is current. Timing is
// checked by reading the machine's clock before and after a call, and several expectations add up
// from one starting point, so the order of the calls matters.
TEST(NumberText, PrintedForms) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0, "0"},          {5, "5"},           {-7, "-7"},           {12345, "12345"},     {9999999, "9999999"},
      {1e7f, "1E+07"},   {123456789.0f, "1.234568E+08"}, {0.5f, ".5"}, {-0.25f, "-.25"},    {3.5f, "3.5"},
      {1.0f / 3, ".3333333"}, {2.0f / 3, ".6666667"}, {123.456f, "123.456"}, {0.01f, ".01"}, {0.001f, "1E-03"},
      {1.5e-5f, "1.5E-05"}, {-2.5e10f, "-2.5E+10"}, {99.99999f, "99.99999"}, {9999999.5f, "1E+07"},
      // Seven significant digits also below .1.
      {0.01234568f, ".01234568"}, {-0.09999999f, "-.09999999"}, {0.012f, ".012"}, {0.1234568f, ".1234568"},
      {3.4028235e38f, "3.402823E+38"},
  };
  // Some literals are rounded before number_text sees them: floats near ten million are 1 apart,
  // so 9999999.5f is already 1E+07.
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(ParseNumber, TypedReplies) {
  const struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"", 0.0f},       {"   ", 0.0f},    {"12", 12.0f},   {" -3.5 ", -3.5f}, {".5", 0.5f},  {"+7", 7.0f},
      {"1e3", 1000.0f}, {"2.5E-1", 0.25f}, {"5.", 5.0f},   {"abc", {}},       {"12a", {}},   {"1 2", {}},
      {"0x10", {}},     {"inf", {}},       {"nan", {}},    {"-", {}},         {".", {}},     {"1e", {}},
      {"1e99", {}},
      // The largest single-precision numbers, and the first beyond them.
      {"3.4028235E+38", 3.4028235e38f}, {"-3.4028235E+38", -3.4028235e38f}, {"340282350000000000000000000000000000000", 3.4028235e38f},
      {"3.4028236E+38", {}}, {"1e-50", 0.0f},
  };
  // The comparison is between optionals, so a blank reply (0) stays distinct from a refused one
  // (no value). Too large a number is refused, but one too small, such as 1e-50, becomes 0.
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

// GoogleTest builds a new fixture for each test, so clock readings and recorded tones don't carry
// over from one test to the next.
class ServicesTest : public ::testing::Test, protected test::ServiceBench {};

TEST_F(ServicesTest, ToIntegerRoundsHalvesAwayFromZero) {
  EXPECT_EQ(to_integer(2.5f), 3);
  EXPECT_EQ(to_integer(-2.5f), -3);
  EXPECT_EQ(to_integer(2.4999f), 2);
  EXPECT_EQ(to_integer(4900.5f), 4901);
  // The range applies to the rounded result: 32767.4 is above 32767 but rounds into range.
  EXPECT_EQ(to_integer(32767.4f), 32767);
  EXPECT_EQ(to_integer(-32768.0f), -32768);
  try {
    to_integer(40000);
    FAIL() << "no report";
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "to_integer: 40000 is outside -32768 to 32767");
  }
  // NaN compares false with both limits, so a plain range comparison would not catch it.
  EXPECT_THROW(to_integer(NAN), ServiceError);
}

TEST_F(ServicesTest, RandomIsTheSameSequenceAndBelowOne) {
  Machine other_machine;
  Runtime other{other_machine, nullptr};
  std::vector<float> first;
  for (int i = 0; i < 10000; ++i) {
    const float r = random();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    first.push_back(r);
  }
  // From here to the end of the test random() draws from the other runtime, which must repeat the
  // sequence from its first number.
  Runtime::Scope again(other);
  for (float expected : first) ASSERT_EQ(random(), expected);
}

TEST_F(ServicesTest, ArithmeticServices) {
  // Rounds down, not toward zero: cutting off the fraction would give -2.
  EXPECT_EQ(int_part(-2.5f), -3.0f);
  EXPECT_EQ(int_part(2.999f), 2.0f);
  EXPECT_EQ(square_root(16), 4.0f);
  EXPECT_THROW(square_root(-1), ServiceError);
}

TEST_F(ServicesTest, TextServicesAndTheirBounds) {
  EXPECT_EQ(mid_text("Tumbrix", 2, 3), "umb");
  EXPECT_EQ(mid_text("Tumbrix", 5), "rix");
  // Positions count from 1, so 8 is just past the seven letters: that gives empty text, not an
  // error.
  EXPECT_EQ(mid_text("Tumbrix", 8, 2), "");
  EXPECT_EQ(mid_text("Tumbrix", 6, 200), "ix");
  EXPECT_EQ(left_text("abc", 5), "abc");
  EXPECT_EQ(right_text("abc", 2), "bc");
  EXPECT_EQ(right_text("abc", 0), "");
  EXPECT_EQ(code_of("A"), 65.0f);
  EXPECT_EQ(char_of(219), std::string(1, '\xDB'));
  EXPECT_EQ(length_of(std::string(3, '\0')), 3.0f);
  for (auto call : std::initializer_list<std::function<void()>>{
           [] { mid_text("abc", 0, 1); }, [] { mid_text("abc", 1, -1); }, [] { mid_text("abc", 256); },
           [] { left_text("abc", -1); }, [] { char_of(256); }, [] { char_of(-1); }, [] { code_of(""); },
           [] { concat(std::string(200, 'a'), std::string(56, 'b')); }})
    EXPECT_THROW(call(), ServiceError);
  // 255 characters is the longest result allowed; the 200 + 56 above is one too many.
  EXPECT_EQ(concat(std::string(200, 'a'), std::string(55, 'b')).size(), 255u);
}

TEST_F(ServicesTest, EveryServiceCostsTheSameTimeAndPausesCount) {
  const uint64_t before = machine.now_us();
  locate(1, 1);
  EXPECT_EQ(machine.now_us() - before, kServiceCostUs);
  const uint64_t at = machine.now_us();
  count_pause(15000);
  EXPECT_EQ(machine.now_us() - at, 10'000'000u);
  count_pause(0.5f);  // the loop never runs
  EXPECT_EQ(machine.now_us() - at, 10'000'000u);
  // One count at a time adds up to the same time, with no rounding drift.
  for (int i = 0; i < 30000; ++i) count_pause(1);
  // A count lasts 666.67 us; rounding each to 667 would make these 30,000 take 20,010,000 us
  // instead of 20,000,000.
  EXPECT_EQ(machine.now_us() - at, 30'000'000u);
}

// A pause's loop runs once for each whole count from 1 up to its count:
// fractions are cut off (never rounded up), a count below 1 is no pass, and
// the time is that of every count so far, rounded to the microsecond once.
TEST_F(ServicesTest, APauseRunsItsWholeCountsOnly) {
  const struct {
    float count;
    uint64_t passes;
  } cases[] = {{1, 1},          {1.5f, 1},     {1.999f, 1},   {2, 2},      {2.5f, 2},       {0.999f, 0},
               {0, 0},          {-1, 0},       {-2.5f, 0},    {NAN, 0},    {-INFINITY, 0},  {1499.99f, 1499},
               {65536.5f, 65536}, {3.75f, 3}};
  const uint64_t at = machine.now_us();
  uint64_t counts = 0;
  for (const auto& c : cases) {
    count_pause(c.count);
    counts += c.passes;
    // Adding 1500, half the divisor, rounds to the nearest microsecond. After two counts the total
    // is 1333, where two separately rounded counts would give 1334.
    EXPECT_EQ(machine.now_us() - at, (counts * 2'000'000 + 1500) / 3000) << "after a pause of " << c.count;
  }
}

TEST_F(ServicesTest, SoundWaitsForThePreviousTone) {
  sound(440, 2);
  const uint64_t first_start = heard.tones.at(0).start_us;
  sound(880, 1);
  const auto& tones = heard.tones;
  ASSERT_EQ(tones.size(), 2u);
  // A length unit is 65536 ticks of a 1,193,182 Hz clock, about 54,925 us, so two last about
  // 109,851 us.
  EXPECT_NEAR(static_cast<double>(tones[0].length_us), 2 * 65536.0 / 1193182 * 1e6, 1.0);
  EXPECT_EQ(tones[1].start_us, tones[0].end_us());
  EXPECT_EQ(first_start, kServiceCostUs);
  // The second call returned as soon as its tone began.
  EXPECT_EQ(machine.now_us(), tones[1].start_us);
  // Each call has one argument out of range: the first two the frequency, the last two the length.
  for (auto call : std::initializer_list<std::function<void()>>{
           [] { sound(36, 1); }, [] { sound(32768, 1); }, [] { sound(440, 0.5f); }, [] { sound(440, 65536); }})
    EXPECT_THROW(call(), ServiceError);
}

}  // namespace
}  // namespace cga
