// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/pacing.hpp"

#include <algorithm>

namespace console {

// A large frame takes a while on any slow link; what the program draws
// meanwhile merges into one picture, which goes when the answer comes.
bool pacing::behind(std::size_t queued, std::int64_t now_us) const {
    return queued > 0 || (asked_ && now_us < question_ends_us());
}

bool pacing::wrote(std::size_t bytes, std::int64_t now_us) {
    unconfirmed_ += bytes;
    // One question at a time. A terminal that let one go unanswered is not
    // asked again; its late answer is then nobody's.
    if (asked_ && now_us >= question_ends_us()) {
        asked_ = false;
        may_ask_ = false;
    }
    if (!may_ask_ || !answers_ || asked_ || unconfirmed_ < ask_after_bytes) return false;
    asked_ = true;
    asked_us_ = now_us;
    asked_after_ = unconfirmed_;
    return true;
}

bool pacing::answered() {
    if (!asked_) return false;
    asked_ = false;
    // What was written after the question is not shown yet.
    unconfirmed_ -= std::min(unconfirmed_, asked_after_);
    return true;
}

std::int64_t pacing::look_again_us(std::size_t queued, std::int64_t now_us) const {
    if (queued > 0) return queue_look_us;
    if (asked_) return std::max<std::int64_t>(question_ends_us() - now_us, 0);
    return -1;
}

std::int64_t pacing::question_ends_us() const {
    const auto before = static_cast<std::int64_t>(asked_after_);
    return asked_us_ + std::min(answer_base_us + answer_per_byte_us * before, answer_most_us);
}

} // namespace console
