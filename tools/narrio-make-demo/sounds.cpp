/*
 * Synthesises the demo's sounds in memory and hands them back with their paths. Each sound is
 * summed in a buffer of doubles, note by note through AddTone or sample by sample, and then goes
 * through ToPcm, which scales it to a chosen peak and rounds it to 16 bits. Gains within one sound
 * therefore set its balance, not its final loudness. The two themes write into their buffer as a
 * ring so that they loop, while the effects play once from start to end.
 */
#include "tools/narrio-make-demo/sounds.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Equal temperament: 12 semitones double the frequency, so 0 gives 440 Hz, 12 gives 880 and -12
// gives 220.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Mixes into `buffer` as a ring, so that a note ringing past the end carries over to the
// start: the loop has no seam.
void AddTone(std::vector<double>& buffer, bool ring, double start, double length, double frequency, double gain,
             double attack, double decay, double brightness) {
  const size_t first = static_cast<size_t>(start * SampleRate);
  const size_t count = static_cast<size_t>(length * SampleRate);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / SampleRate;
    // Three factors: a linear attack from 0 to 1, an exponential decay that begins once the attack
    // is over, and a fade over the last 20 ms that avoids a click. An attack of 0 never reaches
    // the division.
    const double envelope = (t < attack ? t / attack : 1.0) * std::exp(-(t - std::min(t, attack)) / decay) *
                            std::min(1.0, (length - t) / 0.02);
    const double phase = 2.0 * Pi * frequency * t;
    const double value = std::sin(phase) + brightness * std::sin(2.0 * phase) + brightness * 0.4 * std::sin(3.0 * phase);
    size_t at = first + i;
    if (ring) {
      // In an 8 second ring, a 2.6 second note begun at 6.0 puts its last 0.6 seconds at the
      // start. The buffer must not be empty here.
      at %= buffer.size();
    } else if (at >= buffer.size()) {
      break;
    }
    buffer[at] += value * envelope * gain;
  }
}

struct Noise {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, which repeat soonest in a generator of this kind. The other 24 bits
    // over 2^23 give 0 to just under 2, so the result lies in [-1, 1).
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

std::vector<int16_t> ToPcm(const std::vector<double>& buffer, double peak) {
  double highest = 0.0;
  for (double v : buffer) highest = std::max(highest, std::abs(v));
  // The loudest sample lands on the peak: 0.7 gives about 22937. A silent buffer stays silent
  // instead of dividing by zero.
  const double scale = highest > 0.0 ? peak * 32767.0 / highest : 0.0;
  std::vector<int16_t> samples(buffer.size());
  for (size_t i = 0; i < buffer.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(buffer[i] * scale, -32767.0, 32767.0)));
  }
  return samples;
}

// Bright plucked arpeggios over a bass, eight bars of two seconds: C, Am, F, G.
std::vector<int16_t> HarbourTheme() {
  constexpr double Seconds = 8.0;
  std::vector<double> buffer(static_cast<size_t>(Seconds * SampleRate));
  const int chords[4][3] = {{3, 7, 10}, {0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}};  // from A4
  const int bass[4] = {-21, -24, -28, -26};
  for (int bar = 0; bar < 4; ++bar) {
    const double barStart = bar * 2.0;
    AddTone(buffer, true, barStart, 2.0, Note(bass[bar]), 0.5, 0.01, 0.9, 0.2);
    for (int step = 0; step < 8; ++step) {
      const int pattern[8] = {0, 1, 2, 1, 0, 1, 2, 1};
      // Steps 2 and 6 play the chord's top note an octave up, in the first bar 10 + 12 = 22
      // semitones above A4.
      const int octave = step == 2 || step == 6 ? 12 : 0;
      AddTone(buffer, true, barStart + step * 0.25, 0.9, Note(chords[bar][pattern[step]] + octave), 0.3, 0.005, 0.18,
              0.35);
    }
  }
  return ToPcm(buffer, 0.7);
}

// Slow minor pads with a high bell now and then: Am, F, C, E.
std::vector<int16_t> LighthouseTheme() {
  constexpr double Seconds = 8.0;
  std::vector<double> buffer(static_cast<size_t>(Seconds * SampleRate));
  const int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-9, -5, -2}, {-17, -13, -10}};
  for (int bar = 0; bar < 4; ++bar) {
    for (int voice = 0; voice < 3; ++voice) {
      // Each pad runs 0.6 seconds into the next bar, exactly that bar's attack, so the chords
      // cross-fade.
      AddTone(buffer, true, bar * 2.0, 2.6, Note(chords[bar][voice]), 0.25, 0.6, 3.0, 0.05);
    }
    AddTone(buffer, true, bar * 2.0 + 1.0, 1.6, Note(chords[bar][2] + 24), 0.08, 0.005, 0.5, 0.0);
  }
  return ToPcm(buffer, 0.6);
}

// Two falling cries.
std::vector<int16_t> Gull() {
  std::vector<double> buffer(static_cast<size_t>(0.8 * SampleRate));
  for (int cry = 0; cry < 2; ++cry) {
    const double start = cry * 0.35;
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.28 * SampleRate); ++i) {
      const double t = static_cast<double>(i) / SampleRate;
      const double frequency = 1900.0 - 2600.0 * t + 120.0 * std::sin(2.0 * Pi * 28.0 * t);
      // The pitch changes from sample to sample, so the phase is summed step by step; frequency
      // times t would bend the pitch wrongly.
      phase += 2.0 * Pi * frequency / SampleRate;
      const double envelope = std::sin(Pi * t / 0.28);
      const size_t at = static_cast<size_t>(start * SampleRate) + i;
      if (at < buffer.size()) buffer[at] += (std::sin(phase) + 0.3 * std::sin(2.0 * phase)) * envelope;
    }
  }
  return ToPcm(buffer, 0.6);
}

// Low-passed noise that swells and washes out.
std::vector<int16_t> FilteredNoise(double seconds, double rise, double cutoff, uint32_t seed, double rumble) {
  std::vector<double> buffer(static_cast<size_t>(seconds * SampleRate));
  Noise noise{seed};
  double low = 0.0;
  double lower = 0.0;
  // Coefficient of a one-pole low-pass; a cutoff of 900 Hz gives about 0.23. The filter runs twice
  // below for a steeper slope.
  const double k = 1.0 - std::exp(-2.0 * Pi * cutoff / SampleRate);
  for (size_t i = 0; i < buffer.size(); ++i) {
    const double t = static_cast<double>(i) / SampleRate;
    low += k * (noise.Next() - low);
    lower += k * (low - lower);
    // `seconds` must exceed `rise`, or the decay has no positive time constant. For 1.8 and 0.5 it
    // is 1.3 * 0.35 = 0.455 seconds.
    const double envelope = t < rise ? t / rise : std::exp(-(t - rise) / ((seconds - rise) * 0.35));
    buffer[i] = lower * envelope * (1.0 + rumble * std::sin(2.0 * Pi * 3.0 * t));
  }
  return ToPcm(buffer, 0.8);
}

// A bell: a few inharmonic partials that die away at their own rates.
std::vector<int16_t> Chime() {
  std::vector<double> buffer(static_cast<size_t>(1.4 * SampleRate));
  const double base = Note(15);
  const double ratios[4] = {1.0, 2.76, 5.4, 8.93};
  const double gains[4] = {1.0, 0.5, 0.25, 0.12};
  for (int k = 0; k < 4; ++k) {
    // Higher partials die sooner: the decay goes 0.5, 0.25, 0.167, 0.125 seconds.
    AddTone(buffer, false, 0.0, 1.4, base * ratios[k], gains[k], 0.002, 0.5 / (1.0 + k), 0.0);
  }
  return ToPcm(buffer, 0.7);
}

}  // namespace

std::vector<NamedSound> MakeSounds() {
  std::vector<NamedSound> sounds;
  sounds.push_back({"music/harbour.wav", HarbourTheme()});
  sounds.push_back({"music/lighthouse.wav", LighthouseTheme()});
  sounds.push_back({"sfx/gull.wav", Gull()});
  sounds.push_back({"sfx/wave.wav", FilteredNoise(1.8, 0.5, 900.0, 7u, 0.0)});
  sounds.push_back({"sfx/thunder.wav", FilteredNoise(2.4, 0.08, 160.0, 11u, 0.6)});
  sounds.push_back({"sfx/chime.wav", Chime()});
  return sounds;
}

}  // namespace demo
