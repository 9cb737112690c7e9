#include "settings/prefs.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <span>
#include <system_error>

#include "base/text.h"
#include "base/winutil.h"

namespace tarnwick {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view kAppModeWords[] = {"simples", "normal", "especialista"};
constexpr std::string_view kThemeWords[] = {"escuro", "claro", "auto"};
constexpr std::string_view kDateFormatWords[] = {"data", "minutos", "segundos"};
constexpr std::string_view kTreeBarColorWords[] = {"tema", "azul", "verde", "cinza"};
constexpr std::string_view kAgeDateKindWords[] = {"modificacao", "acesso", "criacao"};
constexpr std::string_view kChartKindWords[] = {"mapa", "barras", "pizza"};
constexpr std::string_view kLargestFilesByWords[] = {"modo", "tamanho", "alocado"};
constexpr std::string_view kStartActionWords[] = {"nada", "ultima", "caminhos"};
constexpr std::string_view kExportDepthWords[] = {"visivel", "tudo", "nivel"};
constexpr std::string_view kExportContentWords[] = {"pastas", "agrupado", "arquivos"};
constexpr std::string_view kCsvSeparators[] = {"tab", ",", ";"};
constexpr const char* kSizeMetricWords[] = {"tamanho", "alocado", "arquivos", "porcentagem"};
constexpr const char* kSizeUnitWords[] = {"Auto", "GB", "MB", "KB"};

constexpr size_t kMaxStartPaths = 5;
constexpr int64_t kMaxAgeDays = 36500;
constexpr size_t kMaxAgeBands = 12;

std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

template <class Container>
std::string join(const Container& items, char separator) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(separator);
    first = false;
    out += item;
  }
  return out;
}

// The usual decimal syntax with an optional sign and exponent; "inf" and
// "nan" parse too (and the range check then refuses them). No "," decimals.
std::optional<double> parse_real(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The shortest text that reads back exactly, in fixed notation: an exponent
// would be refused by the people who hand-edit the file, and by nothing else.
std::string render_real(double value) {
  char buf[512];  // the longest fixed form of a double is about 330 characters
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string render_groups(const std::vector<FileTypeGroup>& groups) {
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) out.push_back('#');
    for (char c : groups[i].name) out.push_back(c == ':' || c == '#' ? ' ' : c);
    out.push_back(':');
    out += join(groups[i].extensions, ',');
  }
  return out;
}

// One "name:ext,ext" entry; nothing for an entry without ":".
std::optional<FileTypeGroup> next_group_entry(std::string_view field) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  FileTypeGroup group{std::string(field.substr(0, colon)), {}};
  for (std::string_view ext : split_at(field.substr(colon + 1), ','))
    if (!ext.empty()) group.extensions.emplace_back(ext);
  return group;
}

std::vector<FileTypeGroup> parse_groups(std::string_view text) {
  std::vector<FileTypeGroup> groups;
  for (std::string_view field : split_at(text, '#'))
    if (auto group = next_group_entry(field)) groups.push_back(std::move(*group));
  return groups;
}

std::string render_bands(const AgeBands& bands) {
  std::string out;
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(bands[i]);
  }
  return out;
}

std::optional<AgeBands> parse_bands(std::string_view text) {
  std::vector<int64_t> days;
  for (std::string_view field : split_at(text, ','))
    if (auto d = parse_plain_integer<int64_t>(field)) days.push_back(*d);
  return normalize_age_bands(std::move(days));
}

// One walk over the key table: every codec renders its field, lets the
// visitor see the text, and stores back only what parses and lies in range.
class TableWalk {
 public:
  explicit TableWalk(const PreferenceVisitor& visitor) : visitor_(visitor) {}

  void boolean(std::string_view key, bool& field) { two_words(key, field, "sim", "nao"); }

  void two_words(std::string_view key, bool& field, std::string_view if_true, std::string_view if_false) {
    std::string text(field ? if_true : if_false);
    visitor_(key, text);
    if (text == if_true) field = true;
    if (text == if_false) field = false;
  }

  template <class Enum>
  void words(std::string_view key, Enum& field, Words words) {
    const size_t current = static_cast<size_t>(field);
    std::string text(current < words.size() ? words[current] : std::string_view());
    visitor_(key, text);
    for (size_t i = 0; i < words.size(); ++i)
      if (text == words[i]) field = static_cast<Enum>(i);
  }

  void integer(std::string_view key, uint32_t& field, uint32_t min, uint32_t max) {
    std::string text = std::to_string(field);
    visitor_(key, text);
    if (auto v = parse_plain_integer<uint32_t>(text); v && *v >= min && *v <= max) field = *v;
  }

  void real(std::string_view key, double& field, double min, double max) {
    std::string text = render_real(field);
    visitor_(key, text);
    // The comparison also refuses NaN; a "-0" is kept as plain 0.
    if (auto v = parse_real(text); v && *v >= min && *v <= max) field = *v == 0 ? 0.0 : *v;
  }

  void fixed_texts(std::string_view key, std::string& field, Words accepted) {
    std::string text = field;
    visitor_(key, text);
    if (std::find(accepted.begin(), accepted.end(), text) != accepted.end()) field = std::move(text);
  }

  void free_text(std::string_view key, std::string& field) { visitor_(key, field); }

  void format_word(std::string_view key, ReportFormat& field) {
    std::string text = report_format_word(field);
    visitor_(key, text);
    if (const uint8_t f = parse_report_format(text); f != 255) field = static_cast<ReportFormat>(f);
  }

  void pipe_list(std::string_view key, std::vector<std::string>& field, size_t max_entries) {
    std::string text = join(field, '|');
    visitor_(key, text);
    field = parse_pipe_list(text);
    if (field.size() > max_entries) field.resize(max_entries);
  }

  void groups(std::string_view key, std::vector<FileTypeGroup>& field) {
    std::string text = render_groups(field);
    visitor_(key, text);
    field = parse_groups(text);
  }

  void bands(std::string_view key, AgeBands& field) {
    std::string text = render_bands(field);
    visitor_(key, text);
    if (auto bands = parse_bands(text)) field = std::move(*bands);
  }

 private:
  const PreferenceVisitor& visitor_;
};

void walk_export_options(TableWalk& w, ReportFormat format, ExportOptions& o) {
  const std::string prefix = std::string("exp_") + report_format_word(format) + "_";
  w.words(prefix + "profundidade", o.profundidade, kExportDepthWords);
  w.integer(prefix + "nivel", o.nivel, 1, 100);
  w.integer(prefix + "minimo_mb", o.minimo_mb, 0, 100000000);
  w.words(prefix + "conteudo", o.conteudo, kExportContentWords);
  w.boolean(prefix + "resumo", o.resumo);
  w.boolean(prefix + "unidades", o.unidades);
  w.boolean(prefix + "extensoes", o.extensoes);
  w.boolean(prefix + "maiores", o.maiores);
}

}  // namespace

std::vector<FileTypeGroup> builtin_file_type_groups() {
  return {
      {"Vídeos", {"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm", "m4v", "mpg", "mpeg", "ts", "vob"}},
      {"Imagens",
       {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "heic", "svg", "psd", "raw", "cr2", "nef", "ico"}},
      {"Áudio", {"mp3", "wav", "flac", "aac", "ogg", "m4a", "wma", "opus", "mid"}},
      {"Documentos",
       {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "txt", "rtf", "csv", "md", "epub"}},
      {"Compactados e imagens de disco",
       {"zip", "rar", "7z", "gz", "tar", "bz2", "xz", "zst", "cab", "iso", "img", "vhd", "vhdx", "vmdk", "wim"}},
      {"Programas e sistema",
       {"exe", "dll", "sys", "msi", "msix", "so", "deb", "rpm", "apk", "jar", "bin", "dat", "msu", "efi", "mui"}},
      {"Código e web", {"rs",   "c",    "cpp", "h",   "hpp", "cs",  "java", "py",  "js",   "tsx",  "jsx",
                        "html", "htm",  "css", "json", "xml", "yml", "yaml", "toml", "sql", "php", "go"}},
      {"Temporários e registros", {"tmp", "temp", "log", "bak", "old", "dmp", "cache", "etl"}},
  };
}

AgeBands default_age_bands() { return {0, 30, 91, 182, 365, 730, 1095}; }

const char* report_format_word(ReportFormat format) {
  return static_cast<size_t>(format) < kReportFormatCount ? report_format_row(format).word : "";
}

uint8_t parse_report_format(std::string_view word) {
  for (size_t i = 0; i < kReportFormatCount; ++i)
    if (word == kReportFormats[i].word) return static_cast<uint8_t>(i);
  return 255;
}

Preferences default_preferences() {
  Preferences p;
  p.modo_aplicacao = AppMode::Normal;
  p.tema = Theme::Escuro;
  p.linha_compacta = false;
  p.comprimidos_azul = true;
  p.caminhos_longos = false;
  p.caminho_longo_tamanho = 260;
  p.negrito = true;
  p.negrito_valor = 15;
  p.negrito_unidade = false;
  p.formato_data = DateFormat::Data;
  p.formato_usuario = false;
  p.custo_por_gb = 0;
  p.recentes = 10;
  p.atualizar_durante = true;
  p.arvore_arquivos = false;
  p.arvore_expandir_grupos = false;
  p.arvore_barras = true;
  p.arvore_cor = TreeBarColor::Tema;
  p.arvore_dicas = false;
  p.grupos = builtin_file_type_groups();
  p.idade_data = AgeDateKind::Modificacao;
  p.idade_faixas = default_age_bands();
  p.grafico = ChartKind::Mapa;
  p.grafico_itens = 40;
  p.grafico_rotulos = true;
  p.grafico_legenda = false;
  p.grafico_espaco_livre = false;
  p.maiores_quantidade = 100;
  p.maiores_por = LargestFilesBy::Modo;
  p.hardlinks = false;
  p.coluna_proprietario = true;
  p.erros_ao_terminar = false;
  p.incluir_ocultos = true;
  for (size_t i = 0; i < kReportFormatCount; ++i) {
    const auto f = static_cast<ReportFormat>(i);
    ExportOptions& o = p.options_for(f);
    o = ExportOptions{};
    if (f == ReportFormat::Impressora || f == ReportFormat::Pdf) o.profundidade = ExportDepth::Nivel;
  }
  p.csv_separador = ";";
  p.pdf_paisagem = true;
  p.email_assunto = "Relatório de espaço em disco - %DATA%";
  p.email_formato = ReportFormat::Pdf;
  p.sempre_admin = false;
  p.ao_iniciar = StartAction::Nada;
  p.inicio = true;
  return p;
}

Preferences clone_preferences(const Preferences& prefs) { return prefs; }

void visit_preferences(Preferences& p, const PreferenceVisitor& visitor) {
  TableWalk w(visitor);
  w.words("modo_aplicacao", p.modo_aplicacao, kAppModeWords);
  w.words("tema", p.tema, kThemeWords);
  w.boolean("linha_compacta", p.linha_compacta);
  w.boolean("comprimidos_azul", p.comprimidos_azul);
  w.boolean("caminhos_longos", p.caminhos_longos);
  w.integer("caminho_longo_tamanho", p.caminho_longo_tamanho, 10, 32000);
  w.boolean("negrito", p.negrito);
  w.integer("negrito_valor", p.negrito_valor, 1, 1000000);
  w.two_words("negrito_unidade", p.negrito_unidade, "mb", "percentual");
  w.words("formato_data", p.formato_data, kDateFormatWords);
  w.two_words("formato_usuario", p.formato_usuario, "curto", "completo");
  w.real("custo_por_gb", p.custo_por_gb, 0, 1000000);
  w.integer("recentes", p.recentes, 0, 20);
  w.boolean("atualizar_durante", p.atualizar_durante);
  w.boolean("arvore_arquivos", p.arvore_arquivos);
  w.boolean("arvore_expandir_grupos", p.arvore_expandir_grupos);
  w.boolean("arvore_barras", p.arvore_barras);
  w.words("arvore_cor", p.arvore_cor, kTreeBarColorWords);
  w.boolean("arvore_dicas", p.arvore_dicas);
  w.groups("grupos", p.grupos);
  w.words("idade_data", p.idade_data, kAgeDateKindWords);
  w.bands("idade_faixas", p.idade_faixas);
  w.words("grafico", p.grafico, kChartKindWords);
  w.integer("grafico_itens", p.grafico_itens, 2, 200);
  w.boolean("grafico_rotulos", p.grafico_rotulos);
  w.boolean("grafico_legenda", p.grafico_legenda);
  w.boolean("grafico_espaco_livre", p.grafico_espaco_livre);
  w.integer("maiores_quantidade", p.maiores_quantidade, 10, 10000);
  w.words("maiores_por", p.maiores_por, kLargestFilesByWords);
  w.boolean("hardlinks", p.hardlinks);
  w.boolean("coluna_proprietario", p.coluna_proprietario);
  w.boolean("erros_ao_terminar", p.erros_ao_terminar);
  w.boolean("incluir_ocultos", p.incluir_ocultos);
  w.pipe_list("filtro_excluir", p.filtro_excluir, std::numeric_limits<size_t>::max());
  w.pipe_list("filtro_incluir", p.filtro_incluir, std::numeric_limits<size_t>::max());
  for (size_t i = 0; i < kReportFormatCount; ++i) walk_export_options(w, static_cast<ReportFormat>(i), p.export_options[i]);
  w.fixed_texts("csv_separador", p.csv_separador, kCsvSeparators);
  w.boolean("pdf_paisagem", p.pdf_paisagem);
  w.free_text("email_para", p.email_para);
  w.free_text("email_assunto", p.email_assunto);
  w.format_word("email_formato", p.email_formato);
  w.boolean("sempre_admin", p.sempre_admin);
  w.words("ao_iniciar", p.ao_iniciar, kStartActionWords);
  w.pipe_list("caminhos_iniciais", p.caminhos_iniciais, kMaxStartPaths);
  w.boolean("inicio", p.inicio);
}

Preferences preferences_from_map(const PreferenceMap& map) {
  Preferences p = default_preferences();
  // lookup_preference_value: a stored text replaces the rendered one.
  visit_preferences(p, [&](std::string_view key, std::string& text) {
    if (auto it = map.find(key); it != map.end()) text = it->second;
  });
  return p;
}

PreferencePairs preferences_to_pairs(const Preferences& prefs) {
  Preferences copy = clone_preferences(prefs);
  PreferencePairs pairs;
  pairs.reserve(108);
  // collect_preference_pair: a line break would end the line in every file
  // the pairs go to.
  visit_preferences(copy, [&](std::string_view key, std::string& text) {
    std::string value = text;
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    pairs.emplace_back(std::string(key), std::move(value));
  });
  return pairs;
}

std::string export_options_text(const Preferences& prefs) {
  std::string out;
  bool first = true;
  for (const auto& [key, value] : preferences_to_pairs(prefs)) {
    if (!first) out.push_back('\n');
    first = false;
    out += key;
    out.push_back('=');
    out += value;
  }
  return out;
}

Preferences import_options_text(std::string_view text) { return preferences_from_map(parse_key_value_lines(text)); }

std::vector<std::string_view> split_lf_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

PreferenceMap parse_key_value_lines(std::string_view text) {
  PreferenceMap map;
  for (std::string_view line : split_lf_lines(text)) {
    // A damaged line costs only itself: the rest of the file still loads, and
    // no field ever holds text that is not UTF-8.
    if (!is_valid_utf8(line)) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    map.insert_or_assign(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return map;
}

template <class Int>
std::optional<Int> parse_plain_integer(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  Int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || s.empty() || end != s.data() + s.size()) return std::nullopt;
  return value;
}
template std::optional<uint32_t> parse_plain_integer<uint32_t>(std::string_view);
template std::optional<int64_t> parse_plain_integer<int64_t>(std::string_view);
template std::optional<uint64_t> parse_plain_integer<uint64_t>(std::string_view);

std::vector<std::string> parse_pipe_list(std::string_view text) {
  std::vector<std::string> entries;
  for (std::string_view field : split_at(text, '|')) {
    const std::string_view trimmed = trim_unicode(field);
    if (!trimmed.empty()) entries.emplace_back(trimmed);
  }
  return entries;
}

std::optional<AgeBands> normalize_age_bands(std::vector<int64_t> days) {
  std::erase_if(days, [](int64_t d) { return d < 0 || d > kMaxAgeDays; });
  days.push_back(0);
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days.size() > kMaxAgeBands) days.resize(kMaxAgeBands);
  if (days.size() < 2) return std::nullopt;
  return days;
}

const char* size_metric_word(SizeMetric metric) {
  const size_t i = static_cast<size_t>(metric);
  return i < std::size(kSizeMetricWords) ? kSizeMetricWords[i] : kSizeMetricWords[1];
}

SizeMetric parse_size_metric(std::string_view word) {
  for (size_t i = 0; i < std::size(kSizeMetricWords); ++i)
    if (word == kSizeMetricWords[i]) return static_cast<SizeMetric>(i);
  return SizeMetric::Alocado;
}

const char* size_unit_word(SizeUnit unit) {
  const size_t i = static_cast<size_t>(unit);
  return i < std::size(kSizeUnitWords) ? kSizeUnitWords[i] : kSizeUnitWords[0];
}

SizeUnit parse_size_unit(std::string_view word) {
  for (size_t i = 0; i < std::size(kSizeUnitWords); ++i)
    if (word == kSizeUnitWords[i]) return static_cast<SizeUnit>(i);
  return SizeUnit::Auto;
}

}  // namespace tarnwick
