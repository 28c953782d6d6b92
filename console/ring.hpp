// SPDX-License-Identifier: GPL-2.0-or-later
// A bounded first-in first-out queue in a fixed array: the key queue, the
// mouse reports held back for the next pass. Nothing grows; the owner says
// what a full queue does.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

namespace console {

template <class T, std::size_t N> class ring {
public:
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == N; }
    std::size_t size() const { return count_; }
    std::size_t room() const { return N - count_; }

    void push(const T& v) {
        assert(count_ < N);
        items_[(head_ + count_++) % N] = v;
    }
    T pop() {
        assert(count_ > 0);
        const T v = items_[head_];
        head_ = (head_ + 1) % N;
        --count_;
        return v;
    }
    const T& front() const {
        assert(count_ > 0);
        return items_[head_];
    }
    T& back() {
        assert(count_ > 0);
        return items_[(head_ + count_ - 1) % N];
    }
    const T& at(std::size_t i) const { // the i-th from the front
        assert(i < count_);
        return items_[(head_ + i) % N];
    }
    // Takes out the i-th from the front; those behind it close up.
    void erase(std::size_t i) {
        assert(i < count_);
        for (; i + 1 < count_; ++i) items_[(head_ + i) % N] = items_[(head_ + i + 1) % N];
        --count_;
    }
    void clear() { head_ = count_ = 0; }

private:
    std::array<T, N> items_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace console
