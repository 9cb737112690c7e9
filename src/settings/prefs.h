// The user's preferences: the record, its defaults, and the one key table
// through which the record travels to and from text.
//
// Every field bears the name of its preference key. Loading, saving, exporting
// and importing all walk the same table (`visit_preferences`); its order is
// the order of the options file and of `preferences_to_pairs`, so changing it
// changes a file format. A text value that does not parse, or lies outside its
// range, never reaches a field: the field keeps its value (no clamping).
//
// Pure data and pure functions; no state, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"

namespace tarnwick {

// A named list of file extensions (lower case, without a dot).
struct FileTypeGroup {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileTypeGroup&) const = default;
};

// Ascending day thresholds, each the start of one age band; the last band is
// open-ended. After any load: 2 to 12 values, strictly ascending, first 0,
// none above 36500.
using AgeBands = std::vector<int64_t>;

// Which node time the age views use.
enum class AgeDateKind : uint8_t { Modificacao = 0, Acesso = 1, Criacao = 2 };

// The eight built-in groups, in their order.
std::vector<FileTypeGroup> builtin_file_type_groups();
// 0, 30, 91, 182, 365, 730, 1095.
AgeBands default_age_bands();

enum class AppMode : uint8_t { Simples = 0, Normal = 1, Especialista = 2 };
enum class Theme : uint8_t { Escuro = 0, Claro = 1, Auto = 2 };
enum class TreeBarColor : uint8_t { Tema = 0, Azul = 1, Verde = 2, Cinza = 3 };
enum class ChartKind : uint8_t { Mapa = 0, Barras = 1, Pizza = 2 };
enum class LargestFilesBy : uint8_t { Modo = 0, Tamanho = 1, Alocado = 2 };
enum class StartAction : uint8_t { Nada = 0, Ultima = 1, Caminhos = 2 };
enum class ExportDepth : uint8_t { Visivel = 0, Tudo = 1, Nivel = 2 };
enum class ExportContent : uint8_t { Pastas = 0, Agrupado = 1, Arquivos = 2 };

// The report formats; `Count` is no format, only their number, so that a
// value added above it without its row in kReportFormats fails to build.
enum class ReportFormat : uint8_t {
  Impressora = 0,
  Pdf = 1,
  Excel = 2,
  Html = 3,
  Csv = 4,
  Sqlite = 5,
  Texto = 6,
  Xml = 7,
  Count
};
inline constexpr size_t kReportFormatCount = static_cast<size_t>(ReportFormat::Count);

// The report formats, one row each in ReportFormat's order: the word the
// preferences file stores, the caption every menu and dialog shows, and the
// extension of the file written (the printable page is an HTML page).
struct ReportFormatRow {
  ReportFormat format;
  const char* word;
  const char* caption;
  const char* extension;
};
inline constexpr auto kReportFormats = std::to_array<ReportFormatRow>({
    {ReportFormat::Impressora, "impressora", "Impressora", "html"},
    {ReportFormat::Pdf, "pdf", "PDF", "pdf"},
    {ReportFormat::Excel, "excel", "Excel", "xlsx"},
    {ReportFormat::Html, "html", "HTML", "html"},
    {ReportFormat::Csv, "csv", "CSV", "csv"},
    {ReportFormat::Sqlite, "sqlite", "SQLite", "db"},
    {ReportFormat::Texto, "texto", "Texto", "txt"},
    {ReportFormat::Xml, "xml", "XML", "xml"},
});
static_assert(kReportFormats.size() == kReportFormatCount, "one row of kReportFormats per report format");
static_assert(
    [] {
      for (size_t i = 0; i < kReportFormatCount; ++i)
        if (static_cast<size_t>(kReportFormats[i].format) != i) return false;
      return true;
    }(),
    "each row of kReportFormats stands at its format's value");
// The format's row; the printer's for a value out of range.
constexpr const ReportFormatRow& report_format_row(ReportFormat format) {
  const size_t i = static_cast<size_t>(format);
  return kReportFormats[i < kReportFormatCount ? i : 0];
}
// "impressora", "pdf", "excel", "html", "csv", "sqlite", "texto", "xml".
const char* report_format_word(ReportFormat format);
// The format's number for its exact word (letter case matters); 255 for any
// other text.
uint8_t parse_report_format(std::string_view word);

// What one report format contains.
struct ExportOptions {
  ExportDepth profundidade = ExportDepth::Tudo;
  uint32_t nivel = 3;      // 1..100, used when profundidade is Nivel
  uint32_t minimo_mb = 0;  // 0..100000000
  ExportContent conteudo = ExportContent::Pastas;
  bool resumo = true;
  bool unidades = true;
  bool extensoes = true;
  bool maiores = false;
  bool operator==(const ExportOptions&) const = default;
};

// Every user option. Copying is a deep copy. Default-constructed fields are
// NOT the defaults: start from `default_preferences`.
struct Preferences {
  AppMode modo_aplicacao{};
  Theme tema{};
  bool linha_compacta{};
  bool comprimidos_azul{};
  bool caminhos_longos{};
  uint32_t caminho_longo_tamanho{};  // 10..32000
  bool negrito{};
  uint32_t negrito_valor{};  // 1..1000000
  bool negrito_unidade{};    // true megabytes, false percent of the parent
  DateFormat formato_data{};
  bool formato_usuario{};  // true the user alone, false domain and user
  double custo_por_gb{};   // 0..1000000
  uint32_t recentes{};     // 0..20; 0 turns the recent list off
  bool atualizar_durante{};
  bool arvore_arquivos{};
  bool arvore_expandir_grupos{};
  bool arvore_barras{};
  TreeBarColor arvore_cor{};
  bool arvore_dicas{};
  std::vector<FileTypeGroup> grupos;
  AgeDateKind idade_data{};
  AgeBands idade_faixas;
  ChartKind grafico{};
  uint32_t grafico_itens{};  // 2..200
  bool grafico_rotulos{};
  bool grafico_legenda{};
  bool grafico_espaco_livre{};
  uint32_t maiores_quantidade{};  // 10..10000
  LargestFilesBy maiores_por{};
  bool hardlinks{};
  bool coluna_proprietario{};
  bool erros_ao_terminar{};
  bool incluir_ocultos{};
  std::vector<std::string> filtro_excluir;
  std::vector<std::string> filtro_incluir;
  std::array<ExportOptions, kReportFormatCount> export_options{};  // indexed by ReportFormat
  std::string csv_separador;  // exactly "tab", "," or ";"
  bool pdf_paisagem{};
  std::string email_para;
  std::string email_assunto;  // "%DATA%" stands for the date of sending
  ReportFormat email_formato{};
  bool sempre_admin{};
  StartAction ao_iniciar{};
  std::vector<std::string> caminhos_iniciais;  // at most 5
  bool inicio{};

  ExportOptions& options_for(ReportFormat f) { return export_options[static_cast<size_t>(f)]; }
  const ExportOptions& options_for(ReportFormat f) const { return export_options[static_cast<size_t>(f)]; }
  bool operator==(const Preferences&) const = default;
};

Preferences default_preferences();
Preferences clone_preferences(const Preferences& prefs);

// Key text to value text, as the profile stores it.
using PreferenceMap = std::map<std::string, std::string, std::less<>>;
// (key, value) in key-table order.
using PreferencePairs = std::vector<std::pair<std::string, std::string>>;

// Called once per key, in table order, with the field rendered as text. The
// visitor may read or replace the text; what it leaves is parsed back into
// the field (kept as it was when invalid). Even a visitor that leaves every
// text alone normalises the record (lists trimmed, bands sorted, ...).
using PreferenceVisitor = std::function<void(std::string_view key, std::string& text)>;
void visit_preferences(Preferences& prefs, const PreferenceVisitor& visitor);

// The defaults overlaid with every valid value of the map; unknown keys
// (the ribbon's "modo" and "unidade" among them) are ignored.
Preferences preferences_from_map(const PreferenceMap& map);
// The 108 pairs of a copy of the record; CR and LF in values become spaces.
PreferencePairs preferences_to_pairs(const Preferences& prefs);

// The options file: the 108 "key=value" lines in table order, joined with LF,
// no final LF.
std::string export_options_text(const Preferences& prefs);
// Reads an options text; keys it lacks keep their defaults. The caller decides
// whether the text is an options file at all and what not to take from it.
Preferences import_options_text(std::string_view text);

// The lines of a profile or options text, split at LF; a CR right before an
// LF goes with it (a CR ending an unterminated last line stays).
std::vector<std::string_view> split_lf_lines(std::string_view text);
// "key=value" lines split at their first "=", neither side trimmed; lines
// without "=" are skipped and a repeated key takes the later value.
PreferenceMap parse_key_value_lines(std::string_view text);

// A plain decimal integer as the preference and profile files write it: one
// optional "+" ("-" too for a signed type), then digits only; nothing on
// overflow or on any other character. For uint32_t, int64_t and uint64_t.
template <class Int>
std::optional<Int> parse_plain_integer(std::string_view text);

// The "|" list codec: entries trimmed of Unicode white space, empty ones left out.
std::vector<std::string> parse_pipe_list(std::string_view text);
// Drops values outside 0..36500, adds 0, sorts, removes repeats and keeps the
// first 12; nothing when fewer than 2 values remain.
std::optional<AgeBands> normalize_age_bands(std::vector<int64_t> days);

// The ribbon's size mode and unit, stored beside the table's keys.
inline constexpr std::string_view kSizeMetricKey = "modo";
inline constexpr std::string_view kSizeUnitKey = "unidade";
// "tamanho", "alocado", "arquivos", "porcentagem"; any other text is Alocado.
const char* size_metric_word(SizeMetric metric);
SizeMetric parse_size_metric(std::string_view word);
// "Auto", "GB", "MB", "KB"; any other text is Auto.
const char* size_unit_word(SizeUnit unit);
SizeUnit parse_size_unit(std::string_view word);

}  // namespace tarnwick
