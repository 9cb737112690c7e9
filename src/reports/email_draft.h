// The e-mail draft: a MIME message file (.eml) holding a short text about a
// folder and one of its reports attached, for the user's mail program to open.
// Nothing is sent; the program only writes the file.
//
// The draft's lines end with CR LF; everything but the recipient is ASCII.
// Its parts are separated by the boundary "trwk-limite", and both the text
// and the attachment travel in base64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.h"
#include "engine/model.h"
#include "reports/byte_sink.h"
#include "reports/report.h"
#include "settings/prefs.h"

namespace tarnwick {

// Standard base64 with CR LF after every 76 characters of output (also after
// the last ones when the output fills its last line exactly). Empty in, empty
// out.
std::string encode_base64_wrapped(std::string_view bytes);

// The draft's text. No input can add a header: the control characters (below
// U+0020 and U+007F to U+009F) are dropped from the recipient and the subject,
// and the attachment name keeps only visible ASCII other than the double
// quote. A subject with letters beyond ASCII becomes one UTF-8 encoded word.
std::string build_email_draft(std::string_view recipient, std::string_view subject, std::string_view body,
                              std::string_view attachment_name, std::string_view attachment);
// The same text streamed into a sink, for attachments too large to copy.
void write_email_draft_text(ByteSink& out, std::string_view recipient, std::string_view subject,
                            std::string_view body, std::string_view attachment_name, std::string_view attachment);

// "Relatório de {path}", "Tamanho: {}", "Alocado: {}", "Arquivos: {}", each
// ended by CR LF. The caller holds the tree's read lock.
std::string email_body_text(const Tree& tree, NodeId folder);
// The subject preference with each "%DATA%" replaced by `now` as local
// "dd/mm/yyyy hh:mm".
std::string email_subject(std::string_view pattern, int64_t now);
// "relatorio." and the format's file extension.
std::string email_attachment_name(ReportFormat format);

// What a draft carries of the analysis: the report of `folder` in the
// `email_formato` format, detached from the tree (detach_report), and the
// text. Made under the tree's read lock; written without it.
struct EmailDraftContent {
  Report report;
  std::string body;
};
EmailDraftContent email_draft_content(const Tree& tree, NodeId folder, const Preferences& preferences,
                                      const std::unordered_set<NodeId>& expanded);

// What the e-mail command writes: the report and then the draft carrying
// it, both as "relatorio-{seconds}.{ext}" in the private temporary folder,
// which nothing cleans. Returns the draft's path, or the error text to show.
// `preferences` are those the content was made with; both files are made
// through `ops`.
Result<std::string, std::string> write_email_draft(const EmailDraftContent& content, const Preferences& preferences,
                                                   const FileOps& ops = system_file_ops());
// Both in one call; the caller holds the tree's read lock for the whole call.
Result<std::string, std::string> write_email_draft(const Tree& tree, NodeId folder, const Preferences& preferences,
                                                   const std::unordered_set<NodeId>& expanded);

}  // namespace tarnwick
