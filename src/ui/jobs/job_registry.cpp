#include "ui/jobs/job_registry.h"

#include <algorithm>
#include <array>

#include "base/invariant.h"

namespace tarnwick {

namespace {

using enum OnCommand;
// One row per kind, in JobKind's order; a kind added without its row fails
// the check below.
constexpr std::array<JobRules, kJobKindCount> kJobRules{{
    // A move, once confirmed, runs to its end, also past the close.
    {JobKind::Move, "lixeira", Keep, Keep, AtClose::Finish},
    {JobKind::Refresh, "atualizar", Drop, Drop, AtClose::Drop},
    {JobKind::Comparison, "comparar", Drop, Drop, AtClose::Drop},
    // A file the user asked for is written to its end and says so: Stop is
    // for the analysis and its searches, and an Esc meant for a menu just
    // closed must not cost the user the file. Only the close, at its limit,
    // cuts one short; the earlier file then stays as it was.
    {JobKind::Save, "salvar", Keep, Keep, AtClose::Finish},
    {JobKind::Load, "carregar", Drop, Drop, AtClose::Drop},
    {JobKind::Export, "exportar", Keep, Keep, AtClose::Finish},
    // Nobody would see a page or a draft opened after the close.
    {JobKind::PageOrDraft, "pagina-rascunho", Keep, Keep, AtClose::Drop},
    {JobKind::HandOff, "entregar", Keep, Keep, AtClose::Drop},
    // The analysis it starts is the user's next one, whatever ran before.
    {JobKind::PathList, "lista-caminhos", Drop, Keep, AtClose::Drop},
    {JobKind::Statistics, "estatisticas", Drop, Drop, AtClose::Drop},
    {JobKind::Search, "busca", Drop, Drop, AtClose::Drop},
    // A sort only orders what the list shows: Stop has no say in it.
    {JobKind::Sort, "ordenar", Keep, Drop, AtClose::Drop},
    {JobKind::Duplicates, "duplicados", Drop, Drop, AtClose::Drop},
    {JobKind::Owners, "proprietarios", Drop, Drop, AtClose::Drop},
    // What it checked belongs to the analysis shown.
    {JobKind::TrashCheck, "lixeira-checar", Drop, Drop, AtClose::Drop},
}};
static_assert(
    [] {
      for (size_t k = 0; k < kJobKindCount; ++k) {
        const JobRules& row = kJobRules[k];
        if (static_cast<size_t>(row.kind) != k || row.thread_name == nullptr) return false;
        size_t length = 0;
        while (row.thread_name[length] != '\0') ++length;
        if (length == 0 || length > 15) return false;
      }
      return true;
    }(),
    "one row of rules per job kind, at its kind's value, with a thread name of 1 to 15 bytes");

}  // namespace

const JobRules& job_rules(JobKind kind) {
  const size_t k = static_cast<size_t>(kind);
  invariant(k < kJobKindCount, "a job kind in range");
  return kJobRules[k];
}

JobRegistry::JobRegistry() = default;
JobRegistry::~JobRegistry() = default;

void JobRegistry::drop(RunningJob& job) {
  job.thread_.raise_cancel();
  job.dropped_ = true;
  if (walking_ == 0) sweep();
}

void JobRegistry::sweep() {
  std::erase_if(jobs_, [](const std::unique_ptr<RunningJob>& job) { return job->dropped_; });
}

bool JobRegistry::running(JobKind kind) const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& job) { return !job->dropped_ && job->kind_ == kind; });
}

bool JobRegistry::empty() const {
  return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->dropped_; });
}

bool JobRegistry::wants_frames(const AppState& state) const {
  return std::any_of(jobs_.begin(), jobs_.end(),
                     [&](const auto& job) { return !job->dropped_ && job->wants_frames(state); });
}

bool JobRegistry::stoppable() const {
  return std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
    return !job->dropped_ && job_rules(job->kind_).on_stop != OnCommand::Keep && !job->thread_.cancelled();
  });
}

void JobRegistry::step(AppState& state, Toolkit& toolkit) {
  const Walk walk(*this);
  for (size_t k = 0; k < kJobKindCount; ++k) {
    // By index: a step may add jobs (the next move) or drop some.
    for (size_t i = 0; i < jobs_.size(); ++i) {
      RunningJob* job = jobs_[i].get();
      if (job->dropped_ || static_cast<size_t>(job->kind_) != k) continue;
      if (!job->step(state, toolkit)) drop(*job);
    }
  }
}

void JobRegistry::stop(AppState& state) {
  const Walk walk(*this);
  for (size_t i = 0; i < jobs_.size(); ++i) {
    RunningJob& job = *jobs_[i];
    if (job.dropped_) continue;
    const OnCommand fate = job_rules(job.kind_).on_stop;
    if (fate == OnCommand::Keep) continue;
    job.thread_.raise_cancel();
    job.stopped(state);
    if (fate == OnCommand::Drop) drop(job);
  }
}

void JobRegistry::reset(AppState&) {
  const Walk walk(*this);
  for (size_t i = 0; i < jobs_.size(); ++i) {
    RunningJob& job = *jobs_[i];
    if (job.dropped_) continue;
    const OnCommand fate = job_rules(job.kind_).on_reset;
    if (fate == OnCommand::Cancel) job.thread_.raise_cancel();
    if (fate == OnCommand::Drop) drop(job);
  }
}

bool JobRegistry::close(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds grace) {
  {
    const Walk walk(*this);
    for (size_t i = 0; i < jobs_.size(); ++i)
      if (RunningJob& job = *jobs_[i]; job_rules(job.kind_).at_close == AtClose::Drop) drop(job);
  }
  // The jobs left are waited for, those that started first first; they run
  // side by side meanwhile, so one deadline serves them all.
  const auto now = std::chrono::steady_clock::now();
  const auto told_at = deadline - std::min<std::chrono::steady_clock::duration>(grace, (deadline - now) / 2);
  bool all_done = true;
  for (auto& job : jobs_) {
    if (job->dropped_ || job->wait_until(told_at)) continue;
    // Cut short between two writes: the file being written is removed and
    // an earlier one stays as it was.
    job->thread_.raise_cancel();
    job->cut_short_ = true;
    all_done = false;
  }
  for (auto& job : jobs_)
    if (!job->dropped_) job->wait_until(deadline);
  return all_done;
}

std::vector<std::string> JobRegistry::unwritten_files() {
  std::vector<std::string> files;
  for (auto& job : jobs_)
    if (!job->dropped_ && job->cut_short_)
      if (std::string file = job->unwritten_file(); !file.empty()) files.push_back(std::move(file));
  return files;
}

}  // namespace tarnwick
