#include "engine/index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "desktop/fs.h"
#include "engine/roots.h"

namespace tarnwick {
namespace {

constexpr std::string_view kMagic = "TRWKIDX1";
constexpr size_t kReadBuffer = 8192;
constexpr size_t kWriteBuffer = size_t{1} << 16;
// After its name a record holds the parent position, seven 64-bit values
// and the flags byte.
constexpr size_t kRecordTail = 4 + 7 * 8 + 1;
constexpr size_t kSmallestRecord = 4 + kRecordTail;

// Every refusal of a file starts with the same words, then says what is
// wrong with it.
IoError invalid(std::string_view why) {
  return IoError::of(IoError::Kind::InvalidData, "arquivo de índice inválido: " + std::string(why));
}
IoError truncated() { return IoError::of(IoError::Kind::UnexpectedEof, "arquivo de índice incompleto"); }
IoError unwritable(std::string_view why) {
  return IoError::of(IoError::Kind::InvalidData,
                     "a análise não pode ser gravada em um arquivo de índice: " + std::string(why));
}
IoError cancelled() { return IoError::of(IoError::Kind::Other, "cancelado"); }

// How many nodes are read or written between two looks at the cancel flag:
// a few milliseconds of work.
constexpr uint32_t kCancelStride = 4096;
bool is_raised(const std::atomic<bool>* cancel, uint32_t position) {
  return cancel && position % kCancelStride == 0 && cancel->load(std::memory_order_relaxed);
}

uint32_t get_u32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
uint64_t get_u64(const char* p) { return uint64_t{get_u32(p)} | uint64_t{get_u32(p + 4)} << 32; }

void put_u32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
void put_u64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

// What keeps a name or a path from being one that a scan could have given,
// said after "arquivo de índice inválido: " (or the writer's refusal).
const char* const kNotUtf8 = "um nome não é UTF-8 válido";
const char* const kNameTooLong = "um nome tem mais de 255 bytes";
const char* const kStringTooLong = "um nome ou caminho tem 4.096 bytes ou mais";
const char* const kInsideAFile = "um item está dentro de um arquivo";

// A node's name is joined to its parent's path as one component, so it must
// not be able to name anything outside that folder, and no file system
// holds a name longer than 255 bytes.
const char* name_fault(std::string_view name) {
  if (!is_valid_utf8(name)) return kNotUtf8;
  if (name.empty()) return "um nome está vazio";
  if (name == "." || name == "..") return "um nome é \".\" ou \"..\"";
  if (std::memchr(name.data(), '/', name.size()) != nullptr) return "um nome contém \"/\"";
  if (std::memchr(name.data(), '\0', name.size()) != nullptr) return "um nome contém um caractere nulo";
  if (least_raw_size(name) > kIndexMaxName) return kNameTooLong;
  return nullptr;
}

// An analysis's root path, and the children of a several-roots analysis
// (whose own root path is empty), name a folder that F5 analyses again and
// that the trash may be asked about: only the form the program itself gives
// such a path is taken, absolute and folded ("/" alone, or "/" and names
// that are not "." or ".."), so that no path from a file can walk elsewhere
// or lose its end to a NUL byte on the way to the system; and only a length
// the system could have given, so that no report grows past the analysis.
enum class PathFault { None, NotUtf8, NotClean, LongName, TooLong };

PathFault path_fault(std::string_view path) {
  if (!is_valid_utf8(path)) return PathFault::NotUtf8;
  if (path.empty() || path[0] != '/' || std::memchr(path.data(), '\0', path.size()) != nullptr)
    return PathFault::NotClean;
  bool long_name = false;
  for (size_t i = 1; path.size() > 1 && i <= path.size();) {
    const size_t next = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, next - i);
    if (part.empty() || part == "." || part == "..") return PathFault::NotClean;
    long_name = long_name || least_raw_size(part) > kIndexMaxName;
    i = next + 1;
  }
  if (long_name) return PathFault::LongName;
  if (least_raw_size(path) > kIndexMaxPath) return PathFault::TooLong;
  return PathFault::None;
}

std::string path_reason(std::string_view subject, PathFault fault) {
  std::string text(subject);
  switch (fault) {
    case PathFault::NotUtf8:
      return text + " não é UTF-8 válido";
    case PathFault::NotClean:
      return text + " não é um caminho absoluto limpo";
    case PathFault::LongName:
      return text + " tem um nome de mais de 255 bytes";
    case PathFault::TooLong:
      return text + " tem 4.096 bytes ou mais";
    case PathFault::None:
      break;
  }
  return text;
}

const char* const kRootPath = "o caminho da raiz";
const char* const kSeveralRootsPath = "o caminho de uma das pastas";

// The root's own name is its path, or the name of an analysis of several
// roots.
const char* root_name_fault(std::string_view name) {
  if (!is_valid_utf8(name)) return kNotUtf8;
  if (least_raw_size(name) > kIndexMaxPath) return "o nome da raiz tem 4.096 bytes ou mais";
  return nullptr;
}

// The root path of a file, checked once it has been read.
std::optional<std::string> root_path_fault(std::string_view root_path) {
  if (root_path.empty()) return std::nullopt;  // an analysis of several roots
  const PathFault fault = path_fault(root_path);
  if (fault == PathFault::None) return std::nullopt;
  return path_reason(kRootPath, fault);
}

std::optional<std::string> record_name_fault(std::string_view name, bool carries_full_path) {
  if (!carries_full_path) {
    if (const char* fault = name_fault(name)) return std::string(fault);
    return std::nullopt;
  }
  const PathFault fault = path_fault(name);
  if (fault == PathFault::None) return std::nullopt;
  return path_reason(kSeveralRootsPath, fault);
}

// A path quoted in a reason: the reason stays one line of bounded length
// whatever the path holds (a name may hold a line feed).
std::string quoted(std::string_view path) {
  std::string shown;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const bool c1 = c == 0xC2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) < 0xA0;
    if (c < 0x20 || c == 0x7F || c1) {
      shown += "\xEF\xBF\xBD";
      i += c1 ? 1 : 0;
    } else {
      shown += path[i];
    }
  }
  constexpr size_t kQuoted = 200;
  return "\"" + cut_text(shown, kQuoted) + "\"";
}

// Roots of an analysis of several that repeat or hold one another would
// have F5 read a folder twice; a start never gives them (see RootSet).
std::optional<std::string> nested_roots_fault(std::span<const std::string_view> paths) {
  const auto nested = find_nested_paths(paths);
  if (!nested) return std::nullopt;
  const std::string inner = quoted(paths[nested->first]);
  if (paths[nested->first] == paths[nested->second]) return "a pasta " + inner + " aparece duas vezes";
  return "a pasta " + inner + " está dentro da pasta " + quoted(paths[nested->second]);
}

// One length-prefixed string followed by `tail` more bytes, taken at once so
// that the view of the string stays valid while the tail is decoded.
// A string longer than kIndexMaxString is refused before its bytes are
// read, with `too_long` as the reason; what the bytes hold is for the caller
// to judge.
Result<std::string_view, IoError> take_string(IndexSource& in, size_t tail, std::string_view too_long) {
  auto head = in.take(4);
  if (!head) return Failure{head.error()};
  const uint32_t n = get_u32(head->data());
  if (n > kIndexMaxString) return Failure{invalid(too_long)};
  return in.take(n + tail);
}

// One record: the position of its parent (-1 for the root) and the node's
// stored fields; the name and the parent's id are filled in by the reader.
struct Record {
  int32_t parent;
  TreeNode node;
};

Record decode_tail(const char* p) {
  Record r{};
  r.parent = static_cast<int32_t>(get_u32(p));
  TreeNode& n = r.node;
  n.size = get_u64(p + 4);
  n.allocated = get_u64(p + 12);
  n.files = get_u64(p + 20);
  n.folders = get_u64(p + 28);
  n.modified = static_cast<int64_t>(get_u64(p + 36));
  n.accessed = static_cast<int64_t>(get_u64(p + 44));
  n.created = static_cast<int64_t>(get_u64(p + 52));
  // kLinked goes with a file id, which a loaded tree has none of: taken from
  // a file, it would also be dropped by the next write.
  n.flags = static_cast<NodeFlags>(static_cast<unsigned char>(p[60]) & ~(kRemoved | kLinked));
  return r;
}

Result<Tree, IoError> read_index(IndexSource& in, const std::atomic<bool>* cancel) {
  auto magic = in.take(kMagic.size());
  if (!magic) return Failure{magic.error()};
  if (*magic != kMagic) return Failure{invalid("o arquivo não começa com a marca de uma análise salva")};
  auto root_bytes = take_string(in, 0, path_reason(kRootPath, PathFault::TooLong));
  if (!root_bytes) return Failure{root_bytes.error()};
  std::string root_path(*root_bytes);
  auto count_bytes = in.take(4);
  if (!count_bytes) return Failure{count_bytes.error()};
  const uint32_t count = get_u32(count_bytes->data());
  if (count < 1 || count > kIndexMaxNodes)
    return Failure{
        invalid("o número de itens (" + format_count(count) + ") não está entre 1 e " + format_count(kIndexMaxNodes))};

  const bool several_roots = root_path.empty();
  if (auto fault = root_path_fault(root_path)) return Failure{invalid(*fault)};
  // The Tree constructor makes the root without reading the disk; the first
  // record then gives it its stored fields.
  Tree tree(std::move(root_path));
  // Each folder's last child, to append in constant time. Reserved only as
  // far as the bytes left can hold records: the count alone is not trusted.
  std::vector<NodeId> last_child;
  last_child.reserve(static_cast<size_t>(std::min<uint64_t>(count, in.remaining() / kSmallestRecord + 1)));

  for (uint32_t i = 0; i < count; ++i) {
    if (is_raised(cancel, i)) return Failure{cancelled()};
    auto record = take_string(in, kRecordTail, kStringTooLong);
    if (!record) return Failure{record.error()};
    const std::string_view name = record->substr(0, record->size() - kRecordTail);
    Record r = decode_tail(record->data() + name.size());
    TreeNode& n = r.node;
    if (i == 0) {
      if (r.parent != -1) return Failure{invalid("o primeiro item não é a raiz")};
      if (const char* fault = root_name_fault(name)) return Failure{invalid(fault)};
      tree.set_name(0, name, {});
      tree.set_totals(0, n.size, n.allocated, n.files, n.folders);
      tree.set_times(0, n.modified, n.accessed, n.created);
      tree.set_flags(0, n.flags);
      last_child.push_back(kNoNode);
      continue;
    }
    const auto parent = static_cast<uint32_t>(r.parent);
    if (parent >= i)
      return Failure{invalid("a pasta do item " + format_count(i + uint64_t{1}) + " não vem antes dele")};
    if (!(tree.flags(parent) & kFolder)) return Failure{invalid(kInsideAFile)};
    if (auto fault = record_name_fault(name, several_roots && parent == 0)) return Failure{invalid(*fault)};
    n.name = name;
    n.parent = parent;
    const NodeId id = tree.append_node(n);
    tree.link_child_after(parent, last_child[parent], id);
    last_child[parent] = id;
    last_child.push_back(kNoNode);
  }
  if (several_roots) {
    std::vector<std::string_view> roots;
    for (NodeId child : tree.children(0)) roots.push_back(tree.name(child));
    if (auto fault = nested_roots_fault(roots)) return Failure{invalid(*fault)};
  }
  return tree;
}

// Appends the many small fields of the records to the encoded file.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}

  void put(std::string_view bytes) { out_.append(bytes); }
  void put_string(std::string_view s) {
    char n[4];
    put_u32(n, static_cast<uint32_t>(s.size()));
    put({n, 4});
    put(s);
  }

 private:
  std::string& out_;
};

struct Numbered {
  NodeId id;
  int32_t parent;  // position, -1 for the root
};

const char* const kTooManyNodes = "a análise tem mais de 50.000.000 itens e não cabe em um arquivo de índice";

// Breadth-first positions of the live nodes, checked against everything the
// reader demands, so that a file is only written when it will read back.
Result<std::vector<Numbered>, IoError> number_nodes(const Tree& tree, std::string_view root_path) {
  if (auto fault = root_path_fault(root_path)) return Failure{unwritable(*fault)};
  if (const char* fault = root_name_fault(tree.name(0))) return Failure{unwritable(fault)};
  const bool several_roots = root_path.empty();
  std::vector<Numbered> order;
  order.reserve(tree.node_count());
  order.push_back({0, -1});
  for (size_t pos = 0; pos < order.size(); ++pos) {
    const NodeId id = order[pos].id;
    for (NodeId child : tree.children(id)) {
      if (tree.flags(child) & kRemoved) continue;
      if (order.size() >= kIndexMaxNodes) return Failure{unwritable(kTooManyNodes)};
      if (!(tree.flags(id) & kFolder)) return Failure{unwritable(kInsideAFile)};
      if (auto fault = record_name_fault(tree.name(child), several_roots && pos == 0))
        return Failure{unwritable(*fault)};
      order.push_back({child, static_cast<int32_t>(pos)});
    }
  }
  // Only the live roots are written: a trashed one may repeat another.
  if (several_roots) {
    std::vector<std::string_view> roots;
    for (size_t pos = 1; pos < order.size() && order[pos].parent == 0; ++pos) roots.push_back(tree.name(order[pos].id));
    if (auto fault = nested_roots_fault(roots)) return Failure{unwritable(*fault)};
  }
  return order;
}

}  // namespace

IndexSource::IndexSource(std::string_view bytes)
    : pos_(bytes.data()), end_(bytes.data() + bytes.size()), size_(bytes.size()) {}

IndexSource::IndexSource(int fd) : fd_(fd), buffer_(new char[kReadBuffer]) {
  pos_ = end_ = buffer_.get();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    size_ = static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(std::clamp<off_t>(at, 0, st.st_size));
  }
}

IndexSource::~IndexSource() = default;

uint64_t IndexSource::remaining() const { return size_ > taken_ ? size_ - taken_ : 0; }

Result<std::string_view, IoError> IndexSource::take(size_t n) {
  if (static_cast<size_t>(end_ - pos_) < n) {
    if (fd_ < 0) return Failure{truncated()};
    if (auto r = fill(n); !r) return Failure{r.error()};
    if (n > kReadBuffer) {
      taken_ += n;
      return std::string_view(large_);
    }
  }
  const std::string_view out(pos_, n);
  pos_ += n;
  taken_ += n;
  return out;
}

// Makes `n` bytes available: in the buffer when they fit, else in `large_`
// (which then holds exactly the n bytes and the buffer is left empty).
Result<Ok, IoError> IndexSource::fill(size_t n) {
  char* const base = buffer_.get();
  const auto read_some = [&](char* at, size_t room) -> Result<size_t, IoError> {
    for (;;) {
      const ssize_t got = ::read(fd_, at, room);
      if (got > 0) return static_cast<size_t>(got);
      if (got == 0) return Failure{truncated()};
      if (errno != EINTR) return Failure{IoError::os(errno)};
    }
  };
  if (n <= kReadBuffer) {
    const size_t have = static_cast<size_t>(end_ - pos_);
    std::memmove(base, pos_, have);
    pos_ = base;
    end_ = base + have;
    while (static_cast<size_t>(end_ - pos_) < n) {
      auto got = read_some(base + (end_ - base), kReadBuffer - static_cast<size_t>(end_ - base));
      if (!got) return Failure{got.error()};
      end_ += *got;
    }
    return Ok{};
  }
  // Grown only as the bytes arrive, so a false length costs no memory.
  large_.assign(pos_, end_);
  pos_ = end_ = base;
  while (large_.size() < n) {
    auto got = read_some(base, std::min(kReadBuffer, n - large_.size()));
    if (!got) return Failure{got.error()};
    large_.append(base, *got);
  }
  return Ok{};
}

Result<std::string, IoError> read_index_string(IndexSource& in) {
  auto s = take_string(in, 0, kStringTooLong);
  if (!s) return Failure{s.error()};
  if (!is_valid_utf8(*s)) return Failure{invalid(kNotUtf8)};
  return std::string(*s);
}

size_t least_raw_size(std::string_view display) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  size_t size = display.size();
  for (size_t at = display.find(kReplacement); at != std::string_view::npos;
       at = display.find(kReplacement, at + kReplacement.size()))
    size -= kReplacement.size() - 1;
  return size;
}

Result<Tree, IoError> read_index_bytes(std::string_view bytes) {
  IndexSource in(bytes);
  return read_index(in, nullptr);
}

Result<Tree, IoError> read_index_file(const std::string& path, const std::atomic<bool>* cancel) {
  auto fd = open_regular_file(path);
  if (!fd) return Failure{fd.error()};
  IndexSource in(fd->get());
  return read_index(in, cancel);
}

Result<std::string, IoError> encode_index(const Tree& tree, const std::atomic<bool>* cancel) {
  const std::string root_path = display_text(tree.root_path());
  auto order = number_nodes(tree, root_path);
  if (!order) return Failure{order.error()};

  // The exact size, so the bytes of a million records are never copied as
  // they grow.
  size_t size = kMagic.size() + 4 + root_path.size() + 4;
  for (const Numbered& n : *order) size += 4 + tree.name(n.id).size() + kRecordTail;
  std::string bytes;
  bytes.reserve(size);
  RecordWriter out(bytes);
  out.put(kMagic);
  out.put_string(root_path);
  char count[4];
  put_u32(count, static_cast<uint32_t>(order->size()));
  out.put({count, 4});
  for (uint32_t position = 0; position < order->size(); ++position) {
    if (is_raised(cancel, position)) return Failure{cancelled()};
    const Numbered& n = (*order)[position];
    const TreeNode node = tree.node(n.id);
    out.put_string(node.name);
    char tail[kRecordTail];
    put_u32(tail, static_cast<uint32_t>(n.parent));
    put_u64(tail + 4, node.size);
    put_u64(tail + 12, node.allocated);
    put_u64(tail + 20, node.files);
    put_u64(tail + 28, node.folders);
    put_u64(tail + 36, static_cast<uint64_t>(node.modified));
    put_u64(tail + 44, static_cast<uint64_t>(node.accessed));
    put_u64(tail + 52, static_cast<uint64_t>(node.created));
    tail[60] = static_cast<char>(node.flags & ~kLinked);  // goes with a file id, which is not stored
    out.put({tail, kRecordTail});
  }
  return bytes;
}

Result<Ok, IoError> write_index_bytes(std::string_view bytes, const std::string& path, const FileOps& ops,
                                      const std::atomic<bool>* cancel) {
  AtomicFile file(ops);
  if (auto r = file.open(path); !r) return r;
  for (size_t at = 0; at < bytes.size(); at += kWriteBuffer) {
    // Not committed, the temporary file goes with `file`.
    if (cancel && cancel->load(std::memory_order_relaxed)) return Failure{cancelled()};
    file.write(bytes.substr(at, kWriteBuffer));
  }
  if (cancel && cancel->load()) return Failure{cancelled()};
  return file.commit();
}

Result<Ok, IoError> write_index_file(const Tree& tree, const std::string& path, const FileOps& ops,
                                     const std::atomic<bool>* cancel) {
  auto bytes = encode_index(tree, cancel);
  if (!bytes) return Failure{bytes.error()};
  return write_index_bytes(*bytes, path, ops, cancel);
}

}  // namespace tarnwick
