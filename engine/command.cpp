/*
 * Makes the random ids of records, and lets a scope on the current thread hold back the ids of new
 * commands. NewId ignores that scope, so chapters and states still get theirs.
 */
#include "engine/command.h"

#include <cstdint>
#include <random>

namespace engine {

namespace {
// A count, not a flag, so that scopes can nest: ids resume when the last one ends.
thread_local int commandIdsFromFile = 0;
}  // namespace

CommandIdsFromFile::CommandIdsFromFile() { ++commandIdsFromFile; }
CommandIdsFromFile::~CommandIdsFromFile() { --commandIdsFromFile; }

std::string NewCommandId() { return commandIdsFromFile > 0 ? std::string() : NewId(); }

std::string NewId() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }()};
  const uint64_t high = generator();
  const uint64_t low = generator();
  uint8_t bytes[16];
  // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<uint8_t>(low >> (56 - 8 * i));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(Hex[bytes[i] >> 4]);
    text.push_back(Hex[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace engine
