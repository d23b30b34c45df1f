// SPDX-License-Identifier: GPL-2.0-or-later
// The tone log and the WAV file, written as the tones come: the sizes in
// the WAV header, in its RIFF and its RF64 form (past 4 GiB, seen here with
// a small limit put in place of the 4 GiB).
#include <gtest/gtest.h>

#include <cstring>

#include "runner/tone_files.h"
#include "support/run.h"

namespace cga {
namespace {

uint64_t le(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
  return value;
}

int16_t sample(const std::string& bytes, uint64_t index) { return static_cast<int16_t>(le(bytes, 80 + index * 2, 2)); }

TEST(ToneFiles, TheWavSizesAreRiffUpToTheLimitAndRf64Past) {
  const struct {
    uint64_t limit;
    bool rf64;
  } cases[] = {{WavFile::kRiffLimit, false}, {44100 * 2, false}, {44100 * 2 - 1, true}, {1000, true}};
  for (const auto& c : cases) {
    const std::string path = test::fresh_folder() + "/x.wav";
    {
      WavFile wav(path, c.limit);
      wav.on_tone({250000, 250000, 1000});  // a quarter second from a quarter second
      wav.finish(1000000);                  // one second in all: 88200 bytes of samples
    }
    const std::string bytes = test::read_file(path);
    SCOPED_TRACE(c.limit);
    ASSERT_EQ(bytes.size(), 80u + 88200u);
    EXPECT_EQ(bytes.substr(0, 4), c.rf64 ? "RF64" : "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), c.rf64 ? "WAVEds64" : "WAVEJUNK");
    EXPECT_EQ(le(bytes, 16, 4), 28u);
    EXPECT_EQ(le(bytes, 4, 4), c.rf64 ? 0xFFFFFFFFu : 72u + 88200u);
    EXPECT_EQ(le(bytes, 20, 8), c.rf64 ? 72u + 88200u : 0u);  // RIFF size
    EXPECT_EQ(le(bytes, 28, 8), c.rf64 ? 88200u : 0u);        // data size
    EXPECT_EQ(le(bytes, 36, 8), c.rf64 ? 44100u : 0u);        // samples
    EXPECT_EQ(bytes.substr(48, 4), "fmt ");
    EXPECT_EQ(le(bytes, 56, 2), 1u);      // PCM
    EXPECT_EQ(le(bytes, 60, 4), 44100u);  // rate
    EXPECT_EQ(bytes.substr(72, 4), "data");
    EXPECT_EQ(le(bytes, 76, 4), c.rf64 ? 0xFFFFFFFFu : 88200u);
    // Silence, then the tone's first half period high and its second low.
    EXPECT_EQ(sample(bytes, 11024), 0);
    EXPECT_EQ(sample(bytes, 11025), 8000);
    EXPECT_EQ(sample(bytes, 11025 + 30), -8000);
    EXPECT_EQ(sample(bytes, 22050), 0);
  }
}

TEST(ToneFiles, TheLogAndTheWavRunToTheLastToneAndNothingIsLeftBeforeTheEnd) {
  const std::string folder = test::fresh_folder();
  {
    ToneLogFile log(folder + "/tones.txt");
    WavFile wav(folder + "/x.wav");
    for (uint64_t i = 0; i < 3; ++i) {
      log.on_tone({i * 100000, 50000, 440});
      wav.on_tone({i * 100000, 50000, 440});
    }
    // Until they are finished only the hidden temporaries exist.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tones.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.wav"));
    log.finish();
    wav.finish(100000);  // the run ended while the last tone sounded
  }
  EXPECT_EQ(test::read_file(folder + "/tones.txt"),
            "0.000000 440 0.050000\n0.100000 440 0.050000\n0.200000 440 0.050000\n");
  EXPECT_EQ(test::read_file(folder + "/x.wav").size(), 80u + 2 * 11025u);
  // Not finished (the run failed before the end): no file at all.
  { WavFile wav(folder + "/lost.wav"); }
  EXPECT_TRUE(std::filesystem::is_empty(folder) == false);
  EXPECT_FALSE(std::filesystem::exists(folder + "/lost.wav"));
}

}  // namespace
}  // namespace cga
