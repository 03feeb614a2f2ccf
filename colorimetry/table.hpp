#pragma once
// Table types of the colour engine: read-only views of the compiled-in constants, owning
// row-major tables for grid selections, and the two-column spectrum table.
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace q58::colorimetry {

// A spectrum: rows of [wavelength in nm, spectral value].
using SPDTable = std::vector<std::array<double, 2>>;

// Read-only row-major view of a constant table; column 0 holds the wavelength.
struct ConstTable {
    const double* data = nullptr;
    std::size_t rows = 0;
    std::size_t cols = 0;

    constexpr double operator()(std::size_t r, std::size_t c) const { return data[r * cols + c]; }
    constexpr const double* row(std::size_t r) const { return data + r * cols; }
    // Bounds-checked access, for callers that index with outside values.
    double at(std::size_t r, std::size_t c) const {
        if (r >= rows || c >= cols)
            throw std::out_of_range("table index (" + std::to_string(r) + ", " + std::to_string(c) + ") outside " +
                                    std::to_string(rows) + " x " + std::to_string(cols));
        return (*this)(r, c);
    }
};

// Owning row-major table of doubles: the selections of the constant tables return one, so a
// caller may change what it received without touching the constants.
class Table {
public:
    Table() = default;
    Table(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), data_(rows * cols, 0.0) {}

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    bool empty() const { return rows_ == 0; }
    double& operator()(std::size_t r, std::size_t c) { return data_[r * cols_ + c]; }
    double operator()(std::size_t r, std::size_t c) const { return data_[r * cols_ + c]; }
    double* row(std::size_t r) { return data_.data() + r * cols_; }
    const double* row(std::size_t r) const { return data_.data() + r * cols_; }
    const std::vector<double>& data() const { return data_; }
    ConstTable view() const { return {data_.data(), rows_, cols_}; }

private:
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
    std::vector<double> data_;
};

// Column 0 (wavelength) and column `column` of a constant table as a spectrum.
SPDTable spd_from_table(const ConstTable& table, std::size_t column = 1);

}  // namespace q58::colorimetry
