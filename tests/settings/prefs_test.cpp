/*
 * Tests the conversion of the Preferences record to and from its key=value text. The defaults must
 * export byte for byte as a golden file and import back unchanged. Edited records must round-trip.
 * Each key's text codec must accept only valid input, fall back to the default otherwise, and
 * leave other keys alone. Numbers must be written and read with a dot whatever the locale. Saved
 * values must stay on one line. Normalisation must happen only when the record is visited. A
 * damaged text must still yield every line that can be read.
 */
#include "settings/prefs.h"

#include <gtest/gtest.h>

#include <functional>

#include "desktop/atomic_file.h"
#include "support/decimal_comma_locale.h"

namespace tarnwick {
namespace {

// Linear search over the exported pairs; a missing key records a test failure and returns an empty
// string.
std::string value_of(const PreferencePairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  ADD_FAILURE() << "no key " << key;
  return {};
}

TEST(PreferencesTest, DefaultsExportAsTheGoldenOptionsFile) {
  auto golden = read_whole_file(TARNWICK_TEST_DATA "/opcoes-padrao.txt", 1 << 20);
  ASSERT_TRUE(golden.ok());
  EXPECT_EQ(export_options_text(default_preferences()), *golden);

  const PreferencePairs pairs = preferences_to_pairs(default_preferences());
  // The pair order is fixed: 108 keys, with indices 35 and 98 pinning where the per-report export
  // keys fall.
  ASSERT_EQ(pairs.size(), 108u);
  EXPECT_EQ(pairs[35].first, "exp_impressora_profundidade");
  EXPECT_EQ(pairs[98].first, "exp_xml_maiores");
  EXPECT_EQ(import_options_text(*golden), default_preferences());
}

// Each edit gives a record in the form a load produces (lists trimmed, bands
// normalised); exporting and importing it must give it back field for field.
TEST(PreferencesTest, ImportOfExportGivesTheRecordBack) {
  const std::vector<std::function<void(Preferences&)>> edits = {
      [](Preferences& p) {
        p.modo_aplicacao = AppMode::Especialista;
        p.tema = Theme::Auto;
        p.linha_compacta = true;
        p.comprimidos_azul = false;
        p.caminho_longo_tamanho = 32000;
        p.negrito_valor = 1;
        p.negrito_unidade = true;
        p.formato_data = DateFormat::Segundos;
        p.formato_usuario = true;
        p.custo_por_gb = 0.1;
        p.recentes = 0;
        p.arvore_cor = TreeBarColor::Cinza;
        p.idade_data = AgeDateKind::Criacao;
        p.grafico = ChartKind::Pizza;
        p.grafico_itens = 200;
        p.maiores_quantidade = 10000;
        p.maiores_por = LargestFilesBy::Alocado;
        p.hardlinks = true;
        p.incluir_ocultos = false;
        p.csv_separador = "tab";
        p.pdf_paisagem = false;
        p.email_formato = ReportFormat::Impressora;
        p.sempre_admin = true;
        p.ao_iniciar = StartAction::Caminhos;
        // Five start paths, the most a load keeps: the codec case "a|b|c|d|e|f" reads back as
        // five.
        p.caminhos_iniciais = {"/home/ana/Vídeos", "/srv/dados compartilhados", "/a", "/b", "/c"};
        p.inicio = false;
      },
      [](Preferences& p) {
        p.custo_por_gb = 1e-7;  // written in fixed notation, read back exactly
        // A group with an empty name and a group with no extensions must both survive the round
        // trip.
        p.grupos = {{"Fotos de família", {"jpg", "JPEG", "heic"}}, {"", {"x"}}, {"Vazio", {}}};
        // Bands already in loaded form: ascending, starting at 0, none above 36500, which is the
        // largest value the codec keeps.
        p.idade_faixas = {0, 1, 7, 36500};
        // "a=b" round-trips because a line splits only at its first '=', as the "a=b=c" map case
        // below shows.
        p.filtro_excluir = {"*.tmp", "C:\\Program Files\\*", "node_modules", "a=b"};
        p.filtro_incluir = {"*.mp4"};
        p.email_para = "ana@example.com; bia@example.com";
        p.email_assunto = "Relatório = %DATA% — ação";
        // Gives each report format different export options. At i == 7, minimo_mb is 100000000,
        // the largest value accepted (100000001 reads as 0). nivel ranges from 1 upward in steps
        // of 14.
        for (size_t i = 0; i < kReportFormatCount; ++i) {
          ExportOptions& o = p.export_options[i];
          o.profundidade = static_cast<ExportDepth>(i % 3);
          o.nivel = static_cast<uint32_t>(1 + i * 14);
          o.minimo_mb = i == 7 ? 100000000 : static_cast<uint32_t>(i * 1000);
          o.conteudo = static_cast<ExportContent>((i + 1) % 3);
          o.resumo = i % 2 == 0;
          o.unidades = i % 3 == 0;
          o.extensoes = i % 4 == 0;
          o.maiores = i % 5 == 0;
        }
      },
      [](Preferences& p) {
        p.custo_por_gb = 1000000;
        p.grupos.clear();
        // Twelve bands, the most kept: a list of 1 to 20 is cut to 0 through 11.
        p.idade_faixas = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        p.email_formato = ReportFormat::Xml;
        p.csv_separador = ",";
      },
  };
  // Each edit starts from fresh defaults, so one edit cannot leak into the next.
  for (size_t i = 0; i < edits.size(); ++i) {
    Preferences p = default_preferences();
    edits[i](p);
    const std::string text = export_options_text(p);
    EXPECT_EQ(import_options_text(text), p) << "edit " << i << ":\n" << text;
  }
  Preferences tiny = default_preferences();
  tiny.custo_por_gb = 1e-7;
  EXPECT_EQ(value_of(preferences_to_pairs(tiny), "custo_por_gb"), "0.0000001");
}

// One key's text handed to the walk, and how that key then renders. Every
// other key must keep its value.
struct CodecCase {
  // The key whose text is replaced during the visit.
  const char* key;
  std::string text;
  std::string expected;
};

// Invalid text falls back to the key's default. Examples: "25" for recentes gives 10, and "Nao"
// gives sim because the words are case-sensitive. "+5" and "05" are accepted, while a trailing
// space or an exponent is not. custo_por_gb rejects a comma, NaN, inf, any negative including -0,
// and anything above 1000000, all of which become 0. Lists trim spaces and drop empty entries. Age
// bands are sorted, deduplicated, given a leading 0 and cut to twelve, and fall back to the
// defaults when no entry is valid.
TEST(PreferencesTest, CodecsAcceptOnlyValidTexts) {
  std::string one_to_twenty;
  for (int i = 1; i <= 20; ++i) one_to_twenty += (i > 1 ? "," : "") + std::to_string(i);
  const std::string default_bands = "0,30,91,182,365,730,1095";
  const std::vector<CodecCase> cases = {
      {"recentes", "25", "10"},
      {"recentes", "+5", "5"},
      {"recentes", "05", "5"},
      {"recentes", "0", "0"},
      {"recentes", "-1", "10"},
      {"recentes", "15 ", "10"},
      {"recentes", "1e3", "10"},
      {"recentes", "+", "10"},
      {"maiores_quantidade", "4294967296", "100"},
      {"caminho_longo_tamanho", "9", "260"},
      {"caminho_longo_tamanho", "32000", "32000"},
      {"tema", "Escuro", "escuro"},
      {"tema", "claro", "claro"},
      {"formato_data", "segundos", "segundos"},
      {"comprimidos_azul", "Nao", "sim"},
      {"comprimidos_azul", "nao", "nao"},
      {"linha_compacta", "true", "nao"},
      {"negrito_unidade", "mb", "mb"},
      {"negrito_unidade", "sim", "percentual"},
      {"formato_usuario", "curto", "curto"},
      {"csv_separador", "|", ";"},
      {"csv_separador", "tab", "tab"},
      {"csv_separador", ",", ","},
      {"csv_separador", "; ", ";"},
      {"custo_por_gb", "0,5", "0"},
      {"custo_por_gb", "0.5", "0.5"},
      {"custo_por_gb", "1e3", "1000"},
      {"custo_por_gb", "+12.75", "12.75"},
      {"custo_por_gb", "NaN", "0"},
      {"custo_por_gb", "inf", "0"},
      {"custo_por_gb", "-1", "0"},
      {"custo_por_gb", "-0", "0"},
      {"custo_por_gb", "1000000.5", "0"},
      {"custo_por_gb", "", "0"},
      {"filtro_excluir", " *.tmp | |node_modules", "*.tmp|node_modules"},
      {"filtro_excluir", "", ""},
      {"filtro_excluir", "\xE3\x80\x80" "a\xC2\xA0|b", "a|b"},  // ideographic and no-break spaces
      {"caminhos_iniciais", "a|b|c|d|e|f", "a|b|c|d|e"},
      {"grupos", "Fotos:jpg,,png#semdoispontos", "Fotos:jpg,png"},
      {"grupos", "", ""},
      {"grupos", ":x#Vazio:", ":x#Vazio:"},
      {"idade_faixas", "365,30", "0,30,365"},
      {"idade_faixas", "30,7,7,99999", "0,7,30"},
      {"idade_faixas", "-4", default_bands},
      {"idade_faixas", "", default_bands},
      {"idade_faixas", one_to_twenty, "0,1,2,3,4,5,6,7,8,9,10,11"},
      {"idade_faixas", "+5, 6,x,36500", "0,5,36500"},
      {"email_formato", "xml", "xml"},
      {"email_formato", "PDF", "pdf"},
      {"email_assunto", "", ""},
      {"ao_iniciar", "caminhos", "caminhos"},
      {"exp_csv_nivel", "100", "100"},
      {"exp_csv_nivel", "0", "3"},
      {"exp_xml_minimo_mb", "100000001", "0"},
      {"exp_pdf_profundidade", "visivel", "visivel"},
      {"exp_texto_conteudo", "arquivos", "arquivos"},
  };
  // Non-default lists let an empty text visibly clear a list, and make any leak into another key
  // show as a change.
  Preferences base = default_preferences();
  base.filtro_excluir = {"velho"};
  base.caminhos_iniciais = {"/p"};
  const PreferencePairs before = preferences_to_pairs(base);
  for (const CodecCase& c : cases) {
    Preferences p = clone_preferences(base);
    // Only the key under test has its text replaced; every other key's text is parsed back as it
    // was rendered.
    visit_preferences(p, [&](std::string_view key, std::string& text) {
      if (key == c.key) text = c.text;
    });
    const PreferencePairs after = preferences_to_pairs(p);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i].first == c.key)
        EXPECT_EQ(after[i].second, c.expected) << c.key << "=" << c.text;
      else
        EXPECT_EQ(after[i], before[i]) << "visiting " << c.key << "=" << c.text;
    }
  }
}

TEST(PreferencesTest, NumbersIgnoreADecimalCommaLocale) {
  // GTK puts the environment's locale in force; a cost of 0.5 must still be
  // written "0.5" and read from "0.5", never "0,5".
  testing::ScopedDecimalCommaLocale locale;
  ASSERT_TRUE(locale.ok()) << locale.error();
  auto golden = read_whole_file(TARNWICK_TEST_DATA "/opcoes-padrao.txt", 1 << 20);
  ASSERT_TRUE(golden.ok());
  EXPECT_EQ(export_options_text(default_preferences()), *golden);
  EXPECT_EQ(import_options_text(*golden), default_preferences());

  struct Case {
    std::string text;
    double cost;
  } cases[] = {{"0.5", 0.5}, {"0,5", 0}, {"1e3", 1000}, {"+12.75", 12.75}, {"1000000.5", 0}};
  for (const Case& c : cases) {
    const Preferences p = import_options_text("custo_por_gb=" + c.text);
    EXPECT_EQ(p.custo_por_gb, c.cost) << c.text;
  }
  Preferences p = default_preferences();
  // Each cost must survive export and import exactly, including 1e-7, which is written in fixed
  // notation.
  for (double cost : {0.1, 1e-7, 12.75, 1000000.0}) {
    p.custo_por_gb = cost;
    const std::string text = export_options_text(p);
    EXPECT_EQ(import_options_text(text).custo_por_gb, cost) << text;
  }
  p.custo_por_gb = 1e-7;
  EXPECT_EQ(value_of(preferences_to_pairs(p), "custo_por_gb"), "0.0000001");
  p.custo_por_gb = 12.75;
  EXPECT_EQ(value_of(preferences_to_pairs(p), "custo_por_gb"), "12.75");
}

TEST(PreferencesTest, SavedValuesStayOnOneLine) {
  Preferences p = default_preferences();
  // CR and LF each become a space, so "\r\n" turns into two spaces. ':' and '#' in a group name
  // also become spaces, since they separate name, extensions and groups in the grupos value.
  p.email_assunto = "linha 1\r\nlinha 2\nfim";
  p.grupos = {{"A:B#C", {"x"}}};
  const std::string text = export_options_text(p);
  EXPECT_NE(text.find("\nemail_assunto=linha 1  linha 2 fim\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\ngrupos=A B C:x\n"), std::string::npos);
  EXPECT_EQ(p.email_assunto, "linha 1\r\nlinha 2\nfim");  // the caller's record is untouched
  EXPECT_EQ(import_options_text(text).grupos, (std::vector<FileTypeGroup>{{"A B C", {"x"}}}));
}

TEST(PreferencesTest, VisitingNormalisesOnlyTheVisitedRecord) {
  Preferences p = default_preferences();
  // Here -2 and the duplicate 30 are dropped, the bands are sorted, and the leading 0 is supplied;
  // the blank filter entry and the padding are trimmed away.
  p.idade_faixas = {365, 30, 30, -2};
  p.filtro_incluir = {" *.mp4 ", ""};
  const Preferences untouched = p;
  (void)preferences_to_pairs(p);
  EXPECT_EQ(p, untouched);
  visit_preferences(p, [](std::string_view, std::string&) {});
  EXPECT_EQ(p.idade_faixas, (AgeBands{0, 30, 365}));
  EXPECT_EQ(p.filtro_incluir, (std::vector<std::string>{"*.mp4"}));
}

TEST(PreferencesTest, ImportReadsWhatItCanOfADamagedText) {
  // A 2 MiB value must be kept whole rather than truncated.
  const std::string huge(2 << 20, 'z');
  const std::string text =
      "tema=claro\r\n"
      "\n"
      "linha sem igual\n"
      "recentes=25\n"
      "chave_desconhecida=1\n"
      "modo=tamanho\n"
      "email_para=\xFF\xFE\n"  // not UTF-8: this line alone is lost
      "grafico=barras\n"
      "grafico=pizza\n"  // a repeated key takes the later value
      "email_assunto=" + huge + "\n"
      "inicio=nao\r";  // a CR ending the text is part of the value
  const Preferences p = import_options_text(text);
  // Only tema, grafico and email_assunto change. recentes=25 is out of range, and inicio=nao\r
  // fails because of its trailing CR.
  Preferences expected = default_preferences();
  expected.tema = Theme::Claro;
  expected.grafico = ChartKind::Pizza;
  expected.email_assunto = huge;
  EXPECT_EQ(p, expected);

  // Splits at the first '=', keeps an empty key, skips lines without '=', strips a CR before LF,
  // and lets the later x win.
  const PreferenceMap map = parse_key_value_lines("a=b=c\n=abc\nabc\nx=1\r\nx=2\r\n");
  EXPECT_EQ(map, (PreferenceMap{{"a", "b=c"}, {"", "abc"}, {"x", "2"}}));
}

TEST(PreferencesTest, RibbonWordsReadBackOrFallBack) {
  // All four values of each enum must read back from their own word.
  for (uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(parse_size_metric(size_metric_word(static_cast<SizeMetric>(i))), static_cast<SizeMetric>(i));
    EXPECT_EQ(parse_size_unit(size_unit_word(static_cast<SizeUnit>(i))), static_cast<SizeUnit>(i));
  }
  EXPECT_STREQ(size_metric_word(SizeMetric::Porcentagem), "porcentagem");
  EXPECT_STREQ(size_unit_word(SizeUnit::GB), "GB");
  // Parsing is case-sensitive: an unknown or empty word falls back to Alocado or Auto.
  EXPECT_EQ(parse_size_metric("Tamanho"), SizeMetric::Alocado);
  EXPECT_EQ(parse_size_metric(""), SizeMetric::Alocado);
  EXPECT_EQ(parse_size_unit("gb"), SizeUnit::Auto);
  // Returns the format's index, or 255 when the word names no format.
  EXPECT_EQ(parse_report_format("sqlite"), 5);
  EXPECT_EQ(parse_report_format("Excel"), 255);
}

}  // namespace
}  // namespace tarnwick
