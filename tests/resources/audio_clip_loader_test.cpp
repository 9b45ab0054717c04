#include "resources/audio_clip_loader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/world.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_io.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"

// libsndfile leaves the Vorbis header state behind when it refuses a malformed Ogg stream; the
// leak is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

using resources::AudioClipLoader;
using resources::AudioFormat;
using resources::StreamingAudioClipLoader;

// The audio fixtures are the platform's.
std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(NARRIO_TEST_DATA_DIR) / ".." / "platform" / name;
}

resources::Bytes Bytes(std::string_view text) {
  resources::Bytes out(text.size());
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

class AudioClipLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider = std::make_shared<resources::MemoryResourceProvider>();
    resources::ResourceProvider::SetProvider(provider);
  }
  void TearDown() override { resources::ResourceProvider::SetProvider(nullptr); }

  // The fixture as a resource named `name`, optionally also lying in its local file.
  void AddFixture(const std::string& name, const std::string& file, bool local) {
    auto bytes = platform::ReadFile(Fixture(file));
    ASSERT_TRUE(bytes.has_value()) << file;
    provider->Add(name, std::move(*bytes));
    if (local) provider->SetLocalPath(name, Fixture(file).string());
  }

  // Loads through the loader slot as a set would; the clip or null.
  static std::shared_ptr<platform::AudioClip> LoadThrough(AudioClipLoader& loader, const std::string& name) {
    int completions = 0;
    loader.Load({name}, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    return loader.Asset();
  }

  std::shared_ptr<resources::MemoryResourceProvider> provider;
};

TEST(AudioFormatTest, FormatComesFromTheFirstFourBytes) {
  struct Case {
    std::string_view bytes;
    AudioFormat format;
  };
  const Case cases[] = {
      {"OggS\0\2", AudioFormat::OggVorbis}, {"RIFF....WAVE", AudioFormat::Wav}, {"FORM....AIFF", AudioFormat::Aiff},
      {"ID3\3", AudioFormat::Mp3},          {"\xff\xfb\x90\x00", AudioFormat::Mp3}, {"Ogg", AudioFormat::Mp3},
      {"", AudioFormat::Mp3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(AudioClipLoader::DetectFormat(Bytes(c.bytes)), c.format);
  }
  EXPECT_TRUE(AudioClipLoader::StartsWithMagic(Bytes(""), ""));
  EXPECT_FALSE(AudioClipLoader::StartsWithMagic(Bytes("RIF"), "RIFF"));
  EXPECT_TRUE(AudioClipLoader::IsWebAddress("https://example.org/a.ogg"));
  EXPECT_TRUE(AudioClipLoader::IsWebAddress("http://example.org/a.ogg"));
  EXPECT_FALSE(AudioClipLoader::IsWebAddress("file:///a.ogg"));
}

TEST_F(AudioClipLoaderTest, EveryFormatLoadsWholeAndStreamingToTheSameSamples) {
  for (const char* file : {"tone.wav", "tone.aiff", "tone.ogg", "tone.mp3"}) {
    SCOPED_TRACE(file);
    const std::string name = std::string("sound/") + file;
    for (bool local : {false, true}) {
      AddFixture(name, file, local);
      AudioClipLoader whole;
      StreamingAudioClipLoader streaming;
      auto a = LoadThrough(whole, name);
      auto b = LoadThrough(streaming, name);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->Name(), name);
      EXPECT_EQ(b->Name(), name);
      EXPECT_FALSE(a->Streaming());
      EXPECT_TRUE(b->Streaming());
      // Only a streaming load of a local file reads from the open file.
      EXPECT_FALSE(whole.HoldsStream());
      EXPECT_EQ(streaming.HoldsStream(), local);
      ASSERT_EQ(a->Samples(), b->Samples());
      std::vector<float> streamed(static_cast<size_t>(b->Samples() * b->Channels()));
      ASSERT_EQ(b->GetData(streamed, 0), b->Samples());
      ASSERT_EQ(streamed.size(), a->Data().size());
      for (size_t i = 0; i < streamed.size(); ++i) ASSERT_EQ(streamed[i], a->Data()[i]) << i;
      streaming.Release();
      EXPECT_FALSE(streaming.HoldsStream());
      EXPECT_EQ(streaming.Asset(), nullptr);
      // A source still playing the clip reads on after the loader closed its file.
      std::fill(streamed.begin(), streamed.end(), -2.0f);
      ASSERT_EQ(b->GetData(streamed, 0), b->Samples());
      EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), a->Data().begin()));
    }
  }
}

// The first four bytes decide what the data must be: FLAC ("fLaC") counts as MP3 and Opus in an
// Ogg stream as Ogg Vorbis, so neither decodes, though the decoder could read both.
TEST_F(AudioClipLoaderTest, TheFirstFourBytesDecideTheFormat) {
  for (const char* file : {"tone.flac", "tone.opus"}) {
    for (bool local : {false, true}) {
      SCOPED_TRACE(std::string(file) + (local ? " local" : ""));
      AddFixture(file, file, local);
      AudioClipLoader whole;
      StreamingAudioClipLoader streaming;
      EXPECT_EQ(LoadThrough(whole, file), nullptr);
      EXPECT_EQ(LoadThrough(streaming, file), nullptr);
    }
  }
}

TEST_F(AudioClipLoaderTest, ANonStreamingLoadOfALocalFileGoesThroughTheProvider) {
  AddFixture("a.wav", "tone.wav", true);
  AudioClipLoader loader;
  ASSERT_NE(LoadThrough(loader, "a.wav"), nullptr);
  EXPECT_EQ(provider->LoadCount(), 1);
  StreamingAudioClipLoader streaming;
  ASSERT_NE(LoadThrough(streaming, "a.wav"), nullptr);
  EXPECT_EQ(provider->LoadCount(), 1);
}

TEST_F(AudioClipLoaderTest, BadInputGivesNoClip) {
  AddFixture("three", "three_bytes.bin", true);
  AddFixture("corrupt", "corrupt.ogg", false);
  provider->Add("garbage", Bytes("this is not a sound file at all, not even close"));
  provider->SetLocalPath("gone", "/nonexistent/gone.ogg");
  struct Case {
    const char* name;
    bool streaming;
  };
  const Case cases[] = {{"three", true},   {"three", false},  {"corrupt", false}, {"garbage", false},
                        {"garbage", true}, {"missing", false}, {"", true},         {"gone", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.streaming ? " streaming" : ""));
    std::unique_ptr<AudioClipLoader> loader =
        c.streaming ? std::make_unique<StreamingAudioClipLoader>() : std::make_unique<AudioClipLoader>();
    EXPECT_EQ(LoadThrough(*loader, c.name), nullptr);
    // A file too short to recognise is closed at once.
    if (std::string_view(c.name) == "three") {
      EXPECT_FALSE(loader->HoldsStream());
    }
    loader->Release();
  }
  resources::ResourceProvider::SetProvider(nullptr);
  AudioClipLoader loader;
  EXPECT_EQ(LoadThrough(loader, "garbage"), nullptr);
}

// A resource whose local path is a web address comes from a web request, decoded whole and
// named after the address; a failed request gives no clip.
TEST_F(AudioClipLoaderTest, WebAddressesLoadThroughAWebRequest) {
  auto wav = platform::ReadFile(Fixture("tone.wav"));
  ASSERT_TRUE(wav.has_value());
  httplib::Server server;
  server.set_keep_alive_timeout(0);
  server.Get("/tone.wav", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(reinterpret_cast<const char*>(wav->data()), wav->size(), "audio/wav");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // The extension, in lower case, tells the type: WAV data under an Ogg name, or none, is refused.
  server.Get(R"(/(TONE\.WAV|tone\.ogg|tone))", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(reinterpret_cast<const char*>(wav->data()), wav->size(), "audio/wav");
  });
  provider->SetLocalPath("tone", base + "/tone.wav");
  provider->SetLocalPath("absent", base + "/absent.wav");
  provider->SetLocalPath("upper", base + "/TONE.WAV");
  provider->SetLocalPath("as-ogg", base + "/tone.ogg");
  provider->SetLocalPath("bare", base + "/tone");

  platform::World world;
  for (const char* name : {"tone", "absent", "upper", "as-ogg", "bare"}) {
    const bool present = std::string_view(name) == "tone" || std::string_view(name) == "upper";
    StreamingAudioClipLoader loader;
    int completions = 0;
    loader.Load({name}, [&] { ++completions; });
    for (int frame = 0; frame < 2000 && completions == 0; ++frame) {
      world.Step(1.0 / 30.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(completions, 1) << name;
    const auto clip = loader.Asset();
    if (present) {
      ASSERT_NE(clip, nullptr);
      EXPECT_EQ(clip->Name(), base + (std::string_view(name) == "tone" ? "/tone.wav" : "/TONE.WAV"));
      EXPECT_FALSE(clip->Streaming());
    } else {
      EXPECT_EQ(clip, nullptr);
    }
  }
  server.stop();
  thread.join();
}

}  // namespace
