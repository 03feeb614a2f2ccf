#include "sequencer/spectrum_file_writer.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/formats/list_notation.hpp"
#include "foundations/storage/data_file.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using q58::sequencer::SpectrumFileWriter;
using q58::sequencer::SpectrumRow;

namespace {

SpectrumRow spectrum_row(const std::string& c, const std::string& gamma, double scale) {
    SpectrumRow row;
    row.c_label = c;
    row.gamma = gamma;
    row.info = {{"Date:", "2026-12-15"}, {"Integration time:", "100 ms"}};
    for (int nm = 380; nm <= 384; ++nm) {
        row.wavelengths.push_back(nm + 0.25);
        row.values.push_back(scale * (nm - 379) / 3.0);
    }
    return row;
}

}  // namespace

// Files named after C and |γ|, written in the order handed over (a repeated name keeps the later
// spectrum), their rows reading back as given; the writer's end writes what is still queued.
TEST(SpectrumFileWriter, WritesInOrderAndBeforeItEnds) {
    QTemporaryDir tmp;
    const fs::path run = fs::path(tmp.path().toStdString()) / "Q58 Spectrometer run";
    fs::create_directories(run);
    {
        SpectrumFileWriter writer;
        writer.queue(run, spectrum_row("180", "-2.4983", 1));
        writer.queue(run, spectrum_row("0", "5.0", 1));
        writer.queue(run, spectrum_row("0", "5.0", 2));  // same file: the later one stays
        for (int i = 0; i < 40; ++i) writer.queue(run, spectrum_row("90", std::to_string(i) + ".0", 1));
    }
    const fs::path dir = run / "Spectral_distributions";
    EXPECT_TRUE(fs::exists(dir / "C180_y_2.4983.sepctr"));
    EXPECT_TRUE(fs::exists(dir / "C90_y_39.0.sepctr"));
    const auto content = q58::foundations::load_file(dir / "C0_y_5.0.sepctr");
    const SpectrumRow later = spectrum_row("0", "5.0", 2);
    EXPECT_EQ(q58::foundations::to_doubles(content.values), later.values);
    EXPECT_EQ(q58::foundations::to_doubles(content.wavelengths), later.wavelengths);
    EXPECT_EQ(q58::foundations::to_notation(content.info_list),
              "[['Date:', '2026-12-15'], ['Integration time:', '100 ms']]");
}

// A spectrum that cannot be written comes back with the error; handed over again once the
// cause is gone, it is written.
TEST(SpectrumFileWriter, FailuresComeBackToBeTriedAgain) {
    QTemporaryDir tmp;
    const fs::path run = fs::path(tmp.path().toStdString()) / "Q58 Spectrometer run";
    fs::create_directories(run);
    q58::test::write_text(run / "Spectral_distributions", "a file where the folder belongs");
    SpectrumFileWriter writer;
    writer.queue(run, spectrum_row("0", "1.0", 1));
    writer.queue(run, spectrum_row("0", "2.0", 1));
    writer.wait_until_written();
    EXPECT_TRUE(writer.idle());
    auto failed = writer.take_failures();
    ASSERT_EQ(failed.jobs.size(), 2u);
    EXPECT_EQ(failed.jobs[1].row.gamma, "2.0");
    EXPECT_EQ(failed.jobs[1].folder, run);
    EXPECT_NE(failed.first_error.find("C0_y_1.0.sepctr"), std::string::npos) << failed.first_error;
    EXPECT_TRUE(writer.take_failures().jobs.empty());

    fs::remove(run / "Spectral_distributions");
    for (auto& job : failed.jobs) writer.queue(job.folder, std::move(job.row));
    writer.wait_until_written();
    EXPECT_TRUE(writer.take_failures().jobs.empty());
    EXPECT_TRUE(fs::exists(run / "Spectral_distributions" / "C0_y_2.0.sepctr"));
}
