#include "engine/search.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "base/invariant.h"
#include "base/saturating.h"
#include "base/text.h"

namespace tarnwick {
namespace {

constexpr uint64_t kSecondsPerDay = 86400;

// True when the node was last modified at least `days` whole days before
// `now`. A node without a time never qualifies; no pair of times overflows.
bool unchanged_for(int64_t modified, int64_t now, uint64_t days) {
  if (modified < 1) return false;
  int64_t age;
  if (__builtin_sub_overflow(now, modified, &age) || age < 0) return false;  // only a negative age overflows here
  uint64_t needed;
  if (__builtin_mul_overflow(days, kSecondsPerDay, &needed)) return false;
  return static_cast<uint64_t>(age) >= needed;
}

bool has_wildcard(std::string_view mask) { return mask.find_first_of("*?") != std::string_view::npos; }

// Takes the next non-empty trimmed mask off the front of `rest`.
std::optional<std::string_view> next_mask(std::string_view& rest) {
  while (!rest.empty()) {
    const size_t cut = rest.find(';');
    const std::string_view mask = trim_unicode(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (!mask.empty()) return mask;
  }
  return std::nullopt;
}

bool is_ascii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lower-case ASCII piece of a mask ("?" any byte) equals `text` folded.
bool piece_equals(std::string_view piece, std::string_view text) {
  for (size_t i = 0; i < piece.size(); ++i)
    if (piece[i] != '?' && piece[i] != fold(text[i])) return false;
  return true;
}

// Where `piece` first occurs in `text`, or npos.
size_t find_piece(std::string_view text, std::string_view piece) {
  if (piece.size() > text.size()) return std::string_view::npos;
  for (size_t at = 0; at + piece.size() <= text.size(); ++at)
    if (piece_equals(piece, text.substr(at, piece.size()))) return at;
  return std::string_view::npos;
}

// One mask cut at its stars: the name must begin with the first piece, end
// with the last, and hold the ones between in order. Taking each middle
// piece at its leftmost place is enough: a later place only leaves less
// room for the rest.
struct AsciiMask {
  std::vector<std::string> pieces;  // lower case; one piece means no star

  bool matches(std::string_view name) const {
    const std::string& first = pieces.front();
    if (pieces.size() == 1) return name.size() == first.size() && piece_equals(first, name);
    const std::string& last = pieces.back();
    if (name.size() < first.size() + last.size()) return false;
    if (!piece_equals(first, name.substr(0, first.size()))) return false;
    if (!piece_equals(last, name.substr(name.size() - last.size()))) return false;
    std::string_view middle = name.substr(first.size(), name.size() - first.size() - last.size());
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
      const size_t at = find_piece(middle, pieces[i]);
      if (at == std::string_view::npos) return false;
      middle.remove_prefix(at + pieces[i].size());
    }
    return true;
  }
};

// The masks of a query matched directly when the masks and the name are all
// ASCII: there case-insensitive matching is plain ASCII folding and every
// character is one byte, so the outcome is the compiled pattern's, for a
// fraction of its cost per name. Names with other characters go to the
// pattern: Unicode folding can map them onto ASCII letters (K, U+212A, is
// "k"). Long masks or names go there too, which bounds the cost of the
// piece search per name.
class AsciiMasks {
 public:
  // False when the masks must go through the pattern.
  bool build(std::string_view trimmed_text) {
    if (trimmed_text.size() > kMaxMaskBytes || !is_ascii(trimmed_text)) return false;
    std::string_view rest = trimmed_text;
    while (const auto mask = next_mask(rest)) {
      std::string lower(*mask);
      for (char& c : lower) c = fold(c);
      // A mask without wildcards matches names that contain it.
      if (!has_wildcard(lower)) lower = "*" + lower + "*";
      AsciiMask m;
      size_t from = 0;
      for (size_t star; (star = lower.find('*', from)) != std::string::npos; from = star + 1)
        m.pieces.push_back(lower.substr(from, star - from));
      m.pieces.push_back(lower.substr(from));
      masks_.push_back(std::move(m));
    }
    return true;
  }

  // Nothing when the name must go through the pattern.
  std::optional<bool> matches(std::string_view name) const {
    if (name.size() > kMaxNameBytes || !is_ascii(name)) return std::nullopt;
    for (const AsciiMask& m : masks_)
      if (m.matches(name)) return true;
    return false;
  }

 private:
  static constexpr size_t kMaxMaskBytes = 256;
  static constexpr size_t kMaxNameBytes = 1024;
  std::vector<AsciiMask> masks_;
};

using Hit = std::pair<uint64_t, NodeId>;  // (size, id): larger pairs are listed first

}  // namespace

std::optional<std::string> next_mask_regex(std::string_view& rest) {
  const auto mask = next_mask(rest);
  if (!mask) return std::nullopt;
  if (!has_wildcard(*mask)) return wildcard_to_regex(*mask);
  return "^" + wildcard_to_regex(*mask) + "$";
}

std::string find_name_pattern(std::string_view text, bool is_regex) {
  const std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return {};
  if (is_regex) return std::string(trimmed);
  std::string pattern;
  std::string_view rest = trimmed;
  while (const auto piece = next_mask_regex(rest)) {
    if (!pattern.empty()) pattern += '|';
    pattern += *piece;
  }
  return pattern;
}

uint64_t find_min_size_from_megabytes(double megabytes) {
  const double bytes = megabytes * 1048576.0;
  if (!(bytes > 0)) return 0;                                                        // negative, zero or NaN
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();  // 2^64
  return static_cast<uint64_t>(bytes);
}

Result<FindResult, std::string> find_files(const Tree& tree, NodeId start, const FindQuery& query, int64_t now,
                                           WalkControl* control) {
  invariant(tree.contains(start), "node id out of range");

  std::unique_ptr<RE2> name_re;
  const std::string pattern = find_name_pattern(query.text, query.is_regex);
  if (!pattern.empty()) {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    // A wildcard stands for any characters; on Linux a name may hold a line feed.
    options.set_dot_nl(!query.is_regex);
    name_re = std::make_unique<RE2>(pattern, options);
    if (!name_re->ok()) return Failure{std::string(kInvalidRegex)};
  }
  AsciiMasks ascii_masks;
  const bool direct_masks = name_re && !query.is_regex && ascii_masks.build(trim_unicode(query.text));
  auto name_matches = [&](std::string_view name) {
    if (direct_masks)
      if (const auto m = ascii_masks.matches(name)) return *m;
    return name_re->Match(name, 0, name.size(), RE2::UNANCHORED, nullptr, 0);
  };

  const bool files_only = query.kind == FindKind::Arquivos;
  const bool folders_only = query.kind == FindKind::Pastas;

  FindResult result;
  std::vector<Hit> best;  // min-heap of the largest hits
  // Returns whether the node is a match.
  auto consider = [&](NodeId id, bool inside_match) {
    const bool folder = tree.is_folder(id);
    if (folder ? files_only : folders_only) return false;
    const uint64_t size = tree.size(id);
    if (size < query.min_size) return false;
    if (query.unchanged_days != 0 && !unchanged_for(tree.modified(id), now, query.unchanged_days)) return false;
    if (name_re && !name_matches(tree.name(id))) return false;
    ++result.match_count;
    if (!inside_match) result.total_size = saturating_add(result.total_size, size);
    const Hit hit{size, id};
    if (best.size() < kMaxFindIds) {
      best.push_back(hit);
      std::push_heap(best.begin(), best.end(), std::greater<>());
    } else if (best.front() < hit) {
      std::pop_heap(best.begin(), best.end(), std::greater<>());
      best.back() = hit;
      std::push_heap(best.begin(), best.end(), std::greater<>());
    }
    return true;
  };

  // The stack holds nodes whose children are still to be tested, with
  // whether those children lie inside a match. Nodes without children never
  // go on it, and the order of the tests does not change the result.
  struct Parent {
    NodeId id;
    bool inside_match;
  };
  std::vector<Parent> stack{{start, false}};
  uint64_t tested = 0;
  WalkCheckpoint checkpoint(control);
  while (!stack.empty()) {
    const Parent p = stack.back();
    stack.pop_back();
    for (NodeId c = tree.first_child(p.id); c != kNoNode; c = tree.next_sibling(c)) {
      // Checked per node: one folder may hold a million of them.
      if (checkpoint.stop(tested)) {
        stack.clear();
        break;
      }
      const bool accepted = consider(c, p.inside_match);
      ++tested;
      if (tree.first_child(c) != kNoNode) stack.push_back({c, p.inside_match || accepted});
    }
  }
  checkpoint.finish(tested);

  std::sort(best.begin(), best.end(), std::greater<>());
  result.ids.reserve(best.size());
  for (const Hit& h : best) result.ids.push_back(h.second);
  return result;
}

}  // namespace tarnwick
