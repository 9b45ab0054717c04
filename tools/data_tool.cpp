/*
 * Dispatches the narrio-data commands and carries out dump, pack and check itself. Dump and check
 * first bring the payload into stored form, so that the outline and the full read work on one
 * buffer. Pack goes the other way: JSON is encoded untyped while its names are checked against the
 * record registry, decoded into typed records and serialized from those, so the records must be
 * registered before a name is looked up. Results go to `out`, complaints to `err`, and the
 * functions pass the exit status back up.
 */
#include "tools/data_tool.h"
#include "tools/data_dragonbones.h"
#include "tools/data_spine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <typeindex>
#include <utility>

#include "engine/chapter.h"
#include "engine/drama_data.h"
#include "engine/drama_script_loader.h"
#include "engine/scene_data.h"
#include "platform/file_io.h"
#include "scene/scene_records.h"
#include "storage/binary_serializer.h"
#include "storage/record_codec.h"
#include "tools/data_json.h"
#include "platform/out_of_memory.h"

namespace tools {

namespace {

// The process's exit statuses: 1 means the command ran and failed, 2 that the command line itself
// was wrong and the usage was printed.
constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int BadArguments = 2;
// The name prefix that marks a type as a command. Only unknown types under it can be kept as an
// UnknownCommand when packing.
constexpr std::string_view CommandFamily = "Narrio.Player.Commands.";

constexpr std::string_view UsageText =
    "usage:\n"
    "  narrio-data dump FILE\n"
    "      prints a data file as JSON: records as objects with \"$type\" first, members in file order\n"
    "  narrio-data pack FILE.json -o OUT [--compression zlib|deflate|none] [--enums-as-strings]\n"
    "                   [--allow-unknown-commands]\n"
    "      writes a chapter, scene data or drama file from that JSON (zlib by default);\n"
    "      --allow-unknown-commands keeps commands of types this build lacks as UnknownCommand\n"
    "  narrio-data check FILE\n"
    "      loads FILE as a chapter (or as scene data when that is its root) and lists what it holds\n"
    "  narrio-data spine SKELETON ATLAS\n"
    "      lists a skeleton's bones, slots, skins and animations, and what its reading skipped\n"
    "  narrio-data dragonbones SKE.json [TEX.json...]\n"
    "      lists a DragonBones skeleton's armatures and its atlases' sub-textures, with their warnings\n"
    "  narrio-data particles BUNDLE.json ATLAS.json [--emitter NAME] [--seconds S]\n"
    "      lists a particle bundle's emitters and sequences; with --emitter runs that emitter headless\n"
    "      for S seconds (5 by default) at 60 frames per second, printing live counts each second\n"
    "      and every warning\n"
    "  narrio-data download --catalogue URL --cache DIR [PATH...]\n"
    "      fetches the catalogue's entries (all when no PATH is given) into DIR as the app does,\n"
    "      printing each report as (size, total, isOutOfSpace, finished)\n";

using Bytes = std::vector<std::byte>;

// Needed before names are looked up in the RecordRegistry, which Pack and Check do. Dump works on
// untyped values and does without.
void RegisterAllRecords() {
  engine::DramaScriptLoader::RegisterRecords();  // engine commands, chapter, drama and scene data
  scene::RegisterSceneRecords();
}

std::optional<Bytes> ReadInput(const std::string& path, std::ostream& err) {
  std::string problem;
  std::optional<Bytes> bytes = platform::ReadInputFile(path, problem);
  if (!bytes) {
    err << "narrio-data: cannot read " << path << ": " << problem << "\n";
  } else if (bytes->empty()) {
    // An empty file is refused here, so callers can rely on at least one byte.
    err << "narrio-data: " << path << ": the file is empty\n";
    return std::nullopt;
  }
  return bytes;
}

// Falls back to the compiler's own name for a class that is not registered; that name may be
// mangled, but the listing still gets a line.
std::string TypeNameOf(const std::type_info& type) {
  if (const storage::RecordType* record = storage::RecordRegistry::Find(std::type_index(type)))
    return std::string(record->fullName);
  return type.name();
}

// The file with its payload stored rather than compressed: inflated once here, so that the reads
// that follow each view the payload instead of inflating it again. Version-1 and stored files
// stay as they are. None when the file cannot be read, with `problem` saying why.
std::optional<Bytes> Inflated(Bytes file, std::string& problem) {
  storage::DeserializeOptions options;
  // Keeps the first message only, so later ones cannot hide the cause.
  options.onError = [&](const std::string& message) {
    if (problem.empty()) problem = message;
  };
  // The fixed header that Encoder::Encode also writes: four signature bytes, the version at 4, the
  // compression at 5, the payload length at 6 and the CRC at 10.
  constexpr size_t HeaderSize = 14;
  // The size is tested before bytes 4 and 5 are read, so a file that is too short comes back
  // unchanged and is left for the later read to judge.
  const bool compressed = storage::BinarySerializer::HasSignature(file) && file.size() >= HeaderSize &&
                          std::to_integer<int>(file[4]) == 2 && file[5] != std::byte{0};
  if (!compressed) return file;
  try {
    std::optional<storage::ByteReader> payload = storage::BinarySerializer::CreateReadStream(file, &options);
    if (!payload) return std::nullopt;
    // A payload that inflates to 1000 bytes gives a buffer of 1014, with 1000 written at offset 6.
    Bytes stored(HeaderSize + payload->Size());
    // The old header is copied whole and then two fields are replaced. The CRC stays that of the
    // original file, which the reader does not check.
    std::copy(file.begin(), file.begin() + HeaderSize, stored.begin());
    stored[5] = std::byte{0};
    const auto length = static_cast<uint32_t>(payload->Size());
    std::memcpy(stored.data() + 6, &length, 4);  // little-endian, as the format is
    std::memcpy(stored.data() + HeaderSize, payload->Current(), payload->Size());
    return stored;
  } catch (const std::exception& error) {
    // Comes first in the handler so that running out of memory travels on to main instead of being
    // reported as a bad file.
    platform::RethrowOutOfMemory();
    problem = std::string("read error: ") + error.what();
    return std::nullopt;
  }
}

// The file's type table and the name of its root record (empty when the root is no record).
struct Outline {
  std::vector<storage::TypeEntry> types;
  std::string rootName;
};

// Reads just far enough to learn the root's type, without decoding any value.
std::optional<Outline> ReadOutline(std::span<const std::byte> bytes, std::string& problem) {
  storage::DeserializeOptions options;
  options.onError = [&](const std::string& message) {
    if (problem.empty()) problem = message;
  };
  try {
    std::optional<storage::ByteReader> reader = storage::BinarySerializer::CreateReadStream(bytes, &options);
    if (!reader) return std::nullopt;
    Outline outline;
    outline.types = storage::BinarySerializer::ReadTypeTable(*reader);
    // The pool's content is not used, but it lies between the type table and the root value, so
    // the reader has to pass over it.
    storage::BinarySerializer::ReadStringPool(*reader);
    const uint8_t tag = reader->U8();
    // A tag below the number of types is an index into the table: with three types, 0 to 2 mean a
    // record. Other tags leave the name empty.
    if (tag < outline.types.size()) outline.rootName = outline.types[tag].name;
    return outline;
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    problem = std::string("read error: ") + error.what();
    return std::nullopt;
  }
}

// ---- dump ------------------------------------------------------------------------------------

int Dump(const std::string& path, std::ostream& out, std::ostream& err) {
  std::optional<Bytes> bytes = ReadInput(path, err);
  if (!bytes) return Failed;
  std::string problem;
  // `bytes` is replaced by the stored form, so the two reads below do not inflate the file twice.
  bytes = Inflated(std::move(*bytes), problem);
  if (!bytes) {
    err << "narrio-data: " << path << ": " << (problem.empty() ? "cannot read the file" : problem) << "\n";
    return Failed;
  }
  std::vector<std::string> messages;
  storage::DeserializeOptions options;
  options.onError = [&](const std::string& message) { messages.push_back(message); };
  std::optional<storage::Value> root;
  try {
    root = storage::BinarySerializer::Deserialize(*bytes, &options);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    err << "narrio-data: " << path << ": read error: " << error.what() << "\n";
    return Failed;
  }
  // One complaint from the reader is enough to fail, even if a value came back: a partly read tree
  // is not printed.
  if (!messages.empty()) {
    for (const std::string& message : messages) err << "narrio-data: " << path << ": " << message << "\n";
    return Failed;
  }
  // The type table lets ToJson tell real records from dictionaries that happen to start with
  // "$type".
  const std::optional<Outline> outline = ReadOutline(*bytes, problem);  // the whole file read, so this does
  std::string text;
  try {
    // The whole text is built before anything goes to `out`, so a failure leaves no half-printed
    // JSON. dump throws on a text that is not valid UTF-8, which the second handler reports.
    text = (root ? ToJson(*root, outline ? &outline->types : nullptr) : Json(nullptr)).dump(2);
  } catch (const DataJsonError& error) {
    err << "narrio-data: " << path << ": " << error.what() << "\n";
    return Failed;
  } catch (const Json::exception&) {
    err << "narrio-data: " << path << ": the file holds a text that is not UTF-8, which JSON cannot show\n";
    return Failed;
  }
  out << text << "\n";
  return Done;
}

// ---- pack ------------------------------------------------------------------------------------

struct PackRequest {
  std::string input;
  std::string output;
  // ParsePack changes these only for options that were given; otherwise the defaults of
  // SerializeOptions hold.
  storage::SerializeOptions write;
  bool allowUnknownCommands = false;
};

// Stands in for types the registry lacks: "Narrio.Player.Commands.Foo" yields an UnknownCommand,
// while a name outside the family yields an empty record.
storage::AnyRecord UnknownCommandFor(std::string_view typeName) {
  if (typeName.starts_with(CommandFamily)) return storage::AnyRecord::Make<engine::UnknownCommand>();
  return {};
}

// Reads the encoded JSON into typed records, then writes those: what the player reads is what
// the records hold, whatever the JSON spelled.
template <class T>
std::optional<Bytes> Repack(std::span<const std::byte> untyped, const PackRequest& request,
                            std::vector<std::string>& problems) {
  storage::DeserializeOptions options;
  options.onError = [&](const std::string& message) { problems.push_back(message); };
  if (request.allowUnknownCommands) options.typeFactory = &UnknownCommandFor;
  std::optional<T> value = storage::BinarySerializer::Deserialize<T>(untyped, &options);
  // Any message from the reader stops the pack, even when `value` was filled, so incomplete
  // records are not written out.
  if (!problems.empty()) return std::nullopt;
  if (!value) {
    problems.push_back("the root record could not be read");
    return std::nullopt;
  }
  std::optional<Bytes> bytes = storage::BinarySerializer::Serialize(*value, &request.write);
  if (!bytes) problems.push_back("the file could not be written (more than 127 record types, or compression failed)");
  return bytes;
}

// The output replaces only a regular file other than the input, or takes a new name: a device,
// FIFO, folder or symbolic link at that path stays as it is.
std::string OutputProblem(const std::string& input, const std::string& output) {
  // The temporary file written first, beside the output, takes a new name of its own: whatever
  // lies beside the output (the input among it) is never written through.
  struct stat out {};
  // lstat looks at the link itself rather than its target, which the next test needs. A missing
  // path is fine, as the output may be new; other errors, such as a folder that may not be
  // searched, refuse it.
  if (::lstat(output.c_str(), &out) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(out.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(out.st_mode)) return "it is not a regular file";
  struct stat in {};
  // Comparing device and inode finds the same file under another spelling or a hard link, as with
  // "a.json" and "./a.json". If the input cannot be examined, nothing is said here and ReadInput
  // reports it.
  if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    return "it is the input file";
  return "";
}

int Pack(const PackRequest& request, std::ostream& err) {
  // Tested before the input is read, so a wrong output path fails without the work of packing.
  if (const std::string problem = OutputProblem(request.input, request.output); !problem.empty()) {
    err << "narrio-data: will not write " << request.output << ": " << problem << "\n";
    return Failed;
  }
  std::optional<Bytes> input = ReadInput(request.input, err);
  if (!input) return Failed;
  const std::string where = "narrio-data: " + request.input + ": ";
  RegisterAllRecords();
  std::vector<std::string> problems;
  std::optional<Bytes> packed;
  try {
    const Json json = ParseJson(std::string_view(reinterpret_cast<const char*>(input->data()), input->size()));
    // empty() has to be tested before begin() is looked into.
    if (!json.is_object() || json.empty() || json.begin().key() != "$type" || !json.begin().value().is_string()) {
      err << where << "the root must be a record: an object whose first key is \"$type\"\n";
      return Failed;
    }
    const std::string rootName = json.begin().value().get<std::string>();
    // Null for a name that is not registered. Such a root passes the type test further down and is
    // left to `check`, which can name its place.
    const storage::RecordType* rootType = storage::RecordRegistry::Find(rootName);
    std::vector<std::string> kept;
    // Runs once for each record during encoding and throws to stop the pack, with the JSON pointer
    // in the message.
    const RecordCheck check = [&](const std::string& typeName, const std::vector<std::string>& members,
                                  const std::string& path) {
      const std::string at = path.empty() ? "at the root" : "at " + path;
      const storage::RecordType* type = storage::RecordRegistry::Find(typeName);
      if (type && type->abstract) type = nullptr;  // a base only: not a command of its own
      if (!type) {
        if (request.allowUnknownCommands && typeName.starts_with(CommandFamily)) {
          kept.push_back(typeName + " " + at);
          // Returns before the member test, since a type that is not known has no member list to
          // compare with.
          return;
        }
        throw DataJsonError("unknown record type \"" + typeName + "\" " + at);
      }
      // A misspelt member stops the pack here, where its place in the JSON is still known.
      for (const std::string& member : members) {
        if (!type->FindMember(member))
          throw DataJsonError("the record " + typeName + " " + at + " has no member \"" + member + "\"");
      }
    };
    // Record types are compared by address, so this relies on Find and RecordTypeOf handing out
    // the same object for one type.
    if (rootType && rootType != &storage::RecordTypeOf<engine::Chapter>() &&
        rootType != &storage::RecordTypeOf<engine::Scene2DData>() &&
        rootType != &storage::RecordTypeOf<engine::DramaData>()) {
      err << where << "the root is a " << rootName << "; pack writes a chapter ("
          << storage::RecordInfo<engine::Chapter>::fullName << "), scene data ("
          << storage::RecordInfo<engine::Scene2DData>::fullName << ") or a drama description ("
          << storage::RecordInfo<engine::DramaData>::fullName << ")\n";
      return Failed;
    }
    // `untyped` must stay alive during Repack, which reads it through a span.
    const Bytes untyped = EncodeUntyped(json, check);
    // Printed after encoding has succeeded, so a refused file gives only its error and no notes.
    for (const std::string& name : kept)
      err << where << "note: kept as an UnknownCommand (id and startTime only): " << name << "\n";
    if (rootType == &storage::RecordTypeOf<engine::Chapter>()) {
      packed = Repack<engine::Chapter>(untyped, request, problems);
    } else if (rootType == &storage::RecordTypeOf<engine::Scene2DData>()) {
      packed = Repack<engine::Scene2DData>(untyped, request, problems);
    } else {
      packed = Repack<engine::DramaData>(untyped, request, problems);
    }
  } catch (const DataJsonError& error) {
    // These messages already carry their place in the JSON, so they are printed at once; other
    // exceptions are collected and printed below.
    err << where << error.what() << "\n";
    return Failed;
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    // Enum names that match no member, values the format cannot hold.
    problems.push_back(error.what());
  }
  // Each way to an empty `packed` has added at least one problem, so a failure is never silent.
  if (!packed) {
    for (const std::string& problem : problems) err << where << problem << "\n";
    return Failed;
  }
  // Once more, as the output path may have changed while the input was packed.
  if (const std::string problem = OutputProblem(request.input, request.output); !problem.empty()) {
    err << "narrio-data: will not write " << request.output << ": " << problem << "\n";
    return Failed;
  }
  if (!platform::WriteFileAtomic(request.output, *packed)) {
    err << "narrio-data: cannot write " << request.output << "\n";
    return Failed;
  }
  return Done;
}

// ---- check -----------------------------------------------------------------------------------

void ListUnknownTypes(const Outline& outline, storage::AnyRecord (*resolve)(std::string_view), std::ostream& out) {
  // Lines are collected first so that the heading appears only when there is something under it.
  std::vector<std::string> lines;
  for (const storage::TypeEntry& type : outline.types) {
    // An abstract type counts as unknown here, as it does in Pack, because no record can be made
    // of it.
    if (const storage::RecordType* known = storage::RecordRegistry::Find(type.name); known && !known->abstract) continue;
    // Asks the same resolver the caller names for its kind of file, to show what takes the place
    // of the unknown type.
    const storage::AnyRecord made = resolve(type.name);
    lines.push_back("  " + type.name +
                    (made ? " (read as " + std::string(made.Type()->fullName) + ")" : " (dropped: null in its place)"));
  }
  if (lines.empty()) return;
  out << "types this build does not know:\n";
  for (const std::string& line : lines) out << line << "\n";
}

// Adds a plain "s" for any count but one: "0 states", "1 state", "2 states". It suits only words
// with a regular plural.
std::string Counted(size_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string Number(float value) {
  char text[32];
  // %g gives up to six significant digits and drops trailing zeros, so 1.0 prints as "1" and 0.25
  // as "0.25".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Loads the file as a chapter and prints totals, then each state, then counts by class. Null
// states and null commands are counted rather than treated as errors.
int CheckChapter(const std::string& path, std::span<const std::byte> bytes, const Outline& outline, std::ostream& out,
                 std::ostream& err) {
  std::string why;
  std::unique_ptr<engine::Chapter> chapter = engine::DramaScriptLoader::LoadChapter(bytes, why);
  if (!chapter) {
    err << "narrio-data: " << path << ": cannot load as a chapter: " << why << "\n";
    return Failed;
  }
  size_t total = 0;
  size_t nullStates = 0;
  // The totals stand in the first printed line, so they need a pass of their own before the states
  // are listed.
  for (const auto& state : chapter->states) {
    if (state) {
      total += state->commands.size();
    } else {
      ++nullStates;
    }
  }
  out << "chapter \"" << chapter->id << "\": " << Counted(chapter->states.size(), "state") << ", "
      << Counted(total, "command") << "\n";
  // A sorted map, so the classes come out in the same order on each run.
  std::map<std::string, size_t> perClass;
  std::vector<std::string> unknown;
  for (size_t i = 0; i < chapter->states.size(); ++i) {
    const engine::CommandState* state = chapter->states[i].get();
    if (!state) {
      out << "  state " << i << ": null (skipped)\n";
      continue;
    }
    size_t nulls = 0;
    for (const engine::CommandPtr& command : state->commands) {
      if (!command) {
        ++nulls;
        continue;
      }
      // typeid on a reference gives the class of the object itself, not the declared base, which
      // is what the counting needs.
      const engine::Command& record = *command;
      ++perClass[TypeNameOf(typeid(record))];
      if (typeid(record) == typeid(engine::UnknownCommand))
        unknown.push_back("  \"" + command->id + "\" at " + Number(command->startTime) + " s in state \"" + state->id +
                          "\"");
    }
    // The number includes null commands, which are then given again in brackets: three entries
    // with one null print as "3 commands (1 null)".
    out << "  state \"" << state->id << "\": " << Counted(state->commands.size(), "command");
    if (nulls) out << " (" << nulls << " null)";
    out << "\n";
  }
  out << "commands by class:\n";
  for (const auto& [name, count] : perClass) out << "  " << name << ": " << count << "\n";
  out << "unknown commands: " << unknown.size() << "\n";
  for (const std::string& line : unknown) out << line << "\n";
  if (nullStates) out << "null states: " << nullStates << "\n";
  ListUnknownTypes(outline, &engine::DramaScriptLoader::ResolveChapterType, out);
  return Done;
}

// The counterpart of CheckChapter for scene data: layers in file order, then node descriptions
// counted by class. Null entries are reported and do not fail the check.
int CheckScene(const std::string& path, std::span<const std::byte> bytes, const Outline& outline, std::ostream& out,
               std::ostream& err) {
  std::string why;
  std::unique_ptr<engine::Scene2DData> data = engine::DramaScriptLoader::LoadScene2DData(bytes, why);
  if (!data) {
    err << "narrio-data: " << path << ": cannot load as scene data: " << why << "\n";
    return Failed;
  }
  out << "scene data: " << data->width << " x " << data->height << ", " << Counted(data->layers.size(), "layer") << ", "
      << Counted(data->descriptions.size(), "description") << "\n";
  for (const auto& layer : data->layers) {
    if (layer) {
      out << "  layer \"" << layer->name << "\" (influence " << Number(layer->influence) << ")\n";
    } else {
      out << "  layer: null\n";
    }
  }
  std::map<std::string, size_t> perClass;
  size_t nulls = 0;
  for (const auto& description : data->descriptions) {
    if (description) {
      const engine::NodeDescription& record = *description;
      ++perClass[TypeNameOf(typeid(record))];
    } else {
      ++nulls;
    }
  }
  out << "descriptions by class:\n";
  for (const auto& [name, count] : perClass) out << "  " << name << ": " << count << "\n";
  // Shown only when there are some, while the class heading above appears even with no
  // descriptions.
  if (nulls) out << "null descriptions: " << nulls << "\n";
  ListUnknownTypes(outline, &engine::DramaScriptLoader::ResolveSceneType, out);
  return Done;
}

int Check(const std::string& path, std::ostream& out, std::ostream& err) {
  std::optional<Bytes> bytes = ReadInput(path, err);
  if (!bytes) return Failed;
  std::string problem;
  if (bytes = Inflated(std::move(*bytes), problem); !bytes) {
    err << "narrio-data: " << path << ": " << (problem.empty() ? "cannot read the file" : problem) << "\n";
    return Failed;
  }
  // The outline is read first because the root's name decides which loader gets the bytes, and the
  // type table is needed again for the unknown types.
  std::optional<Outline> outline = ReadOutline(*bytes, problem);
  if (!outline) {
    err << "narrio-data: " << path << ": " << (problem.empty() ? "cannot read the file" : problem) << "\n";
    return Failed;
  }
  // Has to come before the listings, as TypeNameOf and ListUnknownTypes look names up in the
  // registry.
  RegisterAllRecords();
  // A root counts as scene data by its exact name or when the scene resolver accepts it. Anything
  // else, a root that is no record included, goes to the chapter loader, which then gives the
  // reason if it fails.
  const bool scene = outline->rootName == storage::RecordInfo<engine::Scene2DData>::fullName ||
                     engine::DramaScriptLoader::ResolveSceneType(outline->rootName);
  return scene ? CheckScene(path, *bytes, *outline, out, err) : CheckChapter(path, *bytes, *outline, out, err);
}

// ---- arguments -------------------------------------------------------------------------------

int Usage(std::ostream& err, const std::string& problem) {
  err << "narrio-data: " << problem << "\n" << UsageText;
  return BadArguments;
}

int ParsePack(const std::vector<std::string>& args, std::ostream& err) {
  PackRequest request;
  // Starts at 1, as args[0] is the command word. Options and the input may come in any order, and
  // a repeated option overwrites the earlier one.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Guards the ++i in the options that take a value, so they never read past the end.
    const bool last = i + 1 == args.size();
    if (arg == "-o" || arg == "--output") {
      if (last) return Usage(err, arg + " needs a file name");
      // The next argument is taken whatever it looks like, so an output name may begin with a
      // dash.
      request.output = args[++i];
    } else if (arg == "--compression") {
      if (last) return Usage(err, "--compression needs zlib, deflate or none");
      const std::string& kind = args[++i];
      if (kind == "zlib") {
        request.write.compression = storage::Compression::Zlib;
      } else if (kind == "deflate") {
        request.write.compression = storage::Compression::Deflate;
      } else if (kind == "none") {
        request.write.compression = storage::Compression::None;
      } else {
        return Usage(err, "unknown compression \"" + kind + "\"");
      }
    } else if (arg == "--enums-as-strings") {
      request.write.enumsAsStrings = true;
    } else if (arg == "--allow-unknown-commands") {
      request.allowUnknownCommands = true;
    } else if (arg.starts_with("-") && arg != "-") {
      // Catches a mistyped option before it can be taken for the input. A lone "-" is not an
      // option and falls through as a file name.
      return Usage(err, "unknown option " + arg);
    } else if (request.input.empty()) {
      request.input = arg;
    } else {
      return Usage(err, "pack takes one JSON file");
    }
  }
  if (request.input.empty()) return Usage(err, "pack needs a JSON file");
  if (request.output.empty()) return Usage(err, "pack needs -o OUT");
  return Pack(request, err);
}

}  // namespace

// Usage is private to this source, so this function outside the unnamed namespace gives other
// sources the same message and status 2.
int ParticlesUsage(std::ostream& err, const std::string& problem) { return Usage(err, problem); }

// Picks the command by its first word and checks the argument count for the commands handled
// directly; pack, particles and download get the whole list.
int RunDataTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) return Usage(err, "no command given");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
      // Help that was asked for is a result, so it goes to `out` with status 0; the same text
      // after a mistake goes to `err`.
      out << UsageText;
      return Done;
    }
    if (command == "pack") return ParsePack(args, err);
    if (command == "spine") {
      if (args.size() != 3) return Usage(err, "spine takes a skeleton and its atlas");
      return ListSpineSkeleton(args[1], args[2], out, err);
    }
    if (command == "dragonbones") {
      if (args.size() < 2) return Usage(err, "dragonbones takes a skeleton and optionally its atlases");
      // The size test above makes begin() + 2 valid; with no atlas given the list is simply empty.
      return ListDragonbones(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out, err);
    }
    if (command == "particles") return RunParticlesTool(args, out, err);
    if (command == "download") return RunDownload(args, out, err);
    if (command == "dump" || command == "check") {
      if (args.size() != 2) return Usage(err, command + " takes one file");
      return command == "dump" ? Dump(args[1], out, err) : Check(args[1], out, err);
    }
    return Usage(err, "unknown command \"" + command + "\"");
  } catch (const std::exception& error) {
    // Lets an out-of-memory failure leave this function, so that main can end the program; any
    // other exception becomes a message and status 1.
    platform::RethrowOutOfMemory();
    err << "narrio-data: " << error.what() << "\n";
    return Failed;
  }
}

}  // namespace tools
