// The statistics pages of the central area, one file each: Extensões,
// Usuários, Idade dos arquivos, Arquivos principais, Histórico and
// Comparação. Drawn by show_view with the tree under the frame's read lock.
#pragma once

#include "commands.h"
#include "views/stats_rows.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

void extensions_page(AppState& state, const Tree& tree, CommandQueue& queue);
void owners_page(AppState& state, const Tree& tree, CommandQueue& queue);
void ages_page(AppState& state, const Tree& tree, CommandQueue& queue);
void largest_page(AppState& state, const Tree& tree, CommandQueue& queue);
void history_page(AppState& state, const Tree& tree, CommandQueue& queue);
void comparison_page(AppState& state, const Tree& tree, CommandQueue& queue);

// Starts the owners computation of the current folder (the GUI thread only
// reads the folder's file count) and makes it the state's, which cancels
// one that ran; a thread that cannot start raises a message instead.
void start_owners_job(AppState& state, const Tree& tree, OwnerNameLookup lookup = system_owner_lookup());
// Takes the running computation's totals once they have come; one that
// ended without sending any (it failed) is dropped with a message, so its
// progress row goes. Call each frame the Usuários page is drawn.
void take_owners_result(AppState& state);

}  // namespace tarnwick
