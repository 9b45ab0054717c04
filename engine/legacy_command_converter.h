#pragma once

// Old chapters hold Content records, a speaker and a line in one record. Before a state is
// prepared its list goes through this conversion: old records fix themselves, and each Content
// becomes a Text shown from the start of its block plus a WaitInput at its own time.

#include <string_view>

#include "engine/command.h"

namespace engine {

class LegacyCommandConverter {
 public:
  // A new list; null entries are carried over. A WaitInput made from the last record of the
  // list continues to `nextStateId`.
  static CommandList Convert(const CommandList& commands, std::string_view nextStateId);
};

}  // namespace engine
