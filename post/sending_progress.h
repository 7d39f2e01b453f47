#pragma once
// Sending the report where the user can follow it and stop it: a mail
// transaction that lasts longer than a moment shows the progress window
// (the product's name, "Sending the error report...", a bar by bytes sent,
// a Stop button; on a terminal the progress line, and Ctrl-C stops). A
// stop ends the transaction within a fraction of a second with a failure
// that says so (see send_stoppably). Builds made with
// TARNWICK_PROGRESS_WINDOWS off send as before: on the calling thread,
// nothing shown, no stop.

#include <atomic>
#include <cstdint>
#include <functional>

#include "varrow/internet/smtp/smtp.h"

namespace tarnwick::post {

class sending_progress {
public:
    using transaction = std::function<void(const varrow::internet::smtp::mail_options&)>;

    // Runs send(options) once and raises what it raises. With progress
    // shown, send runs on a thread of its own while this one waits (so the
    // window and the Stop button stay responsive), with options that also
    // watch the stop flag and count the bytes sent; a stop by the button or
    // by SIGINT makes it raise operation_interrupted, or during the
    // delivery temporary_failure, with "<call>() stopped"; a stop while
    // the message source is still making the message takes effect at the
    // first wait after it. The window is closed before this returns or
    // raises. Call once per object.
    void run(varrow::internet::smtp::mail_options options, const transaction& send);

    // The message has been made: its lines set the total that the bar
    // counts towards (the bytes sent from here on). Called from the
    // transaction's message source; raises nothing.
    void message_ready(const varrow::internet::smtp::message_lines& lines) noexcept;

private:
    void counted(std::size_t bytes) noexcept;

    std::atomic<bool> stop_{false};
    // Touched only by the thread that sends.
    std::uint64_t sent_ = 0;
    std::uint64_t sent_before_message_ = 0;
    std::uint64_t message_bytes_ = 0;
    // The share sent, in thousandths, read by the window.
    std::atomic<std::uint64_t> shown_{0};
};

// The bytes a message's lines take on the wire inside DATA: each line with
// CR LF and a dot put in front of a leading dot, and the final ".\r\n".
std::uint64_t data_bytes(const varrow::internet::smtp::message_lines& lines) noexcept;

}  // namespace tarnwick::post
