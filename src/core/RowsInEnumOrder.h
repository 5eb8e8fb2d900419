#pragma once

#include <cstddef>

// True when row i of a table is the row of the enumerator with the value i,
// so that a lookup by enumerator is an index. key names the row's member that
// holds its enumerator.
template <auto key, typename Rows>
constexpr bool RowsInEnumOrder(const Rows& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].*key) != i) return false;
    }
    return true;
}
