// The program the killed-conversion test starts: converts a document with the given converter
// program and settings home, and says "converting" first; with "parts" last, as a document of
// three parts laid out side by side. The test kills it while it converts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "reports/ui/document_converter.hpp"

namespace {

class ThreeParts : public q58::reports::DocumentParts {
public:
    int count() const override { return 3; }
    int pages(int) const override { return 1; }
    void write(int k, int, int, const std::filesystem::path& path) const override {
        std::ofstream(path) << "part " << k;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool parts = argc == 6 && std::string(argv[5]) == "parts";
    if (argc != 5 && !parts) {
        std::fprintf(stderr, "usage: q58_pdf_conversion_child CONVERTER PROFILE_HOME DOCX PDF [parts]\n");
        return 2;
    }
    using namespace std::chrono_literals;
    q58::reports::ui::SofficeConverter converter(QString::fromLocal8Bit(argv[1]), 600s, argv[2]);
    converter.set_parts_at_once(3);
    std::printf("converting\n");
    std::fflush(stdout);
    const auto result = parts ? converter.convert_parts(argv[3], ThreeParts(), argv[4]) : converter.convert(argv[3], argv[4]);
    std::printf("ended: %s\n", result.message.c_str());
    return result.ok() ? 0 : 1;
}
