// The pieces the report writers build their lines with: cells appended in
// place, local dates without a C library call per line, and paths extended
// from the previous one.
#include <time.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/format.h"
#include "base/invariant.h"
#include "base/winutil.h"
#include "reports/report_writers.h"

namespace tarnwick {

void append_integer(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_report_size(std::string& out, bool with_units, uint64_t bytes) {
  if (with_units)
    append_size(out, bytes, SizeUnit::Auto);
  else
    append_integer(out, bytes);
}

void append_report_share(std::string& out, bool with_units, float share) {
  append_decimal(out, static_cast<double>(share) * 100.0, 1);
  if (with_units) out.append(" %");
}

ReportOutput::ReportOutput(ByteSink& sink) : sink_(sink) { text.reserve(kChunk + (size_t{1} << 16)); }

void ReportOutput::flush() {
  if (text.empty()) return;
  sink_.write(text);
  text.clear();
}

void ReportOutput::write_through(std::string_view bytes) {
  flush();
  if (!bytes.empty()) sink_.write(bytes);
}

// ---- Lines formatted on worker threads ----

namespace {

// Lines per block: a few hundred kilobytes of text, which the thread that
// formatted it still holds in its cache when it writes them.
constexpr size_t kBlockLines = 1024;
// The most text a block holds before its turn to be written: lines of deep
// paths (half a megabyte each, and a thousand of them to a block) would
// otherwise make each block as large as a whole report. A block that grows
// past it waits for its turn and is then written as it is formatted.
constexpr size_t kBlockBytes = size_t{1} << 20;
// The writes are one thread's at a time; two more threads keep them fed.
constexpr size_t kMaxThreads = 3;

}  // namespace

void format_lines(size_t count, const std::function<LineFormatter()>& make_formatter, ReportOutput& out,
                  size_t block_lines, size_t block_bytes) {
  if (block_lines == 0) block_lines = kBlockLines;
  if (block_bytes == 0) block_bytes = kBlockBytes;
  const size_t blocks = count / block_lines + (count % block_lines != 0);
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t threads_used = std::min({blocks, kMaxThreads, size_t{cores}});
  if (threads_used < 2) {
    const LineFormatter format = make_formatter();
    for (size_t i = 0; i < count; ++i) {
      format(out.text, i);
      out.line_done();
    }
    return;
  }

  // Each thread takes the next block and formats it into a text of its own.
  // When the blocks before it are written, the thread writes it at once,
  // from its cache; else it leaves the text in the block's slot and goes on,
  // and the thread that writes the block before it writes it too. So the
  // sink is called by one thread at a time, in block order, and a thread
  // held up by the system holds up only the writes, never the others'
  // formatting. Blocks are taken at most `slots.size()` ahead of the writes.
  std::vector<std::string> slots(4 * threads_used);
  std::vector<char> filled(slots.size(), 0);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;     // the next block to take
  size_t written = 0;  // blocks handed to the sink
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      const LineFormatter format = make_formatter();
      std::string text;
      for (;;) {
        size_t b;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failure || next >= blocks || next < written + slots.size(); });
          if (failure || next >= blocks) return;
          b = next++;
        }
        text.clear();
        const size_t end = std::min(count, (b + 1) * block_lines);
        bool writing = false;  // block b's turn has come: its text goes out as it is made
        for (size_t i = b * block_lines; i < end; ++i) {
          format(text, i);
          if (text.size() < block_bytes) continue;
          if (!writing) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return failure || written == b; });
            if (failure) return;
            writing = true;
          }
          out.write_through(text);
          text.clear();
        }
        if (!writing) {
          std::lock_guard lock(mutex);
          if (failure) return;
          if (written != b) {
            text.swap(slots[b % slots.size()]);
            filled[b % slots.size()] = 1;
            continue;
          }
        }
        // Block b is the next to write, and no other thread writes until
        // `written` moves on.
        for (;;) {
          out.write_through(text);
          {
            std::lock_guard lock(mutex);
            const size_t following = ++written;
            const size_t slot = following % slots.size();
            if (following >= blocks || !filled[slot]) break;
            filled[slot] = 0;
            text.swap(slots[slot]);
          }
          changed.notify_all();
        }
        changed.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      changed.notify_all();
    }
  };

  out.flush();  // what the writer put before the lines goes first
  std::vector<std::thread> helpers;
  helpers.reserve(threads_used - 1);
  for (size_t i = 1; i < threads_used; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();  // this thread is one of them; `work` throws nothing
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// ---- Dates ----

namespace {

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// The calendar fields of a count of seconds since 1970-01-01 00:00 (proleptic
// Gregorian calendar).
Civil civil_from_seconds(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  const auto r = static_cast<unsigned>(rest);
  return {year, month, day, r / 3600, r / 60 % 60, r % 60};
}

bool same_fields(const Civil& c, const tm& t) {
  return c.year == int64_t{t.tm_year} + 1900 && c.month == static_cast<unsigned>(t.tm_mon + 1) &&
         c.day == static_cast<unsigned>(t.tm_mday) && c.hour == static_cast<unsigned>(t.tm_hour) &&
         c.minute == static_cast<unsigned>(t.tm_min) && c.second == static_cast<unsigned>(t.tm_sec);
}

void two_digits(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

void ReportDates::append(std::string& out, int64_t unix_seconds) {
  constexpr const char* kPattern = "%d/%m/%Y %H:%M";
  // Missing times and times far beyond any four-digit year (where the sums
  // below could overflow): the library's own rules.
  if (unix_seconds < 1 || unix_seconds > std::numeric_limits<int64_t>::max() / 4) {
    out.append(format_timestamp(unix_seconds, kPattern));
    return;
  }
  const int64_t hour = unix_seconds / 3600;
  if (hours_.empty()) hours_.resize(kFirstSlots);
  if (hours_[static_cast<size_t>(hour) % hours_.size()].hour != hour && ++misses_ > hours_.size() &&
      hours_.size() < kSlots) {
    // Only a cache: the larger table starts empty.
    hours_.assign(std::min(hours_.size() * 16, kSlots), Hour{});
    misses_ = 0;
  }
  Hour& slot = hours_[static_cast<size_t>(hour) % hours_.size()];
  if (slot.hour != hour) {
    // One offset for the whole hour when its first and last second have
    // the same one (zones change at most once in an hour), and when the
    // date worked out from it is the library's.
    slot.hour = hour;
    slot.offset = kUnknown;
    const time_t first = static_cast<time_t>(hour * 3600), last = first + 3599;
    tm a{}, b{};
    if (localtime_r(&first, &a) && localtime_r(&last, &b) && a.tm_gmtoff == b.tm_gmtoff &&
        same_fields(civil_from_seconds(first + a.tm_gmtoff), a) &&
        same_fields(civil_from_seconds(last + b.tm_gmtoff), b))
      slot.offset = a.tm_gmtoff;
  }
  const int64_t offset = slot.offset;
  const Civil c = offset == kUnknown ? Civil{} : civil_from_seconds(unix_seconds + offset);
  // Four-digit years only; the rest (and the year 9999, near the end of the
  // range the library accepts) goes through format_timestamp.
  if (offset == kUnknown || c.year < 1000 || c.year >= 9999) {
    out.append(format_timestamp(unix_seconds, kPattern));
    return;
  }
  two_digits(out, c.day);
  out.push_back('/');
  two_digits(out, c.month);
  out.push_back('/');
  const auto y = static_cast<unsigned>(c.year);
  two_digits(out, y / 100);
  two_digits(out, y % 100);
  out.push_back(' ');
  two_digits(out, c.hour);
  out.push_back(':');
  two_digits(out, c.minute);
}

// ---- Paths ----

NodePaths::NodePaths(const Tree& tree) : tree_(tree) {
  raw_ = tree.root_path();
  levels_.push_back({0, raw_.size(), is_valid_utf8(raw_)});
}

void NodePaths::push(NodeId id) {
  const std::string_view raw = tree_.raw_name(id);
  const std::string_view component = raw.empty() ? tree_.name(id) : raw;
  // join_path: one separator unless the path ends with one already.
  if (!raw_.empty() && raw_.back() != '/') raw_.push_back('/');
  raw_.append(component);
  levels_.push_back({id, raw_.size(), levels_.back().utf8 && is_valid_utf8(component)});
}

std::string_view NodePaths::display_path(NodeId id) {
  invariant(tree_.contains(id), "node id out of range");
  if (levels_.back().node != id) {
    display_of_ = kNoNode;
    // The root's path is the tree's root path; a node's, its parent's joined
    // with its name. A parent on the current path is found from its end.
    size_t keep = 0;  // levels kept: the root's alone when nothing better is found
    bool found = id == 0;
    if (!found) {
      const NodeId parent = tree_.parent(id);
      for (size_t i = levels_.size(); i-- > 0;) {
        if (levels_[i].node == parent && (parent != 0 || i == 0)) {
          keep = i + 1;
          found = true;
          break;
        }
      }
    } else {
      keep = 1;
    }
    if (found) {
      levels_.resize(keep);
      raw_.resize(levels_.back().length);
      if (id != 0) push(id);
    } else {
      // Elsewhere in the tree: its ancestors below the root, then the node.
      chain_.clear();
      for (NodeId p = id; p != 0 && p != kNoNode; p = tree_.parent(p)) chain_.push_back(p);
      levels_.resize(1);
      raw_.resize(levels_.back().length);
      for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) push(*it);
    }
  }
  if (levels_.back().utf8) return raw_;
  // Asked twice in a row (a line's path and its name), the same text.
  if (display_of_ != id) {
    display_ = display_text(raw_);
    display_of_ = id;
  }
  return display_;
}

std::string_view ReportLineTexts::name(const ReportLine& line) {
  switch (line.kind) {
    case ReportLine::Kind::Start: {
      // The root of several analysed folders has no path: its name.
      const std::string_view path = paths().display_path(line.node);
      return path.empty() ? std::string_view(report_.tree->name(line.node)) : path;
    }
    case ReportLine::Kind::GroupedFiles:
      name_.assign("[");
      append_count(name_, line.files);
      name_.append(" arquivo(s)]");
      return name_;
    default:
      return report_.tree->name(line.node);
  }
}

}  // namespace tarnwick
