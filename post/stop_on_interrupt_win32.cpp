/*
 * Gives Windows a stop_on_interrupt that never touches the flag or signals.
 */
#include "post/stop_on_interrupt.h"

namespace tarnwick::post {

stop_on_interrupt::stop_on_interrupt(std::atomic<bool>&) noexcept {}

stop_on_interrupt::~stop_on_interrupt() = default;

}  // namespace tarnwick::post
