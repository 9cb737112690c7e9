#include "reports/email_draft.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "reports/report.h"
#include "reports/report_fixture.h"
#include "reports/report_temp.h"
#include "support/independent_reader.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

TEST(EmailDraftTest, Base64Wrapping) {
  const std::string line76(76, 'A');
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="},
      {std::string(57, '\0'), line76 + "\r\n"},                 // exactly one full line
      {std::string(56, '\0'), std::string(75, 'A') + "=\r\n"},  // 76 characters with padding
      {std::string(58, '\0'), line76 + "\r\nAA=="},             // the last line has no break
      {std::string(114, '\0'), line76 + "\r\n" + line76 + "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_base64_wrapped(c.in), c.out) << c.in.size() << " bytes";
  // Every byte value, through the alphabet's last letters.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const auto run = testing::run_python(
      "import base64, sys\n"
      "data = bytes(range(256))\n"
      "text = base64.b64encode(data).decode()\n"
      "print('\\r\\n'.join(text[i:i + 76] for i in range(0, len(text), 76)).encode().hex())\n",
      {});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(encode_base64_wrapped(all), testing::hex_rows(run.output).at(0).at(0));
}

TEST(EmailDraftTest, ExactDraft) {
  const std::string draft = build_email_draft("ana@exemplo.com.br", "Relatorio", "oi\r\n", "relatorio.csv", "abc");
  EXPECT_EQ(draft,
            "To: ana@exemplo.com.br\r\n"
            "Subject: Relatorio\r\n"
            "X-Unsent: 1\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"trwk-limite\"\r\n"
            "\r\n"
            "--trwk-limite\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "b2kNCg==\r\n"
            "--trwk-limite\r\n"
            "Content-Type: application/octet-stream; name=\"relatorio.csv\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"relatorio.csv\"\r\n"
            "\r\n"
            "YWJj\r\n"
            "--trwk-limite--\r\n");
  // An attachment filling its last line exactly leaves an empty line before
  // the closing boundary; an empty recipient gives a bare "To: ".
  const std::string full = build_email_draft("", "", "", "x", std::string(57, 'x'));
  EXPECT_EQ(full.substr(0, 15), "To: \r\nSubject: ");
  EXPECT_NE(full.find("eHh4"
                      "\r\n\r\n--trwk-limite--\r\n"),
            std::string::npos);
  EXPECT_NE(full.find("base64\r\n\r\n\r\n--trwk-limite\r\n"), std::string::npos);  // empty body
}

TEST(EmailDraftTest, HeadersCannotBeInjected) {
  struct Case {
    std::string recipient, subject, name;
    std::string to_line, subject_line, name_text;
  } cases[] = {
      {"a@b.c\r\nBcc: x@y.z", "oi\r\nBcc: x@y.z", "rel\r\n.csv",
       "To: a@b.c"
       "Bcc: x@y.z",
       "Subject: oi"
       "Bcc: x@y.z",
       "rel.csv"},
      {"a@b.c, d@e.f", "Plain ASCII subject", "relatorio.db", "To: a@b.c, d@e.f", "Subject: Plain ASCII subject",
       "relatorio.db"},
      {"joão@exemplo.br\xC2\x85\x7f", "tab\there", "relatório \"x\".pdf", "To: joão@exemplo.br", "Subject: tabhere",
       "relatriox.pdf"},
      {"", "Relatório de espaço em disco - 14/11/2023 19:13", "",
       "To: ", "Subject: =?utf-8?B?UmVsYXTDs3JpbyBkZSBlc3Bhw6dvIGVtIGRpc2NvIC0gMTQvMTEvMjAyMyAxOToxMw==?=", ""},
  };
  for (const Case& c : cases) {
    const std::string draft = build_email_draft(c.recipient, c.subject, "corpo", c.name, "x");
    EXPECT_EQ(draft.substr(0, draft.find("\r\n")), c.to_line);
    const size_t subject_at = draft.find("\r\nSubject: ") + 2;
    EXPECT_EQ(draft.substr(subject_at, draft.find("\r\n", subject_at) - subject_at), c.subject_line);
    EXPECT_NE(draft.find("name=\"" + c.name_text + "\"\r\n"), std::string::npos) << c.name;
    EXPECT_NE(draft.find("filename=\"" + c.name_text + "\"\r\n"), std::string::npos) << c.name;
    EXPECT_NE(draft.find("\r\nX-Unsent: 1\r\n"), std::string::npos);
    EXPECT_EQ(draft.find("\r\nBcc"), std::string::npos);
  }
  // A long subject stays one encoded word on the Subject line.
  const std::string long_subject(200, 'e');
  const std::string draft = build_email_draft("", "é" + long_subject, "", "x", "");
  const size_t at = draft.find("Subject: ");
  const std::string line = draft.substr(at, draft.find("\r\n", at) - at);
  EXPECT_GT(line.size(), 9 + 76u);
  EXPECT_EQ(line.substr(0, 19), "Subject: =?utf-8?B?");
  EXPECT_EQ(line.substr(line.size() - 2), "?=");
}

TEST(EmailDraftTest, TextsForTheCommand) {
  testing::ScopedTimeZone zone;
  EXPECT_EQ(email_subject("Relatório de espaço em disco - %DATA%", testing::kReportTime),
            "Relatório de espaço em disco - 14/11/2023 19:13");
  EXPECT_EQ(email_subject("%DATA%/%DATA% %DAT", testing::kReportTime), "14/11/2023 19:13/14/11/2023 19:13 %DAT");
  EXPECT_EQ(email_subject("", testing::kReportTime), "");
  const char* names[] = {"relatorio.html", "relatorio.pdf", "relatorio.xlsx", "relatorio.html",
                         "relatorio.csv",  "relatorio.db",  "relatorio.txt",  "relatorio.xml"};
  for (uint8_t f = 0; f < 8; ++f) EXPECT_EQ(email_attachment_name(static_cast<ReportFormat>(f)), names[f]);

  const testing::BuiltTree b = testing::build_tree({{"fotos/a", 1536}, {"fotos/b", 1234567}, {"fotos/c", 0}});
  EXPECT_EQ(email_body_text(b.tree, b.id("fotos")),
            "Relatório de /r/fotos\r\nTamanho: 1,2 MB\r\nAlocado: 1,2 MB\r\nArquivos: 3\r\n");
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(EmailDraftTest, DraftInThePrivateFolderCarriesTheReport) {
  testing::ScopedTimeZone zone;
  testing::TempTree t;
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", t.dir("run"));
  const testing::BuiltTree b = testing::hostile_tree();
  Preferences prefs = default_preferences();
  prefs.email_para = "ana@exemplo.br, josé@exemplo.br";
  prefs.email_formato = ReportFormat::Csv;

  const int64_t before = now_unix_seconds();
  auto draft = write_email_draft(b.tree, 0, prefs, {});
  ASSERT_TRUE(draft.ok()) << draft.error();
  const int64_t after = now_unix_seconds();
  EXPECT_EQ(folder_of(*draft), t.path("run/Tarnwick"));
  EXPECT_EQ(mode_of(folder_of(*draft)) & 07777, 0700u);
  const std::string name = name_of(*draft);
  ASSERT_EQ(name.substr(0, 10), "relatorio-");
  ASSERT_EQ(name.substr(name.size() - 4), ".eml");
  const int64_t seconds = std::stoll(name.substr(10, name.size() - 14));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);

  // The attachment file lies beside the draft; one of them was made in the
  // second the draft's name tells, both within the call.
  std::string report_path;
  for (int64_t s = before; s <= after; ++s) {
    const std::string candidate = t.path("run/Tarnwick/relatorio-" + std::to_string(s) + ".csv");
    if (::access(candidate.c_str(), F_OK) == 0) report_path = candidate;
  }
  ASSERT_FALSE(report_path.empty());
  auto report_bytes = read_whole_file(report_path, 1 << 20);
  ASSERT_TRUE(report_bytes.ok());
  EXPECT_EQ(report_bytes->substr(0, 3), "\xEF\xBB\xBF");

  const auto run = testing::run_python(
      "import sys, email, email.policy\n"
      "msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
      "h = lambda v: v.encode('utf-8').hex()\n"
      "parts = list(msg.iter_parts())\n"
      "text, attachment = parts\n"
      "print(' '.join(h(str(v)) for v in (str(msg['To']), str(msg['Subject']), msg['X-Unsent'], "
      "msg.get_content_type(),\n"
      "      text.get_content_type(), attachment.get_filename(), attachment.get_content_type())))\n"
      "print(text.get_payload(decode=True).hex())\n"
      "print('igual' if attachment.get_payload(decode=True) == open(sys.argv[2], 'rb').read() else 'diferente')\n"
      "print(len(msg.defects) + sum(len(p.defects) for p in parts))\n",
      {*draft, report_path});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = testing::hex_rows(run.output);
  ASSERT_EQ(rows.size(), 4u) << run.output;
  const std::string subject = email_subject(prefs.email_assunto, seconds);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"ana@exemplo.br, josé@exemplo.br", subject, "1", "multipart/mixed",
                                               "text/plain", "relatorio.csv", "application/octet-stream"}));
  EXPECT_EQ(rows[1].at(0), email_body_text(b.tree, 0));
  EXPECT_NE(run.output.find("\nigual\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n0\n"), std::string::npos) << run.output;  // no defects
}

TEST(EmailDraftTest, PrintablePageInThePrivateFolder) {
  testing::TempTree t;
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", t.dir("run"));
  const testing::BuiltTree b = testing::hostile_tree();
  const Preferences prefs = default_preferences();
  auto page = write_printable_report(b.tree, 0, prefs, {});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(folder_of(*page), t.path("run/Tarnwick"));
  EXPECT_EQ(name_of(*page).substr(0, 10), "relatorio-");
  EXPECT_EQ(name_of(*page).substr(name_of(*page).size() - 5), ".html");
  auto bytes = read_whole_file(*page, 1 << 20);
  ASSERT_TRUE(bytes.ok());
  EXPECT_NE(bytes->find("window.print()"), std::string::npos);

  auto path = temp_report_path("db");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(folder_of(*path), t.path("run/Tarnwick"));
  EXPECT_EQ(name_of(*path).substr(name_of(*path).size() - 3), ".db");
}

TEST(EmailDraftTest, RefusesATemporaryFolderThatIsNotItsOwn) {
  testing::TempTree t;
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", t.dir("run"));
  t.dir("elsewhere");
  t.symlink("run/Tarnwick", t.path("elsewhere"));  // someone else's link in the way
  const testing::BuiltTree b = testing::build_tree({{"a", 1}});
  Preferences prefs = default_preferences();
  prefs.email_formato = ReportFormat::Csv;
  auto draft = write_email_draft(b.tree, 0, prefs, {});
  ASSERT_FALSE(draft.ok());
  EXPECT_EQ(draft.error(), "acesso negado");
  auto page = write_printable_report(b.tree, 0, prefs, {});
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "acesso negado");
  EXPECT_TRUE(std::filesystem::is_empty(t.path("elsewhere")));
}

}  // namespace
}  // namespace tarnwick
