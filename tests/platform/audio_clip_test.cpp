/*
 * Decodes the same short tone from several file formats and checks that a clip held whole in
 * memory and a clip streamed from bytes or from an open file give identical samples. Data()
 * exposes the samples of a whole clip, while GetData() copies frames from a chosen offset and is
 * how the streams are read here. Positions and lengths count frames, buffers count floats, so
 * stereo sizes carry a factor of two. Input that cannot become a clip must give null and one
 * warning per attempt.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/log_capture.h"
#include "tests/platform/audio_test_support.h"

// libsndfile 1.2 leaves the Vorbis header state behind when it refuses a malformed Ogg stream;
// the leak is the library's (a few KB per refusal), not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

using audio_test::Fixture;
using audio_test::ReadFixture;
using platform::AudioClip;

struct Format {
  const char* file;
  int frequency;
  int64_t frames;
  bool lossless;  // the same samples as tone.wav
};

// Every fixture is tone.wav (0.3 s, 44.1 kHz stereo) converted; Opus always decodes at 48 kHz.
const Format Formats[] = {
    {"tone.wav", 44100, 13230, true},   {"tone.aiff", 44100, 13230, true},  {"tone.flac", 44100, 13230, true},
    {"tone.ogg", 44100, 13230, false},  {"tone.mp3", 44100, 13230, false},  {"tone.opus", 48000, 14400, false},
};

// GetData returns frames, not floats: for a stereo clip of 13230 frames the buffer holds 26460
// floats and the expected result is 13230.
std::vector<float> AllFrames(const AudioClip& clip) {
  std::vector<float> out(static_cast<size_t>(clip.Samples() * clip.Channels()));
  EXPECT_EQ(clip.GetData(out, 0), clip.Samples()) << clip.Name();
  return out;
}

// Ten times the log of signal power over error power. An error with 1/100 of the reference's power
// gives 20 dB. The loop runs over the reference, so signal must be at least as long; identical
// inputs divide by zero noise and give infinity.
double SignalToNoiseDb(const std::vector<float>& signal, const std::vector<float>& reference) {
  double noise = 0, power = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    double d = signal[i] - reference[i];
    noise += d * d;
    power += reference[i] * reference[i];
  }
  return 10 * std::log10(power / noise);
}

TEST(AudioClip, FormatsDecodeWholeAndStreamingToTheSameSamples) {
  auto reference = AudioClip::Decode("tone.wav", ReadFixture("tone.wav"));
  ASSERT_TRUE(reference);
  std::vector<float> referenceSamples(reference->Data().begin(), reference->Data().end());

  for (const Format& format : Formats) {
    SCOPED_TRACE(format.file);
    auto bytes = ReadFixture(format.file);
    auto whole = AudioClip::Decode(std::string("sound/") + format.file, bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Name(), std::string("sound/") + format.file);
    EXPECT_FALSE(whole->Streaming());
    EXPECT_EQ(whole->Channels(), 2);
    EXPECT_EQ(whole->Frequency(), format.frequency);
    EXPECT_EQ(whole->Samples(), format.frames);
    EXPECT_DOUBLE_EQ(whole->Length(), static_cast<double>(format.frames) / format.frequency);
    std::vector<float> decoded(whole->Data().begin(), whole->Data().end());
    ASSERT_EQ(decoded.size(), static_cast<size_t>(format.frames * 2));

    auto fromMemory = AudioClip::OpenStream("memory", bytes);
    ASSERT_TRUE(fromMemory);
    EXPECT_TRUE(fromMemory->Streaming());
    EXPECT_EQ(fromMemory->Samples(), format.frames);
    EXPECT_EQ(AllFrames(*fromMemory), decoded);

    std::FILE* file = std::fopen(Fixture(format.file).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    auto fromFile = AudioClip::OpenStream("file", file);
    std::fclose(file);  // the clip keeps its own descriptor
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->Frequency(), format.frequency);
    EXPECT_EQ(AllFrames(*fromFile), decoded);

    if (format.lossless) {
      EXPECT_EQ(decoded, referenceSamples);
    } else if (format.frequency == 44100) {
      // Lossy formats only have to stay close: above 20 dB the error has less than 1/100 of the
      // tone's power. The 48 kHz clip is left out because its sample i falls at another moment
      // than sample i of the 44.1 kHz reference.
      EXPECT_GT(SignalToNoiseDb(decoded, referenceSamples), 20.0);
    }
  }
}

TEST(AudioClip, StreamingReadsFromAnyOffsetExactly) {
  for (const Format& format : Formats) {
    SCOPED_TRACE(format.file);
    auto bytes = ReadFixture(format.file);
    auto whole = AudioClip::Decode("whole", bytes);
    auto stream = AudioClip::OpenStream("stream", bytes);
    ASSERT_TRUE(whole && stream);
    // The offsets run forward, then jump back to 2, so the stream has to rewind after it has
    // decoded past that point. The last one leaves just 100 frames for a request of 200.
    for (int64_t offset : {int64_t{1}, int64_t{5000}, int64_t{9001}, int64_t{2}, format.frames - 100}) {
      SCOPED_TRACE(offset);
      std::vector<float> got(200 * 2);
      int64_t frames = stream->GetData(got, offset);
      // A read near the end is short, not padded: at 13130 of 13230 frames it returns 100. It is
      // an ASSERT because the iterators below would leave the whole clip's data if the count were
      // too large.
      ASSERT_EQ(frames, std::min<int64_t>(200, format.frames - offset));
      std::vector<float> expected(whole->Data().begin() + offset * 2, whole->Data().begin() + (offset + frames) * 2);
      // Drops the part of the buffer that a short read did not fill.
      got.resize(static_cast<size_t>(frames * 2));
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(AudioClip, BadDataGivesNoClipAndAWarning) {
  auto ogg = ReadFixture("tone.ogg");
  std::vector<std::byte> truncated(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2));
  std::string text = "just some text, not a sound at all";
  std::vector<std::byte> notSound(reinterpret_cast<const std::byte*>(text.data()),
                                  reinterpret_cast<const std::byte*>(text.data() + text.size()));
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"three bytes", ReadFixture("three_bytes.bin")},
      {"corrupt ogg", ReadFixture("corrupt.ogg")},
      {"truncated ogg", truncated},
      {"empty", {}},
      {"text", notSound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case starts the count at zero; the two warnings are one from Decode
    // and one from OpenStream.
    testing_support::LogCapture log;
    EXPECT_EQ(AudioClip::Decode(c.name, c.bytes), nullptr);
    EXPECT_EQ(AudioClip::OpenStream(c.name, c.bytes), nullptr);
    EXPECT_EQ(log.Count(platform::Log::Level::Warning), 2u);
    EXPECT_TRUE(log.Contains(std::string("cannot decode audio clip \"") + c.name + "\""));
  }
}

TEST(AudioClip, StreamsAnOpenFileFromItsPosition) {
  // A loader peeks at the first bytes, then seeks back before handing the file over.
  std::FILE* file = std::fopen(Fixture("tone.flac").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char magic[4];
  ASSERT_EQ(std::fread(magic, 1, 4, file), 4u);
  EXPECT_EQ(std::string(magic, 4), "fLaC");
  // OpenStream reads from the file's current position, so without this seek the stream would begin
  // after the four magic bytes.
  std::fseek(file, 0, SEEK_SET);
  auto clip = AudioClip::OpenStream("music/theme", file);
  std::fclose(file);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Samples(), 13230);

  // From the peeked position on the data is no longer a sound file.
  file = std::fopen(Fixture("tone.flac").c_str(), "rb");
  ASSERT_EQ(std::fread(magic, 1, 4, file), 4u);
  testing_support::LogCapture log;
  EXPECT_EQ(AudioClip::OpenStream("music/theme", file), nullptr);
  // The caller closes its file after a refusal just as after a success.
  std::fclose(file);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
}

TEST(AudioClip, FromSamplesChecksItsShape) {
  testing_support::LogCapture log;
  // Ten floats on two channels make five frames.
  auto clip = AudioClip::FromSamples("beep", 2, 22050, std::vector<float>(10, 0.5f));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Samples(), 5);
  EXPECT_DOUBLE_EQ(clip->Length(), 5.0 / 22050);
  // Three floats cannot be split into stereo frames, and a rate of zero gives no length; both are
  // refused with a warning each.
  EXPECT_EQ(AudioClip::FromSamples("odd", 2, 22050, std::vector<float>(3, 0.5f)), nullptr);
  EXPECT_EQ(AudioClip::FromSamples("no rate", 1, 0, std::vector<float>(3, 0.5f)), nullptr);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 2u);
}

}  // namespace
