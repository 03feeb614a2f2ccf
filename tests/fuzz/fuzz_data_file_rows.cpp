// Data files: the rows of a container after decryption (the first byte picks the row), the
// decoders of spectrum and calibration contents, and Fernet tokens (the whole input as a token).
#include <cstdint>
#include <string>

#include "foundations/storage/data_file.hpp"
#include "foundations/storage/data_file_contents.hpp"
#include "foundations/storage/fernet.hpp"

using namespace q58::foundations;

namespace {
const std::string kKey = "rTA0BPpA8H7P2nJz9o2oH9H2i0Cw7dXaWm4m3qS5yFk=";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)decrypt_data(bytes, kKey);
    } catch (const FernetError&) {
    }
    if (size == 0) return 0;
    static const char* const kNames[] = {"Info List", "Wavelenghts", "Values", "Other"};
    DataFileContent content;
    try {
        decode_row(content, kNames[data[0] % 4], bytes.substr(1), "fuzz.sepctr");
    } catch (const DataFileError&) {
        return 0;
    }
    try {
        (void)info_rows_from_notation(content.info_list);
    } catch (const NotationError&) {
    }
    try {
        (void)calibration_info_from_notation(content.info_list);
    } catch (const NotationError&) {
    }
    for (const NotationValue* v : {&content.wavelengths, &content.values}) {
        try {
            (void)to_doubles(*v);
        } catch (const NotationError&) {
        }
    }
    return 0;
}
