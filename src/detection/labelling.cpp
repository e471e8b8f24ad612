#include "detection/labelling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/black_runs.h"
#include "platform/interruption.h"

namespace wirolit {

TooManyBodies::TooManyBodies(std::int64_t limit)
    : Exception("more than " + std::to_string(limit) + " bodies"), limit_(limit) {}

namespace {

// The bounds clipped to the mask, as half-open ranges of columns and rows.
struct Area {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
};

Area ClipBounds(const Bitmap& mask, const PixelBox& box) {
    const std::int64_t left = std::max<std::int64_t>(0, box.x);
    const std::int64_t top = std::max<std::int64_t>(0, box.y);
    const std::int64_t right =
        std::min<std::int64_t>(mask.Width(), std::int64_t{box.x} + box.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(mask.Height(), std::int64_t{box.y} + box.height);
    if (left >= right || top >= bottom) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
}

// The place of a stored pixel in the row-major order of the upright picture. The upright
// coordinates are affine in the stored ones, and so is the place.
class UprightOrder {
  public:
    UprightOrder(Orientation orientation, std::int32_t width, std::int32_t height)
        : turn_(orientation, width, height), uprightWidth_(turn_.UprightSize()[0]) {
        const PixelTurn& turn = turn_;
        const std::int64_t uprightWidth = uprightWidth_;
        const auto place = [&](std::int64_t x, std::int64_t y) {
            const std::array<std::int64_t, 2> upright = turn.Upright(x, y);
            return upright[1] * uprightWidth + upright[0];
        };
        base_ = place(0, 0);
        perColumn_ = place(1, 0) - base_;
        perRow_ = place(0, 1) - base_;
    }

    // True when the upright rows are the stored rows, in either direction.
    bool RowsStayRows() const { return !SwapsAxes(turn_.Turn()); }
    // True when the upright picture's first rows are the stored picture's last.
    bool RowsUpward() const { return turn_.UprightForms()[1].alongY < 0; }

    // The first place among the columns [begin, end) of `row`: one of the two ends.
    std::int64_t FirstOfRun(std::int64_t row, std::int64_t begin, std::int64_t end) const {
        const std::int64_t column = perColumn_ >= 0 ? begin : end - 1;
        return base_ + perColumn_ * column + perRow_ * row;
    }

    // The stored pixel at a place.
    std::array<std::int32_t, 2> StoredPixel(std::int64_t place) const {
        const auto [x, y] = turn_.Stored(place % uprightWidth_, place / uprightWidth_);
        return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    }

  private:
    PixelTurn turn_;
    std::int64_t uprightWidth_;
    std::int64_t base_ = 0;
    std::int64_t perColumn_ = 0;
    std::int64_t perRow_ = 0;
};

// A run of body pixels of a row and the record of the body it belongs to.
struct Run {
    std::int32_t begin;
    std::int32_t end;
    std::int32_t label;
};

// What is known of a body while it grows, row by row.
struct OpenBody {
    MaskSums sums;
    std::int32_t left = 0;  // the box, inclusive
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int64_t first = 0;  // place of the first pixel in the upright order
};

// Labels the runs of each row against those of the row above. A body whose runs are joined by a
// run below merges into one record (union-find); a record that no run of the last row points
// to any more, merged away or closed, is free for the next new body.
class RunLabeller {
  public:
    RunLabeller(const Bitmap& plane, const LabellingOptions& options, const Area& area)
        : plane_(plane),
          options_(options),
          area_(area),
          order_(options.order, plane.Width(), plane.Height()),
          slack_(options.connectivity == Connectivity::Eight ? 1 : 0) {}

    // Labels the area's rows in the order of the upright rows where they stay rows, and from the
    // top where they become columns, handing each kept body to `receive` in the order of the
    // numbers.
    void Label(const BodyReceiver& receive) {
        const bool upward = order_.RowsUpward();
        const std::int32_t first = upward ? area_.bottom - 1 : area_.top;
        const std::int32_t past = upward ? area_.top - 1 : area_.bottom;
        const std::int32_t step = upward ? -1 : 1;
        std::vector<Run> above;
        std::vector<Run> here;
        for (std::int32_t row = first; row != past; row += step) {
            CheckInterruption();
            here.clear();
            ForEachBlackRun(plane_, row, area_.left, area_.right,
                            [&](std::int32_t begin, std::int32_t end) {
                                here.push_back({begin, end, -1});
                            });
            LinkRow(row, above, here);
            std::int64_t firstOpen = INT64_MAX;
            for (Run& run : here) {
                run.label = Find(run.label);
                const auto index = static_cast<std::size_t>(run.label);
                lastRow_[index] = row;
                firstOpen = std::min(firstOpen, bodies_[index].first);
            }
            for (const Run& run : above) Retire(run.label, row);
            std::swap(above, here);
            // A body yet to be found starts in a later upright row, after every pixel of the
            // rows labelled, so it and every open body come after `firstOpen`.
            if (order_.RowsStayRows()) HandOutBefore(firstOpen, receive);
        }
        for (const Run& run : above) Retire(run.label, past);
        HandOutBefore(INT64_MAX, receive);
    }

  private:
    // Gives every run of `here` the record of its body, joining the bodies of the runs above
    // that it touches.
    void LinkRow(std::int32_t row, const std::vector<Run>& above, std::vector<Run>& here) {
        std::size_t i = 0;
        for (Run& run : here) {
            while (i < above.size() && above[i].end + slack_ <= run.begin) ++i;
            std::int32_t label = -1;
            std::size_t j = i;
            for (; j < above.size() && above[j].begin < run.end + slack_; ++j) {
                const std::int32_t root = Find(above[j].label);
                label = label < 0 ? root : Join(label, root);
            }
            // The last run above that touches this one may touch the next as well.
            if (j > i) i = j - 1;
            if (label < 0) label = NewBody();
            Grow(label, row, run);
            run.label = label;
        }
    }

    std::int32_t NewBody() {
        std::int32_t label;
        if (!free_.empty()) {
            label = free_.back();
            free_.pop_back();
        } else {
            label = static_cast<std::int32_t>(bodies_.size());
            bodies_.emplace_back();
            parent_.push_back(label);
            lastRow_.push_back(0);
        }
        const auto index = static_cast<std::size_t>(label);
        bodies_[index] = OpenBody{};
        bodies_[index].first = INT64_MAX;
        bodies_[index].left = INT32_MAX;
        bodies_[index].top = INT32_MAX;
        bodies_[index].right = INT32_MIN;
        bodies_[index].bottom = INT32_MIN;
        parent_[index] = label;
        return label;
    }

    void Grow(std::int32_t label, std::int32_t row, const Run& run) {
        OpenBody& body = bodies_[static_cast<std::size_t>(label)];
        AddRun(body.sums, row, run.begin, run.end);
        body.left = std::min(body.left, run.begin);
        body.right = std::max(body.right, run.end - 1);
        body.top = std::min(body.top, row);
        body.bottom = std::max(body.bottom, row);
        body.first = std::min(body.first, order_.FirstOfRun(row, run.begin, run.end));
    }

    std::int32_t Find(std::int32_t label) {
        while (parent_[static_cast<std::size_t>(label)] != label) {
            const auto index = static_cast<std::size_t>(label);
            parent_[index] = parent_[static_cast<std::size_t>(parent_[index])];
            label = parent_[index];
        }
        return label;
    }

    // Merges the body `from` into `into`; both are roots.
    std::int32_t Join(std::int32_t into, std::int32_t from) {
        if (into == from) return into;
        OpenBody& a = bodies_[static_cast<std::size_t>(into)];
        const OpenBody& b = bodies_[static_cast<std::size_t>(from)];
        a.sums += b.sums;
        a.left = std::min(a.left, b.left);
        a.right = std::max(a.right, b.right);
        a.top = std::min(a.top, b.top);
        a.bottom = std::max(a.bottom, b.bottom);
        a.first = std::min(a.first, b.first);
        parent_[static_cast<std::size_t>(from)] = into;
        return into;
    }

    // A record that a run of the row above pointed to, once the row `row` is labelled: merged
    // away, closed (no run of `row` belongs to it), or still open.
    void Retire(std::int32_t label, std::int32_t row) {
        const auto index = static_cast<std::size_t>(label);
        if (parent_[index] < 0) return;
        if (parent_[index] == label) {
            if (lastRow_[index] == row) return;
            Close(bodies_[index]);
        }
        parent_[index] = -1;
        free_.push_back(label);
    }

    void Close(const OpenBody& body) {
        if (body.sums.count < options_.minPixels) return;
        const bool touchesEdge = body.left == area_.left || body.right == area_.right - 1 ||
                                 body.top == area_.top || body.bottom == area_.bottom - 1;
        if (touchesEdge && options_.excludeEdgeBodies) return;
        if (kept_ >= options_.maxBodies) throw TooManyBodies(options_.maxBodies);
        ++kept_;
        std::size_t slot = held_.size();
        if (!freeHeld_.empty()) {
            slot = freeHeld_.back();
            freeHeld_.pop_back();
        } else {
            held_.emplace_back();
        }
        held_[slot] = {
            body.sums,
            PixelBox{body.left, body.top, body.right - body.left + 1, body.bottom - body.top + 1},
            touchesEdge, order_.StoredPixel(body.first)};
        waiting_.push_back({body.first, slot});
        std::push_heap(waiting_.begin(), waiting_.end(), Later);
    }

    // Hands out, in the order of their first pixels, the closed bodies that start before `place`.
    void HandOutBefore(std::int64_t place, const BodyReceiver& receive) {
        while (!waiting_.empty() && waiting_.front().first < place) {
            std::pop_heap(waiting_.begin(), waiting_.end(), Later);
            const std::size_t slot = waiting_.back().slot;
            waiting_.pop_back();
            freeHeld_.push_back(slot);
            receive(held_[slot]);
        }
    }

    // A closed body waiting for the bodies before it: the place of its first pixel and where its
    // record is held.
    struct Waiting {
        std::int64_t first;
        std::size_t slot;
    };
    // The order of a heap whose top is the first.
    static bool Later(const Waiting& a, const Waiting& b) { return a.first > b.first; }

    const Bitmap& plane_;
    const LabellingOptions& options_;
    Area area_;
    UprightOrder order_;
    std::int32_t slack_;  // 1 when runs that touch at a corner are joined
    std::vector<OpenBody> bodies_;
    std::vector<std::int32_t> parent_;   // -1 for a free record
    std::vector<std::int32_t> lastRow_;  // the last row with a run of the body
    std::vector<std::int32_t> free_;
    std::int64_t kept_ = 0;  // bodies that passed the filters
    // The records of closed bodies not handed out yet, and of those handed out (free again).
    std::vector<LabelledBody> held_;
    std::vector<std::size_t> freeHeld_;
    std::vector<Waiting> waiting_;  // a heap of the held bodies
};

// --- Filling holes ----------------------------------------------------------------------------

std::uint64_t LoadWord(const Bitmap& plane, std::int32_t row, std::int32_t word) {
    std::uint64_t bits;
    std::memcpy(&bits, plane.Row(row) + 8 * static_cast<std::size_t>(word), 8);
    return bits;
}

void StoreWord(Bitmap& plane, std::int32_t row, std::int32_t word, std::uint64_t bits) {
    std::memcpy(plane.Row(row) + 8 * static_cast<std::size_t>(word), &bits, 8);
}

// The set bits of `pro` that a set bit of `gen` reaches through set bits of `pro`, towards the
// higher bits, and towards the lower (Kogge-Stone fills).
std::uint64_t FillUp(std::uint64_t gen, std::uint64_t pro) {
    gen |= pro & (gen << 1);
    pro &= pro << 1;
    gen |= pro & (gen << 2);
    pro &= pro << 2;
    gen |= pro & (gen << 4);
    pro &= pro << 4;
    gen |= pro & (gen << 8);
    pro &= pro << 8;
    gen |= pro & (gen << 16);
    pro &= pro << 16;
    return gen | (pro & (gen << 32));
}

std::uint64_t FillDown(std::uint64_t gen, std::uint64_t pro) {
    gen |= pro & (gen >> 1);
    pro &= pro >> 1;
    gen |= pro & (gen >> 2);
    pro &= pro >> 2;
    gen |= pro & (gen >> 4);
    pro &= pro >> 4;
    gen |= pro & (gen >> 8);
    pro &= pro >> 8;
    gen |= pro & (gen >> 16);
    pro &= pro >> 16;
    return gen | (pro & (gen >> 32));
}

// Finds the background that reaches the edge of the area, in a plane of its own, and turns that
// plane into the filled mask. Rows are swept from the top, each reaching the background of the
// rows beside it a whole word at a time; a run reached that has unreached background above it
// goes on a bounded stack, from which a scanline flood explores it. A run that finds the stack
// full is left for the next sweep, which finds it from the unreached side: the sweeps end when
// one has left nothing behind.
class HoleFiller {
  public:
    HoleFiller(const Bitmap& mask, const Area& area, Connectivity bodies)
        : mask_(mask),
          reached_(mask.Width(), mask.Height(), PixelFormat::Mask1),
          area_(area),
          firstWord_(area.left / 64),
          lastWord_((area.right - 1) / 64),
          words_((mask.Width() + 63) / 64),
          slack_(bodies == Connectivity::Four ? 1 : 0),
          inArea_(static_cast<std::size_t>(words_), 0),
          edgeColumns_(static_cast<std::size_t>(words_), 0),
          cand_(static_cast<std::size_t>(words_), 0),
          found_(static_cast<std::size_t>(words_), 0) {
        for (std::int32_t w = firstWord_; w <= lastWord_; ++w) {
            std::uint64_t bits = ~std::uint64_t{0};
            if (w == firstWord_) bits &= ~std::uint64_t{0} << (area.left % 64);
            if (w == lastWord_ && area.right % 64 != 0)
                bits &= (std::uint64_t{1} << (area.right % 64)) - 1;
            inArea_[static_cast<std::size_t>(w)] = bits;
        }
        for (const std::int32_t c : {area.left, area.right - 1})
            edgeColumns_[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
    }

    Bitmap Filled() && {
        do {
            dropped_ = false;
            Sweep();
            Drain();
        } while (dropped_);
        for (std::int32_t row = area_.top; row < area_.bottom; ++row) {
            for (std::int32_t w = firstWord_; w <= lastWord_; ++w)
                StoreWord(reached_, row, w,
                          ~LoadWord(reached_, row, w) & inArea_[static_cast<std::size_t>(w)]);
        }
        return std::move(reached_);
    }

  private:
    static constexpr std::size_t kMaxPending = std::size_t{1} << 20;

    struct Pending {
        std::int32_t row;
        std::int32_t begin;
        std::int32_t end;
    };

    // Background of the area that is not reached yet.
    std::uint64_t Candidates(std::int32_t row, std::int32_t w) const {
        return ~LoadWord(mask_, row, w) & ~LoadWord(reached_, row, w) &
               inArea_[static_cast<std::size_t>(w)];
    }

    // The columns next to the set bits of `bits` (a word of a row, by index) in a row beside.
    template <class Bits>
    std::uint64_t Beside(const Bits& bits, std::int32_t w) const {
        const std::uint64_t x = bits(w);
        if (slack_ == 0) return x;
        std::uint64_t near = x | (x << 1) | (x >> 1);
        if (w > 0) near |= bits(w - 1) >> 63;
        if (w + 1 < words_) near |= bits(w + 1) << 63;
        return near;
    }

    // The first column in [from, to) whose bit is set, or `to`.
    template <class Bits>
    std::int32_t NextSet(const Bits& bits, std::int32_t from, std::int32_t to) const {
        if (from >= to) return to;
        std::int32_t w = from / 64;
        std::uint64_t x = bits(w) & (~std::uint64_t{0} << (from % 64));
        while (x == 0) {
            if (64 * (++w) >= to) return to;
            x = bits(w);
        }
        return std::min(to, 64 * w + std::countr_zero(x));
    }

    // The run of set bits that holds column c.
    template <class Bits>
    std::int32_t RunBegin(const Bits& bits, std::int32_t c) const {
        std::int32_t w = c / 64;
        std::uint64_t clear = ~bits(w) & ((std::uint64_t{1} << (c % 64)) - 1);
        while (clear == 0) {
            if (w == 0) return 0;
            clear = ~bits(--w);
        }
        return 64 * w + 64 - std::countl_zero(clear);
    }

    template <class Bits>
    std::int32_t RunEnd(const Bits& bits, std::int32_t c) const {
        std::int32_t w = c / 64;
        std::uint64_t clear = ~bits(w) & (~std::uint64_t{0} << (c % 64));
        while (clear == 0) {
            if (++w == words_) return 64 * words_;
            clear = ~bits(w);
        }
        return 64 * w + std::countr_zero(clear);
    }

    void Sweep() {
        const auto reachedRow = [this](std::int32_t row) {
            return [this, row](std::int32_t w) { return LoadWord(reached_, row, w); };
        };
        for (std::int32_t row = area_.top; row < area_.bottom; ++row) {
            CheckInterruption();
            const bool edgeRow = row == area_.top || row == area_.bottom - 1;
            std::uint64_t any = 0;
            for (std::int32_t w = firstWord_; w <= lastWord_; ++w) {
                const auto i = static_cast<std::size_t>(w);
                cand_[i] = Candidates(row, w);
                std::uint64_t seeds = cand_[i];
                if (!edgeRow) {
                    seeds &= Beside(reachedRow(row - 1), w) | Beside(reachedRow(row + 1), w) |
                             edgeColumns_[i];
                }
                found_[i] = seeds;
                any |= seeds;
            }
            if (any == 0) continue;
            // Whole runs of the row's candidates that hold a seed, across words both ways.
            std::uint64_t carry = 0;
            for (std::int32_t w = firstWord_; w <= lastWord_; ++w) {
                const auto i = static_cast<std::size_t>(w);
                found_[i] = FillUp(found_[i] | (carry & cand_[i] & 1), cand_[i]);
                carry = found_[i] >> 63;
            }
            carry = 0;
            for (std::int32_t w = lastWord_; w >= firstWord_; --w) {
                const auto i = static_cast<std::size_t>(w);
                found_[i] = FillDown(found_[i] | ((carry << 63) & cand_[i]), cand_[i]);
                carry = found_[i] & 1;
            }
            for (std::int32_t w = firstWord_; w <= lastWord_; ++w) {
                const auto i = static_cast<std::size_t>(w);
                StoreWord(reached_, row, w, LoadWord(reached_, row, w) | found_[i]);
            }
            if (row > area_.top) PushRunsBelowCandidates(row);
        }
    }

    // The runs just reached in `row` that have background not yet reached above them.
    void PushRunsBelowCandidates(std::int32_t row) {
        const auto above = [this, row](std::int32_t w) { return Candidates(row - 1, w); };
        const auto found = [this](std::int32_t w) { return found_[static_cast<std::size_t>(w)]; };
        const auto hits = [&](std::int32_t w) { return found(w) & Beside(above, w); };
        std::int32_t c = NextSet(hits, area_.left, area_.right);
        while (c < area_.right) {
            const std::int32_t end = RunEnd(found, c);
            if (stack_.size() >= kMaxPending) Drain();
            stack_.push_back({row, RunBegin(found, c), end});
            c = NextSet(hits, end, area_.right);
        }
    }

    void Drain() {
        while (!stack_.empty()) {
            const Pending run = stack_.back();
            stack_.pop_back();
            if (run.row > area_.top) Explore(run.row - 1, run);
            if (run.row + 1 < area_.bottom) Explore(run.row + 1, run);
        }
    }

    // Reaches the background runs of `row` beside `from`, a run reached in the row next to it.
    void Explore(std::int32_t row, const Pending& from) {
        const auto cand = [this, row](std::int32_t w) { return Candidates(row, w); };
        const std::int32_t to = std::min(area_.right, from.end + slack_);
        std::int32_t c = NextSet(cand, std::max(area_.left, from.begin - slack_), to);
        while (c < to) {
            const std::int32_t begin = RunBegin(cand, c);
            const std::int32_t end = RunEnd(cand, c);
            Mark(row, begin, end);
            if (stack_.size() < kMaxPending) {
                stack_.push_back({row, begin, end});
            } else {
                dropped_ = true;
            }
            c = NextSet(cand, end, to);
        }
    }

    void Mark(std::int32_t row, std::int32_t begin, std::int32_t end) {
        for (std::int32_t w = begin / 64; w <= (end - 1) / 64; ++w) {
            std::uint64_t bits = ~std::uint64_t{0};
            if (w == begin / 64) bits &= ~std::uint64_t{0} << (begin % 64);
            if (w == (end - 1) / 64 && end % 64 != 0) bits &= (std::uint64_t{1} << (end % 64)) - 1;
            StoreWord(reached_, row, w, LoadWord(reached_, row, w) | bits);
        }
    }

    const Bitmap& mask_;
    Bitmap reached_;
    Area area_;
    std::int32_t firstWord_;
    std::int32_t lastWord_;
    std::int32_t words_;
    std::int32_t slack_;  // 1 when background joins at a corner
    std::vector<std::uint64_t> inArea_;
    std::vector<std::uint64_t> edgeColumns_;
    std::vector<std::uint64_t> cand_;   // the candidates of the row being swept
    std::vector<std::uint64_t> found_;  // the runs the sweep reaches in it
    std::vector<Pending> stack_;
    bool dropped_ = false;
};

}  // namespace

void ForEachBody(const Bitmap& mask, const LabellingOptions& options, const BodyReceiver& receive) {
    if (mask.Format() != PixelFormat::Mask1)
        throw std::invalid_argument("bodies are labelled in a one-bit mask");
    const Area area = ClipBounds(mask, options.bounds);
    if (area.Empty()) return;
    if (!options.fillHoles) return RunLabeller(mask, options, area).Label(receive);
    const Bitmap filled = HoleFiller(mask, area, options.connectivity).Filled();
    RunLabeller(filled, options, area).Label(receive);
}

std::vector<LabelledBody> LabelBodies(const Bitmap& mask, const LabellingOptions& options) {
    std::vector<LabelledBody> bodies;
    ForEachBody(mask, options, [&bodies](const LabelledBody& body) { bodies.push_back(body); });
    return bodies;
}

Bitmap FilledHoles(const Bitmap& mask, const PixelBox& bounds, Connectivity connectivity) {
    if (mask.Format() != PixelFormat::Mask1)
        throw std::invalid_argument("holes are filled in a one-bit mask");
    const Area area = ClipBounds(mask, bounds);
    if (area.Empty()) return mask.Clone();
    return HoleFiller(mask, area, connectivity).Filled();
}

}  // namespace wirolit
