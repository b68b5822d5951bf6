#pragma once
// A host's rows as lines a failure message shows readably: each row's five
// fields, texts quoted. Compared in place of the rows themselves, so that a
// test says which row differs without giving Row a printer that other test
// files of the same binary would not see.

#include <string>
#include <vector>

#include "host.hpp"
#include "support/readable.hpp"

namespace tessaly::host::testing_support {

inline std::string row_shown(const Row& row) {
    return test::shown(row.title) + " " +
           (row.description ? test::shown(*row.description) : std::string("none")) + " " +
           (row.use_pango ? "pango " : "plain ") +
           (row.icon ? test::shown(*row.icon) : std::string("none")) + " " +
           (row.id ? std::to_string(*row.id) : std::string("none"));
}

inline std::vector<std::string> rows_shown(const std::vector<Row>& rows) {
    std::vector<std::string> lines;
    for (const Row& row : rows) {
        lines.push_back(row_shown(row));
    }
    return lines;
}

}  // namespace tessaly::host::testing_support
