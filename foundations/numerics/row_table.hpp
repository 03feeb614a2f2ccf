#pragma once
// A table of doubles held in one block, read row by row as spans. A table is written once,
// while it is made, and only read afterwards, so copies share the block instead of copying it:
// a distribution handed from the loader to the window and on to a worker costs no copy of
// its values.
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace q58::foundations {

class RowTable {
public:
    RowTable() = default;

    // A table of `rows` × `columns` values that `fill` writes, given all of them row after row
    // as one span. The values are not set beforehand: `fill` writes every one.
    template <class Fill>
    static RowTable filled(std::size_t rows, std::size_t columns, Fill&& fill) {
        RowTable t;
        if (rows == 0 || columns == 0) return t;
        std::shared_ptr<double[]> block = allocate(rows * columns);
        std::forward<Fill>(fill)(std::span<double>(block.get(), rows * columns));
        t.values_ = std::move(block);
        t.rows_ = rows;
        t.columns_ = columns;
        return t;
    }

    std::size_t size() const { return rows_; }  // the number of rows
    std::size_t columns() const { return columns_; }
    bool empty() const { return rows_ == 0; }
    std::span<const double> operator[](std::size_t row) const { return {values_.get() + row * columns_, columns_}; }
    // Every value, row after row.
    std::span<const double> values() const { return {values_.get(), rows_ * columns_}; }
    // Whether the two tables read the same block (one is a copy of the other).
    bool shares_values_with(const RowTable& other) const { return values_ && values_ == other.values_; }

private:
    // `count` doubles, not set. A block of several MB is given in large pages where the system
    // has them: the first writes to it would otherwise fault in one small page at a time.
    static std::shared_ptr<double[]> allocate(std::size_t count);

    std::shared_ptr<const double[]> values_;
    std::size_t rows_ = 0, columns_ = 0;
};

}  // namespace q58::foundations
