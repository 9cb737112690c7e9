// Writers not yet available in this build; each answers with an error.
#include "report_writers.h"

namespace tarnwick {
namespace {
void unavailable(ByteSink& out) { out.write("formato ainda não disponível\n"); }
}  // namespace

void export_csv_report(const Report&, ByteSink& out) { unavailable(out); }
void export_text_report(const Report&, ByteSink& out) { unavailable(out); }
void export_xml_report(const Report&, ByteSink& out) { unavailable(out); }
void export_html_report(const Report&, bool, ByteSink& out) { unavailable(out); }

}  // namespace tarnwick
