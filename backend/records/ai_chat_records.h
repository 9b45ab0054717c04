/*
 * Holds the chat request and response as plain structs, with a RecordInfo for each that fixes its
 * wire layout. Data goes out as AiChatParams inside the one-element array of AiChatRequest, whose
 * setters take the values; the reply is read as an AiChatAnswerRecord under the response's
 * "090001" key. The formatters work from the RecordInfo blocks, so a field added to a struct is
 * neither written nor read until it is listed there.
 */
#pragma once

// One message of the user to the AI chat (090001) and the answer. Its numbers travel as
// integers, not as text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "storage/record.h"

namespace backend {

struct AiChatEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct AiChatParams {
  std::string id = std::string(ApiCodes::AiChat);
  int32_t drama_id = 0;
  std::optional<std::string> conversation_id;
  std::optional<std::string> command_id;  // of the script's chat command
  std::optional<std::string> profile_id;
  int32_t type = 0;
  int32_t affection = 0;
  std::optional<std::string> message;
};
struct AiChatRequest {
  // Filled by default, so a fresh request already carries the id. When a request is read, the
  // formatter empties this first and the input decides.
  std::optional<AiChatParams> params = AiChatParams{};

  void SetDramaId(int32_t dramaId);
  void SetConversationId(std::string conversationId);
  void SetCommandId(std::string commandId);
  void SetProfileId(std::string profileId);
  void SetType(int32_t type);
  void SetAffection(int32_t affection);
  void SetMessage(std::string message);
};

struct AiChatAnswerRecord {
  std::optional<std::string> conversationId;
  std::optional<std::string> message;
  std::optional<std::string> emotion;
  bool finished = false;
};
struct AiChatResponse {
  std::optional<AiChatAnswerRecord> answer;  // "090001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::AiChatParams> {
  using T = backend::AiChatParams;
  static constexpr std::string_view fullName = "Narrio.Backend.AiChatParams";
  // The id is read-only: it is written, but input cannot replace it. The tuple's order is the
  // order of writing, and a member that was not set still takes its entry.
  static constexpr auto members = std::tuple{
      Member<&T::id>("id").ReadOnly(),      Member<&T::drama_id>("drama_id"),
      Member<&T::conversation_id>("conversation_id"), Member<&T::command_id>("command_id"),
      Member<&T::profile_id>("profile_id"), Member<&T::type>("type"),
      Member<&T::affection>("affection"),   Member<&T::message>("message")};
};
template <>
struct storage::RecordInfo<backend::AiChatRequest> {
  static constexpr std::string_view fullName = "Narrio.Backend.AiChatRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // Key(0) makes an array of length 1; the name "params" is not written.
  static constexpr auto members = std::tuple{Member<&backend::AiChatRequest::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::AiChatAnswerRecord> {
  using T = backend::AiChatAnswerRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.AiChatAnswerRecord";
  // The wire name is given here, apart from the C++ name: conversationId travels as
  // "conversation_id".
  static constexpr auto members = std::tuple{Member<&T::conversationId>("conversation_id"),
                                             Member<&T::message>("message"), Member<&T::emotion>("emotion"),
                                             Member<&T::finished>("finished")};
};
template <>
struct storage::RecordInfo<backend::AiChatResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.AiChatResponse";
  static constexpr auto members = std::tuple{Member<&backend::AiChatResponse::answer>("090001")};
};
