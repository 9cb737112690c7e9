// A real window that shows the folder list of a small analysis and saves a
// picture of it: table_window <file.png> <escuro|claro> <compacta: 0|1>.
// Run by the folder list's window test under a virtual display.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/tree_builder.h"
#include "ui/frame/screenshot.h"
#include "ui/panels/table.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"

using namespace tarnwick;

namespace {

// Builds the root's entries, with sizes in MiB and times in whole days around t; some names hold
// printf specifiers, an ImGui "##" id marker, a newline and tab, or a long text.
Tree list_tree() {
  const int64_t day = 86400, t = 1718000000;
  const uint64_t mib = 1 << 20;
  testing::BuiltTree built = testing::build_tree({
      {"Fotos/praia.jpg", 300 * mib, t, UINT64_MAX, t + day},
      {"Documentos/anual.pdf", 80 * mib, t - 40 * day, UINT64_MAX, t},
      {"foto##2024.jpg", 12 * mib, t - 3 * day, UINT64_MAX, t - day},
      {"%s%n.txt", 4096, t - 400 * day, UINT64_MAX, 0},
      {"linha\nnova\ttab.txt", 700, t, UINT64_MAX, t},
      {"segredo.bin", 5 * mib, t, UINT64_MAX, t, 0, kCompressed | kHidden},
      {"um arquivo com um nome bem comprido para ver o corte com reticências.log", 2 * mib, t},
      {"vazia/", 0},
      {"atalho/", 0},
  });
  // Replaces the flags of "atalho" so that it is a folder that is also a link and unreadable.
  built.tree.set_flags(built.id("atalho"), kFolder | kLink | kUnreadable);
  return std::move(built.tree);
}

class TableWindow : public ShellApp {
 public:
  // Sets up the Especialista mode with the owner column and a cost per GB, loads the tree, sorts
  // the root's children and selects the second and third of them.
  TableWindow(std::string out, bool dark, bool compact) : out_(std::move(out)) {
    install_fonts_and_styles();
    ImGui::GetStyle() = make_style(dark);
    state_.dark = dark;
    state_.prefs = default_preferences();
    state_.prefs.modo_aplicacao = AppMode::Especialista;
    state_.prefs.coluna_proprietario = true;
    state_.prefs.custo_por_gb = 0.35;
    state_.prefs.linha_compacta = compact;
    state_.analysis = wrap_loaded_tree(list_tree());
    // Points into the analysis that state_ owns, so it is used only while state_ lives.
    tree_ = &*state_.analysis->tree->read();
    // Node 0 is the root; its children become the table's rows.
    ids_ = tree_->children(0).to_vector();
    sort_node_list(*tree_, ids_, state_.detail_sort, state_.metric);
    state_.selection = {ids_[1], ids_[2]};
  }

  void update(Toolkit& toolkit) override {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##lista", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const std::vector<ListColumn> columns = detail_columns(state_.prefs);
    // The table draws the rows in ids_ and returns a sort with a direction only when the user
    // changed the sort.
    const ListSort change =
        build_folder_table(state_, *tree_, "detalhes", columns, ids_, state_.detail_sort, 0, queue_);
    if (change.direction != kNoSorting) state_.detail_sort = change;
    ImGui::End();
    // Commands from the table are dropped each frame, so no click changes the tree being pictured.
    queue_.clear();
    // Asks for a repaint every 10 ms, so frames keep coming without input and frames_ reaches 30.
    toolkit.window.request_repaint(std::chrono::milliseconds(10));
    // The capture is requested on frame 30, and a failed image or a failed write sets status_ to
    // 1.
    if (++frames_ == 30) {
      toolkit.window.capture = [this](Result<RgbaImage, std::string> image) {
        if (!image.ok() || !write_screenshot(out_, image.value()).ok()) status_ = 1;
      };
    }
    // Closes the window one frame later, exiting with status_ as it stands then.
    if (frames_ == 31) {
      toolkit.window.close = true;
      toolkit.window.exit_status = status_;
    }
  }

 private:
  std::string out_;
  AppState state_;
  const Tree* tree_ = nullptr;
  std::vector<NodeId> ids_;
  CommandQueue queue_;
  int frames_ = 0;
  int status_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, which keeps it apart from the 1 returned for a window
  // error.
  if (argc != 4) {
    std::fprintf(stderr, "uso: table_window arquivo.png escuro|claro 0|1\n");
    return 2;
  }
  const std::string out = argv[1];
  // Any word other than "escuro" gives the light style; only "1" gives compact rows.
  const bool dark = std::strcmp(argv[2], "escuro") == 0;
  const bool compact = std::strcmp(argv[3], "1") == 0;
  WindowOptions options;
  options.title = "Tarnwick";
  options.app_id = "tarnwick";
  options.min_width = 820;
  options.min_height = 400;
  options.width = 1213;
  options.height = 420;
  options.background = true;
  auto result = run_native(options, [&](Toolkit&) { return std::make_unique<TableWindow>(out, dark, compact); });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return *result;
}
