#include "reports/email_draft.h"

#include <limits>

#include "base/format.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "reports/report.h"
#include "reports/report_temp.h"

namespace tarnwick {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
constexpr size_t kFlushAt = 1 << 16;

// Base64 into a sink; `wrap` puts CR LF after every 76 characters written.
class Base64Writer {
 public:
  Base64Writer(ByteSink& out, bool wrap) : out_(out), wrap_(wrap) {}

  void encode(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
      put(kAlphabet[v >> 18 & 63]);
      put(kAlphabet[v >> 12 & 63]);
      put(kAlphabet[v >> 6 & 63]);
      put(kAlphabet[v & 63]);
    }
    if (const size_t rest = bytes.size() - i; rest > 0) {
      const uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
      put(kAlphabet[v >> 18 & 63]);
      put(kAlphabet[v >> 12 & 63]);
      put(rest == 2 ? kAlphabet[v >> 6 & 63] : '=');
      put('=');
    }
    out_.write(buffer_);
    buffer_.clear();
  }

 private:
  void put(char c) {
    buffer_.push_back(c);
    if (wrap_ && ++column_ == kLineLength) {
      buffer_.append("\r\n");
      column_ = 0;
    }
    if (buffer_.size() >= kFlushAt) {
      out_.write(buffer_);
      buffer_.clear();
    }
  }

  ByteSink& out_;
  bool wrap_;
  size_t column_ = 0;
  std::string buffer_;
};

// Drops the characters below U+0020 and from U+007F to U+009F, the ones that
// could end a header line or hide in it.
std::string without_controls(std::string_view text) {
  const std::string valid = display_text(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto b = static_cast<unsigned char>(valid[i]);
    if (b < 0x20 || b == 0x7F) continue;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out.push_back(valid[i]);
  }
  return out;
}

std::string subject_header_value(std::string_view subject) {
  const std::string clean = without_controls(subject);
  bool ascii = true;
  for (char c : clean) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return clean;
  StringSink encoded;
  Base64Writer(encoded, /*wrap=*/false).encode(clean);
  return "=?utf-8?B?" + encoded.text + "?=";
}

std::string visible_ascii_name(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c >= 0x21 && c <= 0x7E && c != '"') out.push_back(c);
  return out;
}

}  // namespace

std::string encode_base64_wrapped(std::string_view bytes) {
  StringSink out;
  Base64Writer(out, /*wrap=*/true).encode(bytes);
  return std::move(out.text);
}

void write_email_draft_text(ByteSink& out, std::string_view recipient, std::string_view subject,
                            std::string_view body, std::string_view attachment_name, std::string_view attachment) {
  const std::string name = visible_ascii_name(attachment_name);
  std::string head = "To: " + without_controls(recipient) + "\r\n";
  head.append("Subject: ").append(subject_header_value(subject)).append("\r\n");
  head.append(
      "X-Unsent: 1\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"trwk-limite\"\r\n"
      "\r\n"
      "--trwk-limite\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n");
  out.write(head);
  Base64Writer(out, /*wrap=*/true).encode(body);
  head.assign("\r\n--trwk-limite\r\n");
  head.append("Content-Type: application/octet-stream; name=\"").append(name).append("\"\r\n");
  head.append("Content-Transfer-Encoding: base64\r\n");
  head.append("Content-Disposition: attachment; filename=\"").append(name).append("\"\r\n\r\n");
  out.write(head);
  Base64Writer(out, /*wrap=*/true).encode(attachment);
  out.write("\r\n--trwk-limite--\r\n");
}

std::string build_email_draft(std::string_view recipient, std::string_view subject, std::string_view body,
                              std::string_view attachment_name, std::string_view attachment) {
  StringSink out;
  write_email_draft_text(out, recipient, subject, body, attachment_name, attachment);
  return std::move(out.text);
}

std::string email_body_text(const Tree& tree, NodeId folder) {
  std::string body = "Relatório de " + report_location(tree, folder) + "\r\n";
  body.append("Tamanho: ").append(format_size(tree.size(folder), SizeUnit::Auto)).append("\r\n");
  body.append("Alocado: ").append(format_size(tree.allocated(folder), SizeUnit::Auto)).append("\r\n");
  body.append("Arquivos: ").append(format_count(tree.files(folder))).append("\r\n");
  return body;
}

std::string email_subject(std::string_view pattern, int64_t now) {
  constexpr std::string_view kDate = "%DATA%";
  const std::string date = format_timestamp(now, "%d/%m/%Y %H:%M");
  std::string out;
  size_t from = 0;
  for (size_t at; (at = pattern.find(kDate, from)) != std::string_view::npos; from = at + kDate.size())
    out.append(pattern.substr(from, at - from)).append(date);
  out.append(pattern.substr(from));
  return out;
}

std::string email_attachment_name(ReportFormat format) {
  return std::string("relatorio.") + report_extension(format);
}

EmailDraftContent email_draft_content(const Tree& tree, NodeId folder, const Preferences& preferences,
                                      const std::unordered_set<NodeId>& expanded) {
  EmailDraftContent content{build_report(tree, folder, preferences.email_formato, preferences, expanded),
                            email_body_text(tree, folder)};
  detach_report(content.report);
  return content;
}

Result<std::string, std::string> write_email_draft(const EmailDraftContent& content, const Preferences& preferences,
                                                   const FileOps& ops) {
  const ReportFormat format = preferences.email_formato;
  auto report_path = temp_report_path(report_extension(format));
  if (!report_path) return Failure{io_error_description(report_path.error())};
  if (auto r = export_report(content.report, format, *report_path, nullptr, ops); !r) return Failure{r.error()};
  // Read back, as the workbook and the database are written by their
  // libraries straight to the file.
  auto attachment = read_whole_file(*report_path, std::numeric_limits<size_t>::max());
  if (!attachment) return Failure{io_error_description(attachment.error())};

  const std::string subject = email_subject(preferences.email_assunto, now_unix_seconds());
  auto draft_path = temp_report_path("eml");
  if (!draft_path) return Failure{io_error_description(draft_path.error())};
  AtomicFile file(ops);
  if (auto r = file.open(*draft_path); !r) return Failure{io_error_description(r.error())};
  AtomicFileSink out(file);
  write_email_draft_text(out, preferences.email_para, subject, content.body, email_attachment_name(format),
                         *attachment);
  if (auto r = file.commit(); !r) return Failure{io_error_description(r.error())};
  return std::move(*draft_path);
}

Result<std::string, std::string> write_email_draft(const Tree& tree, NodeId folder, const Preferences& preferences,
                                                   const std::unordered_set<NodeId>& expanded) {
  return write_email_draft(email_draft_content(tree, folder, preferences, expanded), preferences);
}

}  // namespace tarnwick
