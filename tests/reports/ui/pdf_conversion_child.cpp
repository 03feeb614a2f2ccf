// The program the killed-conversion test starts: converts a document with the given converter
// program and settings home, and says "converting" first. The test kills it while it converts.
#include <cstdio>
#include <filesystem>

#include "reports/ui/document_converter.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: q58_pdf_conversion_child CONVERTER PROFILE_HOME DOCX PDF\n");
        return 2;
    }
    using namespace std::chrono_literals;
    q58::reports::ui::SofficeConverter converter(QString::fromLocal8Bit(argv[1]), 600s, argv[2]);
    std::printf("converting\n");
    std::fflush(stdout);
    const auto result = converter.convert(argv[3], argv[4]);
    std::printf("ended: %s\n", result.message.c_str());
    return result.ok() ? 0 : 1;
}
