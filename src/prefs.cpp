#include "prefs.h"

namespace tarnwick {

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

}  // namespace tarnwick
