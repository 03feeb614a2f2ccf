#include "reports/report_output.hpp"

#include <string>

namespace q58::reports {

namespace fs = std::filesystem;

fs::path next_report_name(const fs::path& folder) {
    // A name is free only while neither the report nor its PDF is there: an earlier PDF whose
    // DOCX was moved away or deleted is an earlier report too, and the conversion would replace it.
    auto taken = [](const fs::path& docx) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(docx, ec)) || fs::exists(fs::symlink_status(pdf_name_for(docx), ec));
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
