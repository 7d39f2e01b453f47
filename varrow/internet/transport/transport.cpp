#include "varrow/internet/transport/transport.h"

namespace varrow::internet::transport {

base::~base() {
    try {
        close();
    } catch (...) {
        // Nothing useful can follow a failed close in a destructor.
    }
}

void base::close() {
    if (socket_ == invalid_socket) return;
    // Forgotten before the call: after a failed close the number may soon
    // name another socket, which a second close must not hit.
    const socket_handle closing = socket_;
    socket_ = invalid_socket;
    socket_calls::close(closing);
}

}  // namespace varrow::internet::transport
