#include "ui/shell/system_fonts.h"

#include <fontconfig/fontconfig.h>

namespace tarnwick {
namespace {

std::optional<std::string> match_file(FcConfig* config, const char* family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  std::optional<std::string> file;
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

SystemFontFiles system_font_files() {
  SystemFontFiles files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  files.regular = match_file(config, "sans-serif", FC_WEIGHT_REGULAR);
  files.bold = match_file(config, "sans-serif", FC_WEIGHT_BOLD);
  files.monospace = match_file(config, "monospace", FC_WEIGHT_REGULAR);
  FcConfigDestroy(config);
  return files;
}

}  // namespace tarnwick
