// Guards the tagged binary format's speed on a chapter of 5,000 commands:
// - typed Deserialize of a stored file at least as fast as msgpack-cxx unpack + convert of the
//   same chapter encoded as MessagePack maps (compare BM_DeserializeStored to BM_MsgpackUnpackConvert);
// - Deserialize of the zlib file at least half as fast as a raw inflate of its deflate data alone,
//   with no checksum (BM_DeserializeZlib to BM_InflateZlibBody);
// - for the breakdown, what building the same objects costs without any reading: a deep copy of
//   the chapter, with the same allocations and frees (BM_CopyChapter);
// - Serialize reported in MB/s of file written.
#include <benchmark/benchmark.h>
#include <zlib.h>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "bench/common/process_cpu.h"
#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"

using namespace chapter_records;

// One chapter is encoded by BinarySerializer and by msgpack-cxx, whose adaptors are defined here.
// MapOf and MapOfCommand pair key names with references to fields, and the convert and pack
// specializations use those same pairs for reading and writing. The chapter and its two files are
// built at first use and then shared, so a benchmark fetches them before its clock starts. Report
// turns each run into commands and bytes per second. These macros open the msgpack namespace
// themselves, so they stand at global scope with full type names.
MSGPACK_ADD_ENUM(chapter_records::Easing);
MSGPACK_ADD_ENUM(chapter_records::Channel);
MSGPACK_ADD_ENUM(chapter_records::TextStyle);

// MessagePack maps for the same records, as msgpack-cxx's define_map writes and reads them. A
// command carries its kind under "$type".
namespace {

// Declared but not defined, so a type with no specialization fails to compile instead of being
// packed in some other way.
template <class T>
struct MapOf;

template <>
struct MapOf<Vector2> {
  // The map holds references to the fields: packing reads through them, and unpacking writes
  // through them into v, which must outlive the map.
  static auto Of(Vector2& v) { return msgpack::type::make_define_map("x", v.x, "y", v.y); }
};
template <>
struct MapOf<Choice::Option> {
  static auto Of(Choice::Option& v) {
    return msgpack::type::make_define_map("text", v.text, "jump", v.jump, "price", v.price);
  }
};
template <>
struct MapOf<Chapter> {
  static auto Of(Chapter& v) {
    return msgpack::type::make_define_map("id", v.id, "version", v.version, "commands", v.commands, "variables",
                                          v.variables);
  }
};

// Strings with storage, not constants, because the map needs something it can write to. Reading a
// Text assigns "Text" to TextType again, which changes nothing, since ConvertCommand is chosen by
// that very value.
std::string TextType = "Text", BgmType = "PlayBGM", MoveType = "MoveNode", ChoiceType = "Choice";

auto MapOfCommand(Text& v) {
  return msgpack::type::make_define_map("$type", TextType, "id", v.id, "startTime", v.startTime, "line", v.line,
                                        "speaker", v.speaker, "text", v.text, "style", v.style, "typing", v.typing,
                                        "tags", v.tags);
}
auto MapOfCommand(PlayBgm& v) {
  return msgpack::type::make_define_map("$type", BgmType, "id", v.id, "startTime", v.startTime, "line", v.line,
                                        "track", v.track, "fadeIn", v.fadeIn, "loop", v.loop, "channel", v.channel);
}
auto MapOfCommand(MoveNode& v) {
  return msgpack::type::make_define_map("$type", MoveType, "id", v.id, "startTime", v.startTime, "line", v.line,
                                        "node", v.node, "to", v.to, "duration", v.duration, "easing", v.easing);
}
auto MapOfCommand(Choice& v) {
  return msgpack::type::make_define_map("$type", ChoiceType, "id", v.id, "startTime", v.startTime, "line", v.line,
                                        "options", v.options);
}

// The MapOfCommand overloads must come before this template: they live outside the namespace of
// the command types, so argument-dependent lookup would not find a later one. If unpacking throws,
// the half-filled command is freed by its unique_ptr.
template <class T>
std::unique_ptr<Command> ConvertCommand(const msgpack::object& o) {
  auto command = std::make_unique<T>();
  MapOfCommand(*command).msgpack_unpack(o);
  return command;
}

}  // namespace

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS) {
namespace adaptor {

// Limited to the three plain records by enable_if, so msgpack's own handling of other types is
// left alone.
template <class T>
struct convert<T, std::enable_if_t<std::is_same_v<T, Vector2> || std::is_same_v<T, Choice::Option> ||
                                   std::is_same_v<T, Chapter>>> {
  const msgpack::object& operator()(const msgpack::object& o, T& v) const {
    MapOf<T>::Of(v).msgpack_unpack(o);
    return o;
  }
};
template <class T>
struct pack<T, std::enable_if_t<std::is_same_v<T, Vector2> || std::is_same_v<T, Choice::Option> ||
                                std::is_same_v<T, Chapter>>> {
  template <class Stream>
  msgpack::packer<Stream>& operator()(msgpack::packer<Stream>& p, const T& v) const {
    // MapOf takes a mutable record because reading shares it; packing writes nothing through the
    // references, so the cast leaves v unchanged.
    MapOf<T>::Of(const_cast<T&>(v)).msgpack_pack(p);
    return p;
  }
};

// The field holds a base class pointer, so the kind has to be read from the map before an object
// of the right type can be made.
template <>
struct convert<std::unique_ptr<Command>> {
  const msgpack::object& operator()(const msgpack::object& o, std::unique_ptr<Command>& v) const {
    if (o.type != msgpack::type::MAP) throw msgpack::type_error();
    std::string_view type;
    // MapOfCommand puts "$type" first, so for data packed here the search stops at the first
    // entry.
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
      const msgpack::object_kv& kv = o.via.map.ptr[i];
      if (kv.key.type == msgpack::type::STR && std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == "$type") {
        // A view into the unpacked object, with no copy; it is used only while o is alive.
        type = std::string_view(kv.val.via.str.ptr, kv.val.via.str.size);
        break;
      }
    }
    // A map without "$type" leaves the view empty, matches no kind and ends in type_error, as an
    // unknown kind does.
    if (type == TextType) v = ConvertCommand<Text>(o);
    else if (type == BgmType) v = ConvertCommand<PlayBgm>(o);
    else if (type == MoveType) v = ConvertCommand<MoveNode>(o);
    else if (type == ChoiceType) v = ConvertCommand<Choice>(o);
    else throw msgpack::type_error();
    return o;
  }
};
template <>
struct pack<std::unique_ptr<Command>> {
  template <class Stream>
  msgpack::packer<Stream>& operator()(msgpack::packer<Stream>& p, const std::unique_ptr<Command>& v) const {
    // Picks the map by the command's real type. A new kind of command needs an overload of
    // MapOfCommand, a branch here and in the reader above, and one in Clone.
    if (auto* text = dynamic_cast<Text*>(v.get())) MapOfCommand(*text).msgpack_pack(p);
    else if (auto* bgm = dynamic_cast<PlayBgm*>(v.get())) MapOfCommand(*bgm).msgpack_pack(p);
    else if (auto* move = dynamic_cast<MoveNode*>(v.get())) MapOfCommand(*move).msgpack_pack(p);
    else if (auto* choice = dynamic_cast<Choice*>(v.get())) MapOfCommand(*choice).msgpack_pack(p);
    return p;
  }
};

}  // namespace adaptor
}  // MSGPACK_API_VERSION_NAMESPACE
}  // namespace msgpack

namespace {

using storage::BinarySerializer;
using storage::Compression;

constexpr int Commands = 5000;

const Chapter& TheChapter() {
  static const Chapter chapter = [] {
    // Registration comes before the chapter is built. Both files are serialized from this chapter,
    // so fetching either one also ensures that the records are registered before Deserialize runs.
    RegisterChapterRecords();
    return MakeChapter(Commands);
  }();
  return chapter;
}

std::vector<std::byte> FileOf(Compression compression) {
  storage::SerializeOptions options;
  options.compression = compression;
  return *BinarySerializer::Serialize(TheChapter(), &options);
}

const std::vector<std::byte>& StoredFile() {
  static const std::vector<std::byte> file = FileOf(Compression::None);
  return file;
}
const std::vector<std::byte>& ZlibFile() {
  static const std::vector<std::byte> file = FileOf(Compression::Zlib);
  return file;
}

// Call it after the loop, when the iteration count is final: 100 iterations give 500,000 items.
// The bytes are those of the encoded file, so the zlib rates count compressed bytes.
void Report(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * Commands);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_DeserializeStored(benchmark::State& state) {
  const auto& file = StoredFile();
  // Starts after the file has been fetched, so building it is not charged to the reading.
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    auto chapter = BinarySerializer::Deserialize<Chapter>(file);
    benchmark::DoNotOptimize(chapter);
  }
  Report(state, file.size());
}
BENCHMARK(BM_DeserializeStored)->Unit(benchmark::kMicrosecond);

void BM_MsgpackUnpackConvert(benchmark::State& state) {
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, TheChapter());
  {  // the same chapter comes back
    // Proves ahead of the timing that the adaptors lose nothing; a map that dropped a field would
    // look faster than it is. The block frees the copy before the loop.
    Chapter check;
    msgpack::unpack(buffer.data(), buffer.size()).get().convert(check);
    if (!SameChapter(check, TheChapter())) state.SkipWithError("msgpack round trip differs");
  }
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // The handle owns the memory of the unpacked objects, so it has to live until convert is done.
    msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    Chapter chapter;
    handle.get().convert(chapter);
    benchmark::DoNotOptimize(chapter);
  }
  Report(state, buffer.size());
}
BENCHMARK(BM_MsgpackUnpackConvert)->Unit(benchmark::kMicrosecond);

void BM_DeserializeZlib(benchmark::State& state) {
  const auto& file = ZlibFile();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    auto chapter = BinarySerializer::Deserialize<Chapter>(file);
    benchmark::DoNotOptimize(chapter);
  }
  Report(state, file.size());
}
BENCHMARK(BM_DeserializeZlib)->Unit(benchmark::kMicrosecond);

// The floor of reading a zlib file: a raw inflate of the deflate data inside the zlib wrapper (its
// two-byte header and four-byte checksum left out, the checksum not computed) into a buffer of the
// known size.
void BM_InflateZlibBody(benchmark::State& state) {
  const auto& file = ZlibFile();
  auto* deflate = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(file.data() + 14 + 2));
  // Leaves out the 14 bytes in front of the zlib data as well: a file of 1,000 bytes would hold
  // 980 bytes of deflate data.
  const auto deflateSize = static_cast<uInt>(file.size() - 14 - 2 - 4);
  // The stored file has the same 14 bytes in front of its uncompressed payload, so its size less
  // 14 is exactly what inflate must produce.
  std::vector<Bytef> payload(StoredFile().size() - 14);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate data with a 32 KB window, with no header
    // expected and no checksum computed.
    if (inflateInit2(&stream, -15) != Z_OK) state.SkipWithError("inflateInit2 failed");
    stream.next_in = deflate;
    stream.avail_in = deflateSize;
    stream.next_out = payload.data();
    stream.avail_out = static_cast<uInt>(payload.size());
    // Z_FINISH works in one call because the buffer holds the whole output. Reaching the end of
    // the stream with no room left over shows that the length is exactly right.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_out != 0) state.SkipWithError("inflate failed");
    inflateEnd(&stream);
    benchmark::DoNotOptimize(payload.data());
  }
  Report(state, file.size());
}
BENCHMARK(BM_InflateZlibBody)->Unit(benchmark::kMicrosecond);

std::unique_ptr<Command> Clone(const Command& command) {
  if (const auto* text = dynamic_cast<const Text*>(&command)) return std::make_unique<Text>(*text);
  if (const auto* bgm = dynamic_cast<const PlayBgm*>(&command)) return std::make_unique<PlayBgm>(*bgm);
  if (const auto* move = dynamic_cast<const MoveNode*>(&command)) return std::make_unique<MoveNode>(*move);
  // What is left must be a Choice; the cast to a reference throws std::bad_cast for another kind
  // instead of yielding null.
  return std::make_unique<Choice>(dynamic_cast<const Choice&>(command));
}

void BM_CopyChapter(benchmark::State& state) {
  const Chapter& source = TheChapter();
  for (auto _ : state) {
    Chapter chapter;
    chapter.id = source.id;
    chapter.version = source.version;
    chapter.variables = source.variables;
    // The commands are held by unique_ptr, so the chapter cannot be copied in one assignment. The
    // array of pointers is allocated once, then each command is cloned.
    chapter.commands.resize(source.commands.size());
    for (size_t i = 0; i < source.commands.size(); ++i) chapter.commands[i] = Clone(*source.commands[i]);
    benchmark::DoNotOptimize(chapter);
  }
  // Uses the stored file's size, so the rate compares directly with BM_DeserializeStored.
  Report(state, StoredFile().size());
}
BENCHMARK(BM_CopyChapter)->Unit(benchmark::kMicrosecond);

void BM_SerializeStored(benchmark::State& state) {
  storage::SerializeOptions options;
  options.compression = Compression::None;
  size_t size = 0;
  for (auto _ : state) {
    auto file = BinarySerializer::Serialize(TheChapter(), &options);
    size = file->size();
    benchmark::DoNotOptimize(file);
  }
  Report(state, size);
}
BENCHMARK(BM_SerializeStored)->Unit(benchmark::kMicrosecond);

void BM_SerializeZlib(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    // No options are passed, so the serializer's defaults decide the compression. The file is
    // freed inside each pass, so that cost is part of the time.
    auto file = BinarySerializer::Serialize(TheChapter());
    size = file->size();
    benchmark::DoNotOptimize(file);
  }
  Report(state, size);
}
BENCHMARK(BM_SerializeZlib)->Unit(benchmark::kMicrosecond);

}  // namespace
