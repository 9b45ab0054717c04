#pragma once

// narrio-data, the command-line tool for chapter, scene and drama data files:
//   dump FILE               the file's value tree as JSON (see data_json.h)
//   pack FILE.json -o OUT   a chapter, scene data or drama file from that JSON
//   check FILE              loads FILE as the player does and tells what it holds
//   particles BUNDLE ATLAS  lists a particle bundle and runs one emitter headless
// Story authors use it to read and fix data files; we use it to make test fixtures.

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// Runs the tool on its arguments (without the program name). Results go to `out`, errors to
// `err`; returns the process exit code: 0 done, 1 failed, 2 bad arguments.
int RunDataTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The "particles" command of the tool (args as RunDataTool's) and its usage complaint.
int RunParticlesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ParticlesUsage(std::ostream& err, const std::string& problem);

}  // namespace tools
