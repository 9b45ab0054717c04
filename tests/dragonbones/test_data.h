/*
 * Loads JSON fixtures by name from NARRIO_TEST_DATA_DIR for the tests in this folder; a file that
 * cannot be opened reads as empty text.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dragonbones/data.h"

namespace dragonbones::testing {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(NARRIO_TEST_DATA_DIR) / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Json FixtureJson(const std::string& name) { return Json::parse(ReadFixture(name)); }

}  // namespace dragonbones::testing
