// SPDX-License-Identifier: GPL-2.0-or-later
// How far behind the terminal is: whether a frame may go now, or must wait
// and merge into the next one, so that a slow link shows the newest picture
// instead of a queue of old ones. Two signs say the terminal has not shown
// what went before: bytes still in the output queue (the driver's count,
// where the link is the line itself), and a device-attributes question put
// after a large frame whose answer is not in yet (where the lag is further
// away, as over ssh). A pure value: the host gives it the queue and the
// clock, and asks it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

class pacing {
public:
    // Bytes written since the terminal last showed all it had, after which
    // a question follows the frame.
    static constexpr std::size_t ask_after_bytes = 512;
    // How often a frame held back by the output queue looks at it again.
    static constexpr std::int64_t queue_look_us = 2'000;
    // The longest a question is waited for: a second, and 2 ms for each byte
    // before it (4,000 bit/s), up to half a minute.
    static constexpr std::int64_t answer_base_us = 1'000'000;
    static constexpr std::int64_t answer_per_byte_us = 2'000;
    static constexpr std::int64_t answer_most_us = 30'000'000;

    // `may_ask`: the terminal may be asked, and it answers the question
    // itself (not a multiplexer, which answers for the terminal outside it).
    explicit pacing(bool may_ask = false) : may_ask_(may_ask) {}

    // A round trip shorter than this is a terminal on this machine, which
    // takes what is written as fast as it comes: no question is worth it.
    static constexpr std::int64_t far_round_trip_us = 100'000;

    // The round of questions' device attributes came, `round_trip_us` after
    // they were asked (-1: not known): the terminal answers, and the time
    // says whether it is far away.
    void terminal_answered(std::int64_t round_trip_us) {
        answers_ = answers_ || round_trip_us >= far_round_trip_us;
    }

    // Whether the terminal is behind now: the output queue holds `queued`
    // bytes, or the question is out and its time is not up.
    bool behind(std::size_t queued, std::int64_t now_us) const;

    // A frame of `bytes` went out at `now_us`. True when the question goes
    // right after it (it is then owed).
    bool wrote(std::size_t bytes, std::int64_t now_us);

    // The device attributes came with no round of questions owing them:
    // true when they answer the question (the terminal has shown all before
    // it); false when none was out.
    bool answered();

    // While a frame waits: how long until the terminal is worth a look
    // again (the queue's next look, or the end of the question's time); -1
    // when only input (the answer) can tell.
    std::int64_t look_again_us(std::size_t queued, std::int64_t now_us) const;

    bool owed() const { return asked_; }
    // When the question out is given up.
    std::int64_t question_ends_us() const;

private:
    bool may_ask_;
    bool answers_ = false;        // the terminal answered the device attributes once, from far away
    std::size_t unconfirmed_ = 0; // bytes written since the last answer
    bool asked_ = false;          // a question is out
    std::int64_t asked_us_ = 0;
    std::size_t asked_after_ = 0; // the bytes before it
};

} // namespace console
