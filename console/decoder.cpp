// Placeholder: plain bytes only. Replaced by the full decoder.
#include "decoder.hpp"

namespace console {
void decoder::feed(std::uint8_t byte) {
    if (count_ == out_.size()) return;
    input_event e;
    e.code = byte == 0x7F ? 8 : byte;
    out_[(head_ + count_++) % out_.size()] = e;
}
void decoder::timeout() {}
bool decoder::pending() const { return false; }
bool decoder::next(input_event& out) {
    if (count_ == 0) return false;
    out = out_[head_];
    head_ = (head_ + 1) % out_.size();
    --count_;
    return true;
}
} // namespace console
