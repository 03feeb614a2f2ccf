#include "reports/report_output.hpp"

#include <string>

namespace q58::reports {

namespace fs = std::filesystem;

fs::path next_report_name(const fs::path& folder) {
    auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec));
    };
    fs::path candidate = folder / "Raport.docx";
    if (!taken(candidate)) return candidate;
    candidate = folder / "Raport2.docx";
    for (int n = 3; taken(candidate); ++n) candidate = folder / ("Raport_" + std::to_string(n) + ".docx");
    return candidate;
}

fs::path pdf_name_for(const fs::path& docx) {
    fs::path pdf = docx;
    pdf.replace_extension(".pdf");
    return pdf;
}

}  // namespace q58::reports
