#include "post/sending_progress.h"

#include <chrono>
#include <exception>

#include "post/stop_on_interrupt.h"
#include "varrow/system/thread.h"
#include "varrow/ui/progress_window.h"

#ifndef TW_PRODUCT_NAME
#error "TW_PRODUCT_NAME must be defined by the build"
#endif

namespace tarnwick::post {

namespace {

constexpr char sending_text[] = "Sending the error report...";
constexpr std::uint64_t bar_units = 1000;

// What the sending thread runs, and what it leaves behind.
struct sending {
    const sending_progress::transaction& send;
    const varrow::internet::smtp::mail_options& options;
    std::exception_ptr error;
};

void sending_main(void* context) {
    auto& work = *static_cast<sending*>(context);
    try {
        work.send(work.options);
    } catch (...) {
        work.error = std::current_exception();
    }
}

}  // namespace

std::uint64_t data_bytes(const varrow::internet::smtp::message_lines& lines) noexcept {
    std::uint64_t bytes = 3;  // ".\r\n"
    for (const std::string& line : lines) bytes += line.size() + 2 + (!line.empty() && line.front() == '.' ? 1 : 0);
    return bytes;
}

void sending_progress::message_ready(const varrow::internet::smtp::message_lines& lines) noexcept {
    message_bytes_ = data_bytes(lines);
    sent_before_message_ = sent_;
}

void sending_progress::counted(std::size_t bytes) noexcept {
    sent_ += bytes;
    // Before the message is made, and for the few command bytes around it,
    // the bar stays where it is; it is full once the message is out.
    if (message_bytes_ == 0) return;
    const std::uint64_t since = sent_ - sent_before_message_;
    const std::uint64_t units = since >= message_bytes_ ? bar_units
                                                        : static_cast<std::uint64_t>(static_cast<double>(since) /
                                                                                     static_cast<double>(message_bytes_) *
                                                                                     static_cast<double>(bar_units));
    shown_.store(units, std::memory_order_relaxed);
}

void sending_progress::run(varrow::internet::smtp::mail_options options, const transaction& send) {
    if (!varrow::ui::progress_window::enabled()) {
        send(options);
        return;
    }
    options.stop = &stop_;
    options.on_sent = [this](std::size_t bytes) { counted(bytes); };
    const stop_on_interrupt interrupt(stop_);
    varrow::ui::progress_window::options shown;
    shown.caption = TW_PRODUCT_NAME;
    shown.text = sending_text;
    shown.stop_button = true;
    // On the window's thread: only the flag, which the sending's waits look
    // at a tenth of a second apart at most.
    shown.on_stop = [this] { stop_.store(true); };
    shown.delay = std::chrono::milliseconds(1000);
    varrow::ui::progress_window window(std::move(shown), shown_, bar_units);

    sending work{send, options, nullptr};
    varrow::system::thread worker;
    // Without a thread of its own the sending runs here; the window, on its
    // own thread, still shows it and still stops it.
    if (worker.start(&sending_main, &work))
        worker.join();
    else
        sending_main(&work);
    window.close();
    if (work.error) std::rethrow_exception(work.error);
}

}  // namespace tarnwick::post
