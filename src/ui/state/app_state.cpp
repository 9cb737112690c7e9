#include "ui/state/app_state.h"

#include <cstdio>

#include "base/text.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "ui/jobs/move_job.h"

namespace tarnwick {

AppState::AppState() : temporaries(std::make_shared<TemporaryFiles>()) {}

AppState::~AppState() {
  // The jobs raise their own flags as they go; the scan is shared with its
  // thread and needs telling.
  if (analysis) cancel_scan(*analysis);
  if (splash) close_splash(*splash);
}

void show_message(AppState& state, std::string_view title, std::string_view text) {
  show_message_owned_text(state, title, std::string(text));
}

Notice bounded_notice(std::string_view title, std::string&& text) {
  if (text.size() > kNoticeTextLimit) text = cut_text(text, kNoticeTextLimit);
  return Notice{cut_text(title, kNoticeTextLimit), std::move(text)};
}

void show_message_owned_text(AppState& state, std::string_view title, std::string&& text) {
  Notice notice = bounded_notice(title, std::move(text));
  if (!state.notice) {
    state.notice = std::move(notice);
    return;
  }
  if (*state.notice == notice) return;
  for (const Notice& waiting : state.notice_queue)
    if (waiting == notice) return;
  state.notice_queue.push_back(std::move(notice));
}

void promote_next_notice(AppState& state) {
  if (state.notice || state.notice_queue.empty()) return;
  state.notice = std::move(state.notice_queue.front());
  state.notice_queue.pop_front();
}

bool refuse_while_recycling(AppState& state) {
  if (!state.jobs.running(JobKind::Move)) return false;
  show_message(state, "Aguarde", "Espere a movimentação para a Lixeira terminar.");
  return true;
}

bool is_scanning(const AppState& state) { return state.analysis && !is_scan_done(*state.analysis); }

std::string unwritten_at_close_text(const std::string& file) {
  return display_text(file) +
         ": o arquivo não foi gravado, porque o programa foi fechado antes do fim da gravação; o "
         "arquivo anterior ficou como estava";
}

bool finish_work_at_close(AppState& state, std::chrono::steady_clock::time_point deadline) {
  // The scan is the analysis's: nobody waits for its totals now.
  if (state.analysis) cancel_scan(*state.analysis);
  keep_queued_moves(std::move(state.recycle_queue));
  state.recycle_queue.clear();
  const bool finished = state.jobs.close(deadline);
  // A file not written by now never will be; the process may end under its
  // writer, which the removal leaves nothing to finish.
  state.temporaries->remove_all();
  // The window is gone: what can still be said of a file cut short goes
  // where a terminal or the session's log shows it.
  for (const std::string& file : state.jobs.unwritten_files())
    std::fprintf(stderr, "Tarnwick: %s\n", unwritten_at_close_text(file).c_str());
  return finished;
}

}  // namespace tarnwick
