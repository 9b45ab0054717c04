/*
 * Keeps header fields in one list that Set, Find and Remove scan from the front through
 * NamesEqual, so insertion order survives and a lookup costs linear time.
 */
#include "platform/http_headers.h"

#include <algorithm>

namespace platform {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool HttpHeaders::NamesEqual(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters of b as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

void HttpHeaders::Set(std::string_view name, std::string_view value) {
  for (Field& field : _fields) {
    if (NamesEqual(field.first, name)) {
      field.second.assign(value);
      return;
    }
  }
  Add(name, value);
}

void HttpHeaders::Add(std::string_view name, std::string_view value) { _fields.emplace_back(name, value); }

// The pointer goes stale once a field is added or removed.
const std::string* HttpHeaders::Find(std::string_view name) const {
  for (const Field& field : _fields) {
    if (NamesEqual(field.first, name)) return &field.second;
  }
  return nullptr;
}

bool HttpHeaders::Holds(std::string_view name, std::string_view value) const {
  const std::string* found = Find(name);
  return found && *found == value;
}

void HttpHeaders::Remove(std::string_view name) {
  // Unlike Set, this reaches repeated fields too.
  std::erase_if(_fields, [&](const Field& field) { return NamesEqual(field.first, name); });
}

}  // namespace platform
