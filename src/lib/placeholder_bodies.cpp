// Stand-ins for the window search and the selection handler until src/search/
// provides them: no rows for any text, and Close for any row. Delete this file
// when the real bodies are linked into the plugin.

#include "boundary/values.hpp"
#include "lib/bodies.hpp"

namespace tessaly::search {

boundary::AbiVec<boundary::Match> get_matches(boundary::AbiString input) {
    boundary::destroy(input);
    return boundary::empty_rows();
}

boundary::HandleResult handle_selection(boundary::Match selection) {
    boundary::destroy(selection);
    return boundary::close_result();
}

}  // namespace tessaly::search
