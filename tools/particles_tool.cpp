// narrio-data particles: reads a bundle and its atlas, lists what they hold, and runs one
// emitter headless (nothing is drawn), printing the live counts once per simulated second and
// every warning the run gives.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "particles/bundle_data.h"
#include "particles/particle_system.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "tools/data_tool.h"
#include "platform/out_of_memory.h"

namespace tools {

namespace {

// Sets both the simulation step and the spacing of the printed counts, so the two stay in step.
constexpr int FramesPerSecond = 60;

// Reports a failed read itself, so the caller only has to return its exit code.
std::optional<std::string> ReadText(const std::string& path, std::ostream& err) {
  std::optional<std::vector<std::byte>> bytes = platform::ReadFile(path);
  if (!bytes) {
    err << "narrio-data: cannot read " << path << "\n";
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace

// Works in stages: parse the arguments, capture warnings, read and list both documents, then
// simulate if an emitter was named. Returns 0 on success and 1 when a file can't be read or parsed
// or the emitter isn't found; argument errors return what ParticlesUsage gives.
int RunParticlesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string emitter;
  double seconds = 5.0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool last = i + 1 == args.size();
    if (arg == "--emitter") {
      if (last) return ParticlesUsage(err, "--emitter needs a name");
      // Takes the next argument whatever it looks like, so an emitter name may begin with a dash.
      emitter = args[++i];
    } else if (arg == "--seconds") {
      if (last) return ParticlesUsage(err, "--seconds needs a number");
      try {
        seconds = std::stod(args[++i]);
      } catch (const std::exception&) {
        // The catch also receives std::bad_alloc, which is no fault of the number, so this comes
        // before the usage message.
        platform::RethrowOutOfMemory();
        return ParticlesUsage(err, "--seconds needs a number");
      }
      // Written as a negated range because std::stod accepts "nan", and every comparison with NaN
      // is false. Testing for below 0 or above 3600 would let it through.
      if (!(seconds >= 0.0 && seconds <= 3600.0)) return ParticlesUsage(err, "--seconds must lie in 0..3600");
    } else if (arg.starts_with("-")) {
      return ParticlesUsage(err, "unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return ParticlesUsage(err, "particles takes a bundle file and an atlas file");

  std::vector<std::string> warnings;
  // The sink holds a reference to `warnings`, so it must be gone before that vector is. `restore`
  // is declared later and therefore destroyed earlier, which guarantees it on every return path.
  auto previous = platform::Log::SetSink([&warnings](const platform::Log::Entry& entry) {
    if (entry.level >= platform::Log::Level::Warning) warnings.push_back(std::string(entry.text));
  });
  struct RestoreSink {
    platform::Log::Sink sink;
    ~RestoreSink() { platform::Log::SetSink(std::move(sink)); }
  } restore{std::move(previous)};
  // Clears after printing, so a warning shows up once, next to the stage or second that caused it.
  auto flushWarnings = [&] {
    for (const auto& line : warnings) out << "warning: " << line << "\n";
    warnings.clear();
  };

  const auto bundleText = ReadText(files[0], err);
  const auto atlasText = ReadText(files[1], err);
  // Checked after both reads, so two unreadable files give two messages.
  if (!bundleText || !atlasText) return 1;
  auto bundle = particles::ReadBundleData(*bundleText);
  auto atlas = particles::ReadAtlasData(*atlasText);
  if (!bundle || !atlas) {
    flushWarnings();
    err << "narrio-data: " << (bundle ? files[1] : files[0]) << " holds no readable document\n";
    return 1;
  }
  out << "bundle " << files[0] << ": " << bundle->emitters.size() << " emitters, " << bundle->sequences.size()
      << " sequences; atlas: " << atlas->frames.size() << " frames, image \""
      << (atlas->meta ? atlas->meta->image : std::string()) << "\"\n";
  for (const auto& e : bundle->emitters) {
    out << "  emitter " << e.id << " \"" << e.name << "\": " << (e.core.type.empty() ? "no shape" : e.core.type)
        << ", ";
    if (e.infinite) {
      out << "infinite";
    } else {
      out << e.duration << " s";
    }
    out << ", " << e.childs.size() << " attached\n";
  }
  for (const auto& s : bundle->sequences)
    out << "  sequence " << s.id << " \"" << s.name << "\": " << s.effects.size() << " steps\n";
  flushWarnings();
  if (emitter.empty()) return 0;

  const particles::Emitter* root = nullptr;
  // With duplicate names the first emitter in the bundle wins.
  for (const auto& e : bundle->emitters) {
    if (e.name == emitter) {
      root = &e;
      break;
    }
  }
  if (!root) {
    err << "narrio-data: the bundle has no emitter named \"" << emitter << "\"\n";
    return 1;
  }
  // The moves hand over the contents of `bundle` and `atlas`, so the listing has to come before
  // them.
  auto sharedBundle = std::make_shared<const particles::BundleData>(std::move(*bundle));
  auto sharedAtlas = std::make_shared<const particles::AtlasData>(std::move(*atlas));
  particles::ParticleSystemInstance instance(root->id, sharedBundle, sharedAtlas, nullptr, nullptr, 1);
  // Rounds to whole frames: 2.5 seconds make 150, and the limit of 3600 seconds makes 216000.
  const auto frames = static_cast<int64_t>(std::llround(seconds * FramesPerSecond));
  const float dt = 1.0f / FramesPerSecond;
  for (int64_t frame = 1; frame <= frames; ++frame) {
    instance.Advance(dt);
    // The last frame reports too, even off a whole second: 2.5 seconds print t=1.00, 2.00 and
    // 2.50.
    if (frame % FramesPerSecond == 0 || frame == frames) {
      out << "t=" << std::fixed << std::setprecision(2) << static_cast<double>(frame) / FramesPerSecond
          << "s particles " << instance.Particles().size() << " effects " << instance.Effects().size() << "\n";
      out.unsetf(std::ios::fixed);
      flushWarnings();
    }
  }
  // With 0 seconds the loop never runs, and warnings from building the instance are printed here.
  flushWarnings();
  return 0;
}

}  // namespace tools
