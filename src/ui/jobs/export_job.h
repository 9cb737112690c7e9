// Reports, CSV lists, the printable page and the e-mail draft being
// written: what the job hands back and its records, one for each kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/result.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// What an export job hands back: nothing when its file was written, else
// the text of the notice that says why not.
using ExportMessage = Result<Ok, std::string>;

// What the job step says once the file is written: where it was saved, or
// how the printable page or the e-mail draft fared with the desktop.
enum class ExportEnding : uint8_t { Notice, OpenPrintablePage, OpenEmailDraft };

// The page or draft a job wrote and handed to the desktop, set on its
// thread before it sends.
struct HandedFile {
  std::string path;
  bool opened = false;  // a program took it
};

// One export under way; dropping it raises its cancel flag, and a job that
// sees it before its file is replaced leaves the file as it was and sends
// nothing. A file the user chose is of kind Export, a page or draft of kind
// PageOrDraft.
class ExportJob : public ChannelJob<ExportMessage> {
 public:
  // "Exportação concluída" naming the file, "Falha ao exportar" with why,
  // or how the page or draft fared with the desktop. Stop leaves an export
  // alone; one dropped (a page or draft at the close) says nothing.
  bool step(AppState& state, Toolkit& toolkit) override;
  std::string unwritten_file() override;

  std::string path;  // the file chosen; empty for a page or draft the job names
  ExportEnding ending = ExportEnding::Notice;
  std::shared_ptr<HandedFile> written;

 protected:
  ExportJob(JobKind kind, JobHandle<ExportMessage> handle, std::string path, ExportEnding ending,
            std::shared_ptr<HandedFile> written)
      : ChannelJob(kind, std::move(handle)), path(std::move(path)), ending(ending), written(std::move(written)) {}
};

// A report or list written to the file the user chose.
class FileExportJob final : public ExportJob {
 public:
  static constexpr JobKind kKind = JobKind::Export;
  FileExportJob(JobHandle<ExportMessage> handle, std::string path)
      : ExportJob(kKind, std::move(handle), std::move(path), ExportEnding::Notice, nullptr) {}
};

// The printable page or the e-mail draft, written where the job names it and
// handed to the desktop.
class PageOrDraftJob final : public ExportJob {
 public:
  static constexpr JobKind kKind = JobKind::PageOrDraft;
  PageOrDraftJob(JobHandle<ExportMessage> handle, ExportEnding ending, std::shared_ptr<HandedFile> written)
      : ExportJob(kKind, std::move(handle), {}, ending, std::move(written)) {}
};

// The title of the notice of an export that failed.
const char* export_failure_title(ExportEnding ending);

}  // namespace tarnwick
