#pragma once
// The rows of a Ready poll read where the plugin put them. Copying every row
// into the host's own strings costs an allocation per text and then the
// plugin's frees of its own, on each answer, while a picker draws a dozen of
// them; the vector is kept instead and destroyed through its own table when
// its holder lets it go (a holder may first draw the new rows and only then
// give the old ones back).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "boundary/records.hpp"
#include "row.hpp"

namespace tessaly::host {

// One row's values as the plugin's vector holds them; valid while the
// KeptRows that gave it lives.
struct RowView {
    std::string_view title;
    std::optional<std::string_view> description;
    bool use_pango = false;
    std::optional<std::string_view> icon;
    std::optional<uint64_t> id;

    Row copy() const;
};

// A row's view of a row of the host's own.
RowView view_of(const Row& row);

class KeptRows {
  public:
    KeptRows() = default;
    // Takes the vector: it is destroyed with this, whatever it holds. A
    // vector whose buffer or length is impossible counts as a plugin fault
    // and shows no rows.
    explicit KeptRows(boundary::AbiVec<boundary::Match>& rows);
    KeptRows(KeptRows&& other) noexcept;
    KeptRows& operator=(KeptRows&& other) noexcept;
    KeptRows(const KeptRows&) = delete;
    KeptRows& operator=(const KeptRows&) = delete;
    ~KeptRows() { release(); }

    std::span<const RowView> rows() const { return views_; }
    std::size_t size() const { return views_.size(); }
    bool empty() const { return views_.empty(); }
    const RowView& operator[](std::size_t i) const { return views_[i]; }

    // Leaves out the rows `drop` is true for; the vector is still destroyed
    // whole, with them.
    template <class Drop>
    void leave_out(Drop&& drop) {
        std::erase_if(views_, drop);
    }

    // Destroys the vector now; no rows are left.
    void release() noexcept;

  private:
    boundary::AbiVec<boundary::Match> vec_{};
    bool held_ = false;
    std::vector<RowView> views_;
};

}  // namespace tessaly::host
