#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {

void AddChatEndpoints(EndpointTable& table) {
  // Echoes the message; a conversation without an id gets a new one.
  table["090001"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    std::string conversation = TextOf(params, "conversation_id");
    if (conversation.empty()) conversation = "conversation-" + std::to_string(context.state.nextId++);
    const std::string message = TextOf(params, "message");
    return Json{{"conversation_id", conversation},
                {"message", message},
                {"emotion", "neutral"},
                {"finished", message.empty()}};
  };
}

}  // namespace tools::loopback
