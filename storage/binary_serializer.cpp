/*
 * Turns records into a compact tagged binary file and back. Writing takes two walks over the same
 * records: the counting walk collects the types and how often each text occurs, FinishCounting
 * settles the string pool, and then WriteTables and the writing walk fill a payload that Finish
 * compresses and puts behind a header. Reading goes the other way: CreateReadStream checks the
 * header and inflates the body, the two tables are read through the ByteReader, and
 * ReadContext::Begin then takes over the position for the values. Typed reads run through
 * ReadOther, ReadRecord and Fill, untyped ones through UntypedReader; both draw on the context's
 * depth, memory and pooled-text limits.
 */
#include "storage/binary_serializer.h"

#include "storage/adler32.h"

#include <cxxabi.h>
#include <libdeflate.h>
#include <unicode/ucol.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>

namespace storage {
namespace {

// The heap bytes a std::string copy of `text` takes (none while it fits in the string itself).
size_t HeapText(std::string_view text) { return text.size() > 15 ? text.size() + 1 : 0; }

// Also the slack in the size bounds of InflateRaw, so that a tiny body still gets a workable
// buffer: 10 body bytes allow 10 * 1032 + 65535 = 75855 bytes.
constexpr size_t InflateChunk = 65535;
// Takes the place of a pool index in WriteContext::_strings for a text met only once, which is
// then written inline.
constexpr uint32_t NotPooled = UINT32_MAX;

// Bytes per pool index. Writer and reader both derive it from the pool size alone and the file
// does not store it, so the cuts are part of the format: 255 texts give 1 byte, 256 give 2, 65536
// give 4.
int PoolWidth(size_t poolSize) { return poolSize < 256 ? 1 : poolSize < 65536 ? 2 : 4; }

// One call over the whole buffer; on failure a second attempt through the streaming interface.
std::optional<std::vector<std::byte>> CompressZlib(const std::vector<std::byte>& payload) {
  // compressBound is the worst case for this input; compress2 then overwrites `bound` with the
  // length it really used, which the resize below relies on.
  uLongf bound = compressBound(static_cast<uLong>(payload.size()));
  std::vector<std::byte> out(bound);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(payload.data()),
                static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION) == Z_OK) {
    out.resize(bound);
    return out;
  }
  // Zeroed, so the allocator fields are null and zlib uses its own allocation functions.
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return std::nullopt;
  // With deflateBound bytes of room a single Z_FINISH call can complete the stream, so any status
  // but Z_STREAM_END below counts as failure.
  out.assign(deflateBound(&stream, static_cast<uLong>(payload.size())), std::byte{});
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// Writes deflate data with no zlib header or checksum: the negative window bits (-15) ask for a 32
// KiB window and no wrapper. Unlike CompressZlib it throws on failure instead of returning an
// empty result.
std::vector<std::byte> CompressDeflate(const std::vector<std::byte>& payload) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate: cannot start the compressor");
  std::vector<std::byte> out(deflateBound(&stream, static_cast<uLong>(payload.size())));
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate: compression failed");
  return out;
}

// TooLarge is kept apart from Failed because CreateReadStream throws for the first but only
// reports the second through onError.
enum class InflateStatus { Ok, Failed, TooLarge };

// Deflate expands at most about 1032 to 1; a declared length beyond that is not believed.
constexpr size_t MaxDeflateRatio = 1032;

// Inflates raw deflate data into `out` (`size` bytes used); `consumed` gets the input bytes used.
// The declared payload length sizes the buffer, so an honest file inflates in one call straight
// into it (zlib then keeps no window and copies nothing); a file that understates its length grows
// the buffer, 65,535 bytes at least per step. The body alone decides what comes out.
InflateStatus InflateRaw(std::span<const std::byte> body, size_t declaredLength, size_t limit,
                         PayloadBuffer& out, size_t& size, size_t& consumed) {
  // An honest file first goes through libdeflate's whole-buffer decoder into a buffer of exactly
  // the declared length: it decodes the same streams about twice as fast. A stream that needs more
  // room takes the path below, which grows the buffer; damage fails here as it would there.
  const size_t exact = std::min({declaredLength, limit, body.size() * MaxDeflateRatio + InflateChunk});
  // A declared length or a limit of 0 leaves nothing to size the buffer by, so the zlib loop below
  // handles it, starting from a single byte.
  if (exact > 0) {
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) return InflateStatus::Failed;
    out = AllocatePayload(exact);
    size_t read = 0, written = 0;
    // The _ex call also tells how much input was used, which Inflate needs to find the checksum
    // behind the deflate data. Because `written` is passed, a stream shorter than `exact` succeeds
    // too, so a declared length that is too high does not fail the read.
    switch (libdeflate_deflate_decompress_ex(decompressor.get(), body.data(), body.size(), out.get(), exact, &read,
                                             &written)) {
      case LIBDEFLATE_SUCCESS:
        size = written;
        consumed = read;
        return InflateStatus::Ok;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        // The zlib loop starts over from the first body byte; nothing decoded so far is kept.
        break;
      default:
        out.reset();
        return InflateStatus::Failed;
    }
  }
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return InflateStatus::Failed;
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(body.data()));
  stream.avail_in = static_cast<uInt>(std::min<size_t>(body.size(), UINT_MAX));
  // The buffer may grow one chunk past the limit, so that an oversized stream shows itself as size
  // > limit instead of just filling the buffer. A limit of 67108864 gives a ceiling of 67174399;
  // near SIZE_MAX the sum is replaced by SIZE_MAX so it cannot wrap.
  const size_t ceiling = limit < SIZE_MAX - InflateChunk ? limit + InflateChunk : SIZE_MAX;
  // One byte over the declared length lets the call see the stream end without growing.
  size_t capacity = std::min({declaredLength + 1, body.size() * MaxDeflateRatio + InflateChunk, ceiling});
  // Keeps room for one byte even if declaredLength + 1 wraps to 0.
  capacity = std::max(capacity, size_t{1});
  out = AllocatePayload(capacity);
  size = 0;
  InflateStatus result = InflateStatus::Ok;
  for (;;) {
    // Tested before the buffer grows, so a stream already past the limit costs no further memory.
    if (size > limit) {
      result = InflateStatus::TooLarge;
      break;
    }
    if (capacity == size) {
      // Doubles, or adds a chunk if that is more, but stays under the ceiling and always gains at
      // least a byte. A full buffer of 101 bytes grows to max(202, 101 + 65535) = 65636.
      const size_t grown = std::min(std::max(capacity * 2, size + InflateChunk), std::max(ceiling, size + 1));
      auto bigger = AllocatePayload(grown);
      // Moving the output is possible between calls because zlib holds the recent history it
      // refers back to in its own window when a call ends before the stream does.
      std::memcpy(bigger.get(), out.get(), size);
      out = std::move(bigger);
      capacity = grown;
    }
    const auto step = static_cast<uInt>(std::min<size_t>(capacity - size, UINT_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(out.get() + size);
    stream.avail_out = step;
    // When the output room runs out, Z_FINISH returns Z_BUF_ERROR, which is not fatal: the next
    // call carries on from the same place with new room.
    const int status = inflate(&stream, Z_FINISH);
    size += step - stream.avail_out;
    if (status == Z_STREAM_END) break;
    // Out of room is the only reason to go on; anything else fails, a stream cut short too (the
    // data ran out before its end): a damaged body must not read as a shorter payload.
    if ((status != Z_OK && status != Z_BUF_ERROR) || stream.avail_out != 0) {
      result = InflateStatus::Failed;
      break;
    }
  }
  // What zlib left unread starts right after the deflate data; Inflate looks for the checksum
  // there.
  consumed = body.size() - stream.avail_in;
  inflateEnd(&stream);
  // The last call can cross the limit and end the stream at once, leaving the loop before the test
  // at its top runs again.
  if (result == InflateStatus::Ok && size > limit) result = InflateStatus::TooLarge;
  return result;
}

// Inflates a zlib or a raw deflate body. The zlib wrapper is taken apart here: its two-byte
// header checked as zlib checks it (deflate, a window of at most 32 KiB, no preset dictionary,
// the check bits), the deflate data inflated raw, and the Adler-32 trailer compared with the
// output, so the output is summed by the vector Adler32 and not once more by zlib.
InflateStatus Inflate(std::span<const std::byte> body, bool zlibHeader, size_t declaredLength, size_t limit,
                      PayloadBuffer& out, size_t& size) {
  size_t consumed = 0;
  if (!zlibHeader) return InflateRaw(body, declaredLength, limit, out, size, consumed);
  if (body.size() < 2) return InflateStatus::Failed;
  const auto cmf = static_cast<uint8_t>(body[0]);
  const auto flg = static_cast<uint8_t>(body[1]);
  // For example 0x78 0x9C passes: the low nibble of 0x78 is 8 (deflate), the high one 7 (32 KiB
  // window), 0x789C = 30876 = 31 * 996, and bit 0x20 of the second byte is clear.
  if ((cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0)
    return InflateStatus::Failed;
  const std::span<const std::byte> deflated = body.subspan(2);
  const InflateStatus status = InflateRaw(deflated, declaredLength, limit, out, size, consumed);
  if (status != InflateStatus::Ok) return status;
  const std::span<const std::byte> trailer = deflated.subspan(consumed);
  if (trailer.size() < 4) return InflateStatus::Failed;  // cut short in its checksum
  // The zlib trailer is big-endian, unlike the integers of the payload. Bytes after these four are
  // ignored.
  const uint32_t expected = static_cast<uint32_t>(trailer[0]) << 24 | static_cast<uint32_t>(trailer[1]) << 16 |
                            static_cast<uint32_t>(trailer[2]) << 8 | static_cast<uint32_t>(trailer[3]);
  if (Adler32(1, std::span<const std::byte>(out.get(), size)) != expected) return InflateStatus::Failed;
  return InflateStatus::Ok;
}

// Without options or an onError callback the message is dropped, and the caller's return value
// alone tells of the failure.
void Emit(const DeserializeOptions* options, const std::string& message) {
  if (options && options->onError) options->onError(message);
}

// Folds only the ASCII letters; bytes of other characters must match exactly, so the result does
// not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Returns a part of the same text, not a copy, so it lives as long as the argument does. A text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

namespace detail {

void ThrowUnsupported(std::string_view fullName) {
  throw SerializationError("BinarySerializer: unsupported type " + std::string(fullName));
}

void ThrowUnregistered(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If demangling
  // fails, the raw type name goes into the message instead.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    &std::free);
  ThrowUnsupported(status == 0 && name ? name.get() : type.name());
}

// Reads a whole decimal number, or names separated by commas whose values are or-ed together: with
// Red = 1 and Blue = 4, "red, BLUE" gives 5. A number need not belong to any name. Empty text, an
// unknown name and an empty part, as after the comma in "Red,", all raise BinaryReadError.
int64_t ParseEnum(std::string_view text, const std::string_view* names, const int64_t* values, size_t count) {
  const std::string_view trimmed = Trim(text);
  if (!trimmed.empty() && (trimmed[0] == '-' || trimmed[0] == '+' || (trimmed[0] >= '0' && trimmed[0] <= '9'))) {
    // std::from_chars takes a minus sign but no plus, so the plus is cut off first.
    std::string_view digits = trimmed[0] == '+' ? trimmed.substr(1) : trimmed;
    int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Text that only starts like a number, or one too large for 64 bits, goes on to the name
    // lookup and fails there unless a name matches.
    if (error == std::errc() && end == digits.data() + digits.size()) return number;
  }
  int64_t combined = 0;
  bool any = false;
  std::string_view rest = trimmed;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view part = Trim(rest.substr(0, comma));
    bool found = false;
    for (size_t i = 0; i < count && !part.empty(); ++i) {
      if (EqualsIgnoreCase(part, names[i])) {
        combined |= values[i];
        found = true;
        break;
      }
    }
    if (!found) throw BinaryReadError("Requested value '" + std::string(text) + "' was not found.");
    any = true;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  (void)any;
  return combined;
}

// Picks the text for an enum value: the first name with exactly that value, else for flags a list
// of names, else the decimal number. The view points into `names` or into text held by the
// context, because WriteContext stores views of the texts it counts.
std::string_view EnumText(WriteContext& context, int64_t value, const std::string_view* names, const int64_t* values,
                          size_t count, bool flags) {
  for (size_t i = 0; i < count; ++i) {
    if (values[i] == value) return names[i];
  }
  if (flags && value != 0) {
    // Largest flags first, named in ascending order, as the platform's enum formatting does.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    // Taking large values first prefers combined names: with A = 1, B = 2, AB = 3 and C = 4, the
    // value 7 takes C and then AB, nothing is left for B or A, and the text is "AB, C".
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] > values[b]; });
    int64_t rest = value;
    std::vector<size_t> taken;
    for (size_t i : order) {
      if (values[i] != 0 && (rest & values[i]) == values[i]) {
        rest &= ~values[i];
        taken.push_back(i);
      }
    }
    // Bits that no name covers make the list incomplete, so the number is written instead: with
    // flags 1, 2 and 4, the value 9 leaves 8 over and becomes "9".
    if (rest == 0) {
      std::string text;
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (!text.empty()) text += ", ";
        text += names[*it];
      }
      return context.Keep(std::move(text));
    }
  }
  return context.Keep(std::to_string(value));
}

// Cuts after the last '.' or '+', so "A.B+C" gives "C"; a name with neither comes back whole.
std::string_view ShortName(std::string_view fullName) {
  const size_t cut = fullName.find_last_of(".+");
  return cut == std::string_view::npos ? fullName : fullName.substr(cut + 1);
}

// Puts fields before properties, each group sorted by name, and rebuilds declarationOrder as
// indexes into the sorted list. WriteTables and WriteRecord both walk type.members, so this order
// decides the layout of the file, while CountRecord follows declarationOrder.
void SortMembers(RecordType& type) {
  static std::mutex mutex;
  // Opened once, on the first call, and shared by all later ones; the mutex lets one sort use it
  // at a time. If ICU cannot open it, names are compared byte by byte.
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* made = ucol_open("", &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  // A copy, since type.members is emptied and refilled below while the declared order is still
  // needed.
  const std::vector<MemberOps> declared = type.members;
  std::vector<uint16_t> order(declared.size());
  std::iota(order.begin(), order.end(), uint16_t{0});
  {
    std::lock_guard lock(mutex);
    // Stable, so members whose names compare equal keep their declared order and the layout stays
    // the same from run to run.
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
      const MemberOps& x = declared[a];
      const MemberOps& y = declared[b];
      if (x.kind != y.kind) return x.kind == MemberKind::Field;
      if (!collator) return x.name < y.name;
      UErrorCode status = U_ZERO_ERROR;
      const UCollationResult r = ucol_strcollUTF8(collator, x.name.data(), static_cast<int32_t>(x.name.size()),
                                                  y.name.data(), static_cast<int32_t>(y.name.size()), &status);
      return U_SUCCESS(status) ? r == UCOL_LESS : x.name < y.name;
    });
  }
  type.members.clear();
  std::vector<uint16_t> sortedAt(declared.size(), 0);
  for (uint16_t sorted = 0; sorted < order.size(); ++sorted) {
    type.members.push_back(declared[order[sorted]]);
    // Maps a declared position to its sorted one. For properties b, a and then a field z, the
    // sorted list is z, a, b, sortedAt is {2, 1, 0}, and declarationOrder becomes {0, 2, 1}: z,
    // then b, then a.
    sortedAt[order[sorted]] = sorted;
  }
  type.declarationOrder.clear();
  for (const MemberKind kind : {MemberKind::Field, MemberKind::Property}) {
    for (size_t i = 0; i < declared.size(); ++i) {
      if (declared[i].kind == kind) type.declarationOrder.push_back(sortedAt[i]);
    }
  }
}

}  // namespace detail

// ---- Reading ---------------------------------------------------------------------------------

void ReadContext::Message(const std::string& text) const { Emit(_options, text); }

// Takes over the tables and ties each type in the file to a registered record. It must run after
// both tables were read, as the payload position starts where the ByteReader stands.
void ReadContext::Begin(std::vector<TypeEntry> types, std::vector<std::string> pool) {
  // ReadTypeTable and ReadStringPool only compare their own use with the budget; the memory of
  // both tables is taken off it here, together.
  size_t tables = types.size() * sizeof(TypeEntry) + pool.size() * sizeof(std::string);
  for (const TypeEntry& type : types) tables += HeapText(type.name) + type.memberNames.size() * sizeof(std::string);
  for (const std::string& text : pool) tables += HeapText(text);
  Charge(tables);
  _types = std::move(types);
  _pool = std::move(pool);
  _poolWidth = PoolWidth(_pool.size());
  _at = _in.Current();
  _end = _in.End();
  _entries.resize(_types.size());
  _typeCount = _entries.size();
  for (size_t i = 0; i < _types.size(); ++i) {
    Entry& entry = _entries[i];
    // Points into _types, so that vector must not change size once the entries are set up.
    entry.type = &_types[i];
    entry.record = RecordRegistry::Find(_types[i].name);
    if (entry.record && entry.record->abstract) entry.record = nullptr;  // never made from a file
    entry.members.reserve(_types[i].memberNames.size());
    for (const std::string& name : _types[i].memberNames) {
      // A null marks a member the registered type lacks (or a type with no record); Fill reads and
      // drops its value so the later members stay aligned.
      entry.members.push_back(entry.record ? entry.record->FindMember(name) : nullptr);
    }
    // The fast path reads members without matching them up, so count and order must agree exactly.
    // If the file lists B, A where the type has A, B, the flag stays false and Fill goes member by
    // member.
    if (entry.record && entry.record->readAll && entry.members.size() == entry.record->members.size()) {
      entry.readAll = true;
      for (size_t m = 0; m < entry.members.size(); ++m) entry.readAll &= entry.members[m] == &entry.record->members[m];
    }
  }
}

// Stops a false count before memory is reserved or a long loop starts: a million items of at least
// one byte cannot follow when 10 bytes are left. Zero and negative counts pass, and the callers
// treat them as empty.
void ReadContext::CheckCount(int64_t count, size_t bytesEach) const {
  if (count > 0 && static_cast<uint64_t>(count) * bytesEach > Remaining())
    throw BinaryReadError("count " + std::to_string(count) + " exceeds the data left");
}

namespace {
[[noreturn]] void ThrowTooDeep(int limit) {
  throw BinaryReadError("values nest deeper than " + std::to_string(limit));
}
// Counts directly in the context's _depth, so nesting through records, lists, maps and dropped
// values adds up to one number, whichever method recurses.
struct DepthGuard {
  DepthGuard(int& depth, int limit) : _depth(depth) {
    if (++_depth > limit) [[unlikely]] ThrowTooDeep(limit);
  }
  ~DepthGuard() { --_depth; }
  int& _depth;
};
}  // namespace

// The qualifier is needed: inside the class the plain name would find this member and not the free
// function.
void ReadContext::ThrowTooDeep() const { storage::ThrowTooDeep(_maxDepth); }

void ReadContext::ThrowOverBudget() const {
  // The budget counts down as it is spent, so the message takes the original limit from the
  // options and not from what is left.
  const size_t limit = _options ? _options->maxAllocation : DeserializeOptions{}.maxAllocation;
  throw BinaryReadError("the values read would take more than " + std::to_string(limit) + " bytes of memory");
}

void ReadContext::ThrowNotPooled(uint32_t index) {
  throw BinaryReadError("pooled string " + std::to_string(index) + " is not in the pool");
}

void ReadContext::ThrowTooMuchPooledText() const {
  const size_t limit = _options ? _options->maxPooledText : DeserializeOptions{}.maxPooledText;
  throw BinaryReadError("pooled strings expand beyond " + std::to_string(limit) + " bytes");
}

// Records, collections and nulls. A typed read has at most 127 types, so record tags never meet
// the scalar tags handled inline.
ReadResult ReadContext::ReadOther(uint8_t tag, const ValueOps& target, void* destination) {
  if (tag < _typeCount) return ReadRecord(tag, &target, destination);
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::Sequence: {
      const int32_t count = I32();
      DepthGuard guard(_depth, _maxDepth);
      if (target.readSequence) return target.readSequence(*this, destination, count);
      if (HasMessages())
        Message("Array deserialisation failed: " + std::string(target.name) + " is not an array nor list");
      // The values still have to be consumed, or the next member would start reading in the middle
      // of this list.
      Discard(count);
      target.fromNull(destination);
      return ReadResult::Nothing();
    }
    case ValueTag::Map: {
      const int32_t count = I32();
      DepthGuard guard(_depth, _maxDepth);
      if (target.readDictionary) return target.readDictionary(*this, destination, count);
      if (HasMessages()) Message("Dictionary deserialisation failed: " + std::string(target.name) + " is not a dictionary");
      // Each entry is a key and a value, and each of those takes at least its tag byte.
      CheckCount(count, 2);
      // Doubled in 64 bits, because a count above 1073741823 would overflow an int32_t.
      Discard(count > 0 ? int64_t{count} * 2 : 0);
      target.fromNull(destination);
      return ReadResult::Nothing();
    }
    // Null, and tags that stand for nothing else here, have no bytes after the tag and leave the
    // destination null.
    default:
      target.fromNull(destination);
      return ReadResult::Nothing();
  }
}

// Fills the destination in place if the target allows it; otherwise builds an instance, from the
// registry or else the type factory, and hands it over through fromRecord. With a null target, as
// DiscardTagged passes, the record is still built and filled but then dropped.
ReadResult ReadContext::ReadRecord(uint8_t tag, const ValueOps* target, void* destination) {
  DepthGuard guard(_depth, _maxDepth);
  const Entry& entry = _entries[tag];
  if (entry.record && target) {
    if (target->kind != ValueKind::Record) Charge(entry.record->objectSize);  // a pointer: a new object
    if (void* object = target->prepareInPlace(destination, entry.record)) {
      Fill(entry, entry.record, object);
      return ReadResult::Ok();
    }
  }
  AnyRecord instance;
  if (entry.record) {
    Charge(entry.record->objectSize);
    instance = AnyRecord(entry.record, entry.record->create());
  } else if (_options && _options->typeFactory) {
    instance = _options->typeFactory(entry.type->name);
  } else {
    Message("type not found: " + entry.type->name);
  }
  if (!instance) {
    // A record carries no byte length, so an unknown one can only be passed over value by value,
    // one for each member name in its table entry.
    for (size_t i = 0; i < entry.type->memberNames.size(); ++i) DiscardTagged(Tag());
    if (target) target->fromNull(destination);
    return ReadResult::Nothing();
  }
  Fill(entry, instance.Type(), instance.Object());
  if (!target) return ReadResult::Ok();
  return target->fromRecord(destination, instance);
}

void ReadContext::Fill(const Entry& entry, const RecordType* type, void* object) {
  // readAll was resolved against entry.record, so it may only fill an object of that very type.
  if (entry.readAll && type == entry.record) {
    _at = type->readAll(*this, *type, _at, object);
    return;
  }
  std::vector<const MemberOps*> own;
  const std::vector<const MemberOps*>* members = &entry.members;
  if (type != entry.record) {  // an instance from the type factory
    // The entry's members were resolved against the registry, which had no type of this name, so
    // the names are looked up again in the type the factory returned.
    for (const std::string& name : entry.type->memberNames) own.push_back(type->FindMember(name));
    members = &own;
  }
  // The position stays in a register from member to member; only a member the type lacks reads
  // through the context.
  const std::byte* at = _at;
  for (const MemberOps* member : *members) {
    if (member) [[likely]] {
      at = member->read(*this, *member, at, object);
    } else {
      // DiscardTagged reads at _at, so the local position is stored first and taken back
      // afterwards; otherwise it would drop the wrong bytes and the next member would read them
      // again.
      _at = at;
      DiscardTagged(Tag());
      at = _at;
    }
  }
  _at = at;
}

void ReadContext::ReportCast(const ReadResult& result, const MemberOps& member) const {
  // Returns before the text is put together, so misfits cost little when nobody listens.
  if (!HasMessages()) return;
  Message("Invalid cast: " + std::string(result.ValueType()) + " to " + std::string(member.type->name) + " in " +
          std::string(member.name));
}

void ReadContext::Discard(int64_t count) {
  if (count <= 0) return;
  // Every value takes at least its tag byte, which bounds the loop by the data left.
  CheckCount(count, 1);
  for (int64_t i = 0; i < count; ++i) DiscardTagged(Tag());
}

// Passes over one value whose tag is already read, leaving the position on the next tag. Lists and
// maps recurse through Discard under the same depth limit as values that are kept.
void ReadContext::DiscardTagged(uint8_t tag) {
  if (tag < _typeCount) {
    ReadRecord(tag, nullptr, nullptr);
    return;
  }
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::Int:
    case ValueTag::Float: Skip(4); return;
    case ValueTag::String:
    // Dropped text is still checked: a pooled string must have a valid index, and its length
    // counts against the pooled-text budget.
    case ValueTag::PooledString: ReadString(tag); return;
    case ValueTag::Sequence: {
      const int32_t count = I32();
      DepthGuard guard(_depth, _maxDepth);
      Discard(count);
      return;
    }
    case ValueTag::Map: {
      const int32_t count = I32();
      DepthGuard guard(_depth, _maxDepth);
      CheckCount(count, 2);
      Discard(count > 0 ? int64_t{count} * 2 : 0);
      return;
    }
    default: return;
  }
}

namespace {

// Ranks the kinds for Compare, which looks at contents only within one kind. So the int 1 and the
// float 1.0 are never equal, and every int sorts before every float.
int Rank(const Value& v) {
  if (v.IsNull()) return 0;
  if (v.AsInt()) return 1;
  if (v.AsFloat()) return 2;
  if (v.AsString()) return 3;
  if (v.AsList()) return 4;
  return 5;
}

// Floats compare by their bits, which gives a strict order even with NaN, as the key index in
// UntypedReader needs. It is not numeric order: 0.0 and -0.0 differ, and -1.0 (0xBF800000) sorts
// after 1.0 (0x3F800000).
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

template <class T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// One walk over both trees (a two-sided < at each level would be exponential in the depth of
// equal structures, which map keys of a hostile file can be).
int Compare(const Value& a, const Value& b) {
  const int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    case 1: return Order(*a.AsInt(), *b.AsInt());
    case 2: return Order(Bits(*a.AsFloat()), Bits(*b.AsFloat()));
    case 3: {
      const int c = a.AsString()->compare(*b.AsString());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case 4: {
      const Value::List& x = *a.AsList();
      const Value::List& y = *b.AsList();
      // The first difference decides; if one list is the start of the other, the shorter comes
      // first: [1, 2] < [1, 2, 0] < [1, 3].
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = Compare(x[i], y[i])) return c;
      }
      return Order(x.size(), y.size());
    }
    default: {
      const Value::Map& x = *a.AsMap();
      const Value::Map& y = *b.AsMap();
      // Maps compare entry by entry in stored order, so {a: 1, b: 2} and {b: 2, a: 1} are not
      // equal.
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = Compare(x[i].first, y[i].first)) return c;
        if (const int c = Compare(x[i].second, y[i].second)) return c;
      }
      return Order(x.size(), y.size());
    }
  }
}

// Orders the entries of a map being read by their keys, without copying the keys.
struct KeyOrder {
  using is_transparent = void;
  // The index holds positions and looks the keys up through this pointer, as the entries
  // themselves move when the map grows. The map must therefore stay in place while the index is in
  // use.
  const Value::Map* map;
  bool operator()(size_t a, size_t b) const { return Compare((*map)[a].first, (*map)[b].first) < 0; }
  bool operator()(const Value& a, size_t b) const { return Compare(a, (*map)[b].first) < 0; }
  bool operator()(size_t a, const Value& b) const { return Compare((*map)[a].first, b) < 0; }
};

}  // namespace

// The untyped tree: no instances, no factory, no messages of its own.
class UntypedReader {
 public:
  explicit UntypedReader(ReadContext& context) : _c(context) {}

  // Builds the value that follows `tag`, calling itself for nested ones. A record becomes a map
  // that starts with "$type" and then has one entry per member name, in the file's order.
  Value Read(uint8_t tag) {
    if (tag < _c._types.size()) {
      DepthGuard guard(_c._depth, _c._maxDepth);
      const TypeEntry& type = _c._types[tag];
      // Charged before the reserve below; the extra entry is "$type", so a type with 3 members
      // pays for 4 entries.
      _c.Charge((type.memberNames.size() + 1) * sizeof(Value::Map::value_type) + HeapText(type.name));
      Value::Map map;
      map.reserve(type.memberNames.size() + 1);
      map.emplace_back(Value("$type"), Value(type.name));
      for (const std::string& name : type.memberNames) {
        _c.Charge(HeapText(name));
        map.emplace_back(Value(name), Read(_c.Tag()));
      }
      return Value(std::move(map));
    }
    switch (static_cast<ValueTag>(tag)) {
      case ValueTag::Int: return Value(_c.I32());
      case ValueTag::Float: return Value(_c.F32());
      case ValueTag::String:
      case ValueTag::PooledString: {
        const std::string_view text = _c.ReadString(tag);
        // The Value gets its own copy of the text, so its heap bytes count against the budget for
        // every reference, even to the same pooled string.
        _c.Charge(HeapText(text));
        return Value(std::string(text));
      }
      case ValueTag::Sequence: {
        const int32_t count = _c.I32();
        DepthGuard guard(_c._depth, _c._maxDepth);
        _c.CheckElements(count, 1, sizeof(Value));
        Value::List list;
        // A negative count passes CheckElements and gives an empty list, as the loop does not run
        // either.
        if (count > 0) list.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) list.push_back(Read(_c.Tag()));
        return Value(std::move(list));
      }
      case ValueTag::Map: {
        const int32_t count = _c.I32();
        DepthGuard guard(_c._depth, _c._maxDepth);
        _c.CheckElements(count, 2, sizeof(Value::Map::value_type) + detail::MapNodeOverhead);  // the entry and its index node
        Value::Map map;
        std::set<size_t, KeyOrder> index(KeyOrder{&map});  // a repeated key replaces the earlier value
        for (int32_t i = 0; i < count; ++i) {
          // Key and value are read in separate statements because the file stores the key first;
          // as arguments of one call they could be read in either order.
          Value key = Read(_c.Tag());
          Value value = Read(_c.Tag());
          if (auto it = index.find(key); it != index.end()) {
            // A repeated key keeps its first place but takes the last value: a: 1, b: 2, a: 3
            // gives {a: 3, b: 2}.
            map[*it].second = std::move(value);
          } else {
            map.emplace_back(std::move(key), std::move(value));
            // Only after emplace_back, since KeyOrder looks the new key up in the map by this
            // position.
            index.insert(map.size() - 1);
          }
        }
        return Value(std::move(map));
      }
      default: return Value();
    }
  }

 private:
  ReadContext& _c;
};

// ---- Writing ---------------------------------------------------------------------------------

void WriteContext::CountString(std::string_view text) {
  // Stores the view and not a copy, so the text must live until writing ends; generated text goes
  // through Keep for that reason. The number stored here is an index into _firstMet until
  // FinishCounting replaces it.
  auto [it, added] = _strings.try_emplace(text, static_cast<uint32_t>(_firstMet.size()));
  if (added) {
    _firstMet.push_back(text);
    _counts.push_back(1);
  } else {
    ++_counts[it->second];
  }
}

void WriteContext::CountRecord(const RecordType* type, const void* object) {
  // The type gets its index before its members are walked, so an outer type comes before the types
  // first met inside it.
  if (_typeIndex.try_emplace(type, static_cast<uint8_t>(_types.size())).second) {
    // WriteTables stores the member count in a single byte.
    if (type->members.size() > 255) ThrowUnsupported(type);
    _types.push_back(type);
  }
  void* mutableObject = const_cast<void*>(object);
  // This order decides which nested types and texts are met first, and so their places in the type
  // table and the pool. The values themselves are written in the order of type->members.
  for (uint16_t index : type->declarationOrder) {
    const MemberOps& member = type->members[index];
    member.type->count(*this, member.address(mutableObject));
  }
}

void WriteContext::ThrowUnsupported(const RecordType* type) {
  throw SerializationError("BinarySerializer: more than 255 members in " + std::string(type->fullName));
}

// Turns the counts into pool indexes and fixes the index width, so all counting must be done
// before and all writing comes after. For "a" met 3 times, "b" once and "c" twice, a gets 0, b
// gets NotPooled and c gets 1. Walking _firstMet and not the hash map makes the pool order
// repeatable.
void WriteContext::FinishCounting() {
  for (size_t i = 0; i < _firstMet.size(); ++i) {
    uint32_t& slot = _strings.find(_firstMet[i])->second;
    if (_counts[i] > 1) {
      slot = static_cast<uint32_t>(_pool.size());
      _pool.push_back(_firstMet[i]);
    } else {
      slot = NotPooled;
    }
  }
  _poolWidth = PoolWidth(_pool.size());
}

// Writes exactly what ReadTypeTable and ReadStringPool read, in their order. Values in the payload
// carry no member names, so the names must be listed in the order WriteRecord uses.
void WriteContext::WriteTables() {
  _out.I32(static_cast<int32_t>(_types.size()));
  for (const RecordType* type : _types) {
    _out.String(type->fullName);
    _out.U8(static_cast<uint8_t>(type->members.size()));
    for (const MemberOps& member : type->members) _out.String(member.name);
  }
  _out.I32(static_cast<int32_t>(_pool.size()));
  for (std::string_view text : _pool) _out.String(text);
}

void WriteContext::WriteString(std::string_view text) {
  auto it = _strings.find(text);
  // A text that the counting walk did not meet is written inline, just like one met a single time.
  if (it != _strings.end() && it->second != NotPooled) {
    _out.U8(static_cast<uint8_t>(ValueTag::PooledString));
    switch (_poolWidth) {
      case 1: _out.U8(static_cast<uint8_t>(it->second)); break;
      case 2: _out.U16(static_cast<uint16_t>(it->second)); break;
      default: _out.U32(it->second); break;
    }
    return;
  }
  _out.U8(static_cast<uint8_t>(ValueTag::String));
  _out.String(text);
}

void WriteContext::WriteRecord(const RecordType* type, const void* object) {
  // at() throws std::out_of_range for a type the counting walk did not see, so both walks must
  // cover the same records.
  _out.U8(_typeIndex.at(type));
  void* mutableObject = const_cast<void*>(object);
  for (const MemberOps& member : type->members) member.type->write(*this, member.address(mutableObject));
}

std::string_view WriteContext::Keep(std::string text) {
  // Each string is allocated on its own because _kept may move its elements as it grows; a short
  // string keeps its characters inside the object, and moving it would leave the returned view
  // dangling.
  _kept.push_back(std::make_unique<std::string>(std::move(text)));
  return *_kept.back();
}

// ---- The serializer --------------------------------------------------------------------------

std::optional<std::vector<std::byte>> BinarySerializer::SerializeNull(const SerializeOptions* options) {
  const SerializeOptions defaults;
  // WriteContext holds a reference to its options, so the defaults are a local that outlives it.
  const SerializeOptions& used = options ? *options : defaults;
  WriteContext context(used);
  // Even a null root has both tables in front of it: two zero counts and the Null tag, 9 bytes
  // before compression.
  context.FinishCounting();
  context.WriteTables();
  context.WriteNull();
  return Finish(context, used);
}

std::optional<std::vector<std::byte>> BinarySerializer::Finish(WriteContext& context, const SerializeOptions& options) {
  std::vector<std::byte> payload = context.TakePayload();
  // Length and CRC describe the uncompressed payload and are taken first, since the None case
  // moves the payload away.
  const size_t payloadLength = payload.size();
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
  std::optional<std::vector<std::byte>> body;
  switch (options.compression) {
    case Compression::None: body = std::move(payload); break;
    case Compression::Zlib: body = CompressZlib(payload); break;
    case Compression::Deflate: body = CompressDeflate(payload); break;
    default: return std::nullopt;
  }
  if (!body) return std::nullopt;
  ByteWriter file;
  // The header is 14 bytes: 4 of signature, 1 each for version and compression, 4 each for payload
  // length and CRC.
  file.Bytes().reserve(14 + body->size());
  for (std::byte b : Signature) file.U8(static_cast<uint8_t>(b));
  file.U8(FormatVersion);
  file.U8(static_cast<uint8_t>(options.compression));
  file.I32(static_cast<int32_t>(payloadLength));
  file.U32(crc);
  file.Bytes().insert(file.Bytes().end(), body->begin(), body->end());
  // Bytes() returns a reference, so without the move the whole file would be copied.
  return std::move(file.Bytes());
}

bool BinarySerializer::HasSignature(std::span<const std::byte> data) {
  // The size is tested before std::equal, so short data is not read past its end. Eight bytes are
  // required although the signature takes four.
  return data.data() != nullptr && data.size() >= 8 && std::equal(data.begin(), data.begin() + 4, Signature);
}

// Opens the payload behind the header. An unknown format, version or compression and a damaged
// body are reported through onError and give an empty result, but a body that inflates past the
// limit throws.
std::optional<ByteReader> BinarySerializer::CreateReadStream(std::span<const std::byte> data,
                                                              const DeserializeOptions* options) {
  if (!HasSignature(data)) {
    Emit(options, "unsupported format");
    return std::nullopt;
  }
  ByteReader header(data);
  header.Skip(4);
  const uint8_t version = header.U8();
  if (version == 0 || version > FormatVersion) {
    Emit(options, "unsupported version " + std::to_string(version));
    return std::nullopt;
  }
  // Version 1 has no compression byte, length or CRC: its payload starts right after the version
  // byte.
  if (version == 1) return ByteReader(data.subspan(5));
  const uint8_t compression = header.U8();
  // Neither the payload length nor the CRC is checked; the length only sizes the inflate buffer.
  const auto declaredLength = static_cast<size_t>(std::max(header.I32(), 0));
  header.U32();
  // The reads above step over 4 + 1 + 1 + 4 + 4 = 14 bytes, the same header that Finish writes.
  const std::span<const std::byte> body = data.subspan(14);
  if (compression == 0) return ByteReader(body);
  if (compression != 1 && compression != 2) {
    Emit(options, "unsupported compression " + std::to_string(compression));
    return std::nullopt;
  }
  const size_t limit = options ? options->maxInflatedSize : DeserializeOptions{}.maxInflatedSize;
  PayloadBuffer payload;
  size_t size = 0;
  switch (Inflate(body, compression == 1, declaredLength, limit, payload, size)) {
    case InflateStatus::Ok: return ByteReader(std::move(payload), size);
    case InflateStatus::TooLarge:
      throw BinaryReadError("decompressed data exceeds " + std::to_string(limit) + " bytes");
    case InflateStatus::Failed: break;
  }
  Emit(options, "unable to decompress data");
  return std::nullopt;
}

namespace {
// The memory of a table read so far, against the read's allocation budget.
void ChargeTable(size_t& used, size_t bytes, size_t limit) {
  used += bytes;
  if (used > limit)
    throw BinaryReadError("the file's tables would take more than " + std::to_string(limit) + " bytes of memory");
}
}  // namespace

std::vector<TypeEntry> BinarySerializer::ReadTypeTable(ByteReader& reader, size_t maxAllocation) {
  const int32_t count = reader.I32();
  if (count < 0) throw BinaryReadError("negative type count");
  // A type takes at least two bytes, one for the length of its name and one for its member count.
  // The test comes before the vector is sized by a count from the file.
  if (static_cast<uint64_t>(count) * 2 > reader.Remaining())
    throw BinaryReadError("type count " + std::to_string(count) + " exceeds the data left");
  size_t used = 0;
  ChargeTable(used, static_cast<size_t>(count) * sizeof(TypeEntry), maxAllocation);
  std::vector<TypeEntry> types(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TypeEntry& entry = types[static_cast<size_t>(i)];
    entry.index = static_cast<uint8_t>(i);
    entry.name = std::string(reader.String());
    const uint8_t members = reader.U8();
    // Each member name has at least a length byte, so this many bytes must follow before room for
    // the names is reserved.
    reader.Require(members);
    ChargeTable(used, HeapText(entry.name) + members * sizeof(std::string), maxAllocation);
    entry.memberNames.reserve(members);
    for (uint8_t m = 0; m < members; ++m) {
      entry.memberNames.emplace_back(reader.String());
      ChargeTable(used, HeapText(entry.memberNames.back()), maxAllocation);
    }
  }
  return types;
}

std::vector<std::string> BinarySerializer::ReadStringPool(ByteReader& reader, size_t maxAllocation) {
  const int32_t count = reader.I32();
  if (count < 0) throw BinaryReadError("negative string pool size");
  // Even an empty text takes a length byte, so the count cannot exceed the bytes left.
  reader.Require(static_cast<size_t>(count));
  size_t used = 0;
  ChargeTable(used, static_cast<size_t>(count) * sizeof(std::string), maxAllocation);
  std::vector<std::string> pool;
  pool.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    pool.emplace_back(reader.String());
    ChargeTable(used, HeapText(pool.back()), maxAllocation);
  }
  return pool;
}

// Prepares a typed read. With more than 127 types it reports a message and returns false before
// the pool is read, so the context is not ready for values in that case.
bool BinarySerializer::BeginTyped(ReadContext& context) {
  std::vector<TypeEntry> types = ReadTypeTable(context.In(), context.AllocationLeft());
  if (types.size() > 127) {
    context.Message("unimplemented extended types " + std::to_string(types.size()) + " > 127\n");
    return false;
  }
  // Nothing has been charged yet, so this table is held to the same full budget as the first;
  // Begin then charges their sum and raises if the two together exceed it.
  std::vector<std::string> pool = ReadStringPool(context.In(), context.AllocationLeft());
  context.Begin(std::move(types), std::move(pool));
  return true;
}

// Reads a file into an untyped tree, without the registry's records or the 127-type limit of
// BeginTyped. Damaged tables or values raise BinaryReadError.
std::optional<Value> BinarySerializer::Deserialize(std::span<const std::byte> data, const DeserializeOptions* options) {
  if (data.data() == nullptr) return std::nullopt;
  std::optional<ByteReader> reader = CreateReadStream(data, options);
  if (!reader) return std::nullopt;
  ReadContext context(*reader, options);
  std::vector<TypeEntry> types = ReadTypeTable(*reader, context.AllocationLeft());
  std::vector<std::string> pool = ReadStringPool(*reader, context.AllocationLeft());
  context.Begin(std::move(types), std::move(pool));
  Value root = UntypedReader(context).Read(context.Tag());
  // A null root gives the same empty result as a file that could not be opened; only the onError
  // message tells them apart.
  if (root.IsNull()) return std::nullopt;
  return root;
}

// ---- Value -----------------------------------------------------------------------------------

const Value* Value::Find(std::string_view key) const {
  const Map* map = AsMap();
  if (!map) return nullptr;
  for (const auto& [k, v] : *map) {
    if (const std::string* s = k.AsString(); s && *s == key) return &v;
  }
  return nullptr;
}

// Uses the same Compare as operator<, so two values are equal exactly when neither sorts before
// the other.
bool operator==(const Value& a, const Value& b) { return Compare(a, b) == 0; }

bool operator<(const Value& a, const Value& b) { return Compare(a, b) < 0; }

}  // namespace storage
