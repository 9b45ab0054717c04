#pragma once

// The 5,000-command chapter the load benchmarks time, as a zlib-compressed chapter file: one
// state of texts, with an expression every tenth command and a wait every tenth.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/chapter.h"
#include "engine/drama_script_loader.h"
#include "engine/flow_commands.h"
#include "engine/ui_commands.h"
#include "storage/binary_serializer.h"

namespace bench_chapter {

inline std::vector<std::byte> FiveThousandCommands() {
  engine::DramaScriptLoader::RegisterRecords();
  engine::Chapter chapter;
  chapter.id = "bench";
  auto state = std::make_unique<engine::CommandState>();
  state->id = "s1";
  for (int i = 0; i < 5000; ++i) {
    const float time = static_cast<float>(i) * 0.1f;
    if (i % 10 == 9) {
      auto wait = std::make_shared<engine::WaitInput>();
      wait->startTime = time;
      state->commands.push_back(wait);
    } else if (i % 10 == 5) {
      auto expression = std::make_shared<engine::Expression>();
      expression->expression = "n = n + 1";
      expression->startTime = time;
      state->commands.push_back(expression);
    } else {
      auto text = std::make_shared<engine::Text>();
      text->speaker = "Ann";
      text->text = "Line number " + std::to_string(i) + " of the story, long enough to be a real line.";
      text->startTime = time;
      state->commands.push_back(text);
    }
  }
  chapter.states.push_back(std::move(state));
  return *storage::BinarySerializer::Serialize(chapter);  // zlib by default
}

}  // namespace bench_chapter
