// The statistics pages of the central area, one file each: Extensões,
// Usuários, Idade dos arquivos, Arquivos principais, Histórico and
// Comparação. Drawn by show_view with the tree under the frame's read lock.
#pragma once

#include "ui/commands/commands.h"
#include "ui/jobs/owners_job.h"
#include "ui/views/stats_rows.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

void extensions_page(AppState& state, const Tree& tree, CommandQueue& queue);
void owners_page(AppState& state, const Tree& tree, CommandQueue& queue);
void ages_page(AppState& state, const Tree& tree, CommandQueue& queue);
void largest_page(AppState& state, const Tree& tree, CommandQueue& queue);
void history_page(AppState& state, const Tree& tree, CommandQueue& queue);
void comparison_page(AppState& state, const Tree& tree, CommandQueue& queue);

// Abandons a running computation and drops the totals: the state is idle,
// reset now.
void reset_owners(AppState& state);

}  // namespace tarnwick
