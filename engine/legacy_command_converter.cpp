#include "engine/legacy_command_converter.h"

#include <memory>
#include <string>

#include "engine/flow_commands.h"
#include "engine/ui_commands.h"

namespace engine {

CommandList LegacyCommandConverter::Convert(const CommandList& commands, std::string_view nextStateId) {
  CommandList list = commands;
  size_t insertAt = 0;  // where the next line's Text goes: the start of the current block
  size_t i = 0;
  while (i < list.size()) {
    Command* record = list[i].get();
    if (auto* legacy = dynamic_cast<LegacyCommand*>(record)) record = &legacy->LegacyFix();
    if (!record) {
      ++i;
      continue;
    }
    if (dynamic_cast<BlockingCommand*>(record)) {
      insertAt = i + 1;
      ++i;
      continue;
    }
    auto* content = dynamic_cast<Content*>(record);
    if (!content) {
      ++i;
      continue;
    }
    auto text = std::make_shared<Text>();
    text->speaker = content->speaker;
    text->text = content->text;
    text->disableTyping = false;
    // The block may begin with a null entry (a type this system could not make): then the line
    // starts at its own time.
    const Command* blockStart = list[insertAt].get();
    text->startTime = blockStart ? blockStart->startTime : content->startTime;

    auto wait = std::make_shared<WaitInput>();
    wait->id = content->id;
    wait->startTime = content->startTime;
    // The tap goes on to the next record that exists, else to the next state.
    wait->nextID = std::string(nextStateId);
    for (size_t next = i + 1; next < list.size(); ++next) {
      if (list[next]) {
        wait->nextID = list[next]->id;
        break;
      }
    }

    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(text));
    list[i + 1] = std::move(wait);
    insertAt = i + 2;
    i += 2;
  }
  return list;
}

}  // namespace engine
