// Every wait of a mail transaction ends: a connect that gets no answer, a
// server that stops reading, and one that stops answering.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "script_server.h"
#include "support.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/smtp/smtp.h"

namespace {

using tw_test::raised;
using tw_test::raised_by;
using tw_test::script_server;
using tw_test::step;
using tw_test::test_socket;
using varrow::internet::smtp::mail_options;
using varrow::internet::smtp::message_lines;
using steps = std::vector<step>;

const std::string recipient = "support@mail.test";
const std::string timed_out = "internet.transport.connection_failed.connection_timed_out";
const std::string interrupted = "internet.transport.operation_interrupted";

// A port on 127.0.0.1 where a connect gets no answer, as behind a packet
// filter that drops it: a listener that never accepts, with room for no
// waiting connection, and that room taken. The system then drops further
// connection requests without a word.
class unanswered_port {
public:
    unanswered_port() : listener_(test_socket::listen_loopback(0)) {
        if (!listener_.valid()) return;
        port_ = listener_.local_port();
        for (int attempt = 0; attempt < 64; ++attempt) {
            test_socket filler = test_socket::connect_loopback(port_, 500);
            if (!filler.valid()) {
                full_ = true;
                return;
            }
            fillers_.push_back(std::move(filler));
        }
    }
    // False when the queue never filled; the port then answers.
    bool full() const { return full_; }
    std::uint16_t port() const { return port_; }

private:
    test_socket listener_;
    std::vector<test_socket> fillers_;
    std::uint16_t port_ = 0;
    bool full_ = false;
};

steps join(std::initializer_list<steps> parts) {
    steps all;
    for (const steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

steps answer(const std::string& reply) { return {step::line(), step::send(reply)}; }

const steps until_data = join({{step::send("220 mail.test ESMTP\r\n")}, answer("250 mail.test\r\n"),
                               answer("250 reset\r\n"), answer("250 sender ok\r\n"), answer("250 recipient ok\r\n"),
                               answer("354 go ahead\r\n")});

// More than the loopback connection's buffers hold on both sides.
message_lines large_message() {
    return message_lines(400000, std::string(76, 'A'));
}

// One stalled transaction: the server's script (or an unanswered port), and
// what ends it.
struct stall {
    const char* name;
    steps script;           // empty: connect to an unanswered port
    bool large = false;     // send large_message() rather than a short one
    raised expected;
    raised stopped;         // what a stop raises instead
};

std::vector<stall> stalls() {
    return {
        {"connect_unanswered", {}, false, {timed_out, "connect() timed out"}, {interrupted, "connect() stopped"}},
        {"silent_after_connect", {step::hold(120000)}, false, {timed_out, "recv() failed"},
         {interrupted, "recv() stopped"}},
        {"stops_reading_after_data", join({until_data, {step::hold(120000)}}), true,
         {"smtp.temporary_failure", "send() timed out"}, {"smtp.temporary_failure", "send() stopped"}},
        {"no_reply_to_the_final_dot", join({until_data, {step::data(), step::hold(120000)}}), false,
         {"smtp.temporary_failure", "recv() failed"}, {"smtp.temporary_failure", "recv() stopped"}},
    };
}

struct outcome {
    raised error;
    double seconds = 0;
};

// Runs one stall with the options; the server is released afterwards.
// started, when given, is called right before the transaction begins.
outcome run(const stall& s, const mail_options& options, const std::function<void()>& started = {}) {
    const message_lines message = s.large ? large_message() : message_lines{"Subject: test", "", "body"};
    std::optional<script_server> server;
    std::optional<unanswered_port> unanswered;
    std::uint16_t port = 0;
    if (s.script.empty()) {
        unanswered.emplace();
        if (!unanswered->full()) return {{"setup", "the listener's queue never filled"}, 0};
        port = unanswered->port();
    } else {
        server.emplace(s.script);
        port = server->port();
    }
    const varrow::internet::address::ip4 address("127.0.0.1", port);
    if (started) started();
    const auto start = std::chrono::steady_clock::now();
    outcome result;
    result.error = raised_by(
        [&] { varrow::internet::smtp::send_mail("installer", address, recipient, "", message, options); });
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (server) server->stop();
    return result;
}

class Stall : public testing::TestWithParam<stall> {};

// Short time-outs: each stall ends with its class, the same when the
// transaction watches a stop flag that stays down (its waits then go in
// slices and keep the limits themselves).
TEST_P(Stall, EndsWithATimeOut) {
    varrow::internet::environment::environment environment;
    const std::atomic<bool> stop{false};
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watching a stop flag" : "plain");
        mail_options options;
        options.connect_timeout_ms = 400;
        options.send_timeout_ms = 400;
        options.receive_timeout_ms = 400;
        if (watched) options.stop = &stop;
        const outcome result = run(GetParam(), options);
        EXPECT_EQ(result.error, GetParam().expected);
        EXPECT_LT(result.seconds, 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Smtp, Stall, testing::ValuesIn(stalls()),
                         [](const testing::TestParamInfo<stall>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A stop set by another thread, a second into the stall, ends it with its
// own class long before the 30-second waits would: the waits look at the
// flag every tenth of a second. (The bound only tells a stop from a
// time-out; how fast a stop takes effect is not measured here.)
TEST_P(Stall, EndsAtOnceWhenStopped) {
    varrow::internet::environment::environment environment;
    std::atomic<bool> stop{false};
    mail_options options;
    options.stop = &stop;
    std::thread stopper;
    const outcome result = run(GetParam(), options, [&] {
        stopper = std::thread([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            stop = true;
        });
    });
    stopper.join();
    EXPECT_EQ(result.error, GetParam().stopped);
    EXPECT_LT(result.seconds, 10.0);
}

// The real defaults, all stalls at once: each ends after its 30 s wait,
// within 35 s.
TEST(Stalls, EndAtTheDefaultTimeOutsWithin35Seconds) {
    varrow::internet::environment::environment environment;
    std::vector<std::future<outcome>> running;
    const std::vector<stall> all = stalls();
    for (const stall& s : all) running.push_back(std::async(std::launch::async, [&s] { return run(s, {}); }));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        const outcome result = running[i].get();
        EXPECT_EQ(result.error, all[i].expected);
        EXPECT_GE(result.seconds, 29.0);
        EXPECT_LE(result.seconds, 35.0);
    }
}

// A server that reads in bursts with pauses shorter than the send time-out
// takes the whole message, however long the pauses add up to: the time-out
// counts from the last progress, not from the first byte.
TEST(Stalls, SendTimeOutCountsFromTheLastProgress) {
    varrow::internet::environment::environment environment;
    constexpr int burst = 6 * 1024 * 1024;
    // Three pauses of 600 ms against a time-out of 1.5 s: each pause is
    // well within it (Wine's sockets wake a waiting sender late), together
    // they are not.
    script_server server(join({until_data, {step::pause(600), step::take(burst), step::pause(600), step::take(burst),
                                            step::pause(600), step::data(), step::send("250 queued\r\n")},
                               answer("221 bye\r\n")}));
    const varrow::internet::address::ip4 address("127.0.0.1", server.port());
    mail_options options;
    options.send_timeout_ms = 1500;
    options.receive_timeout_ms = 10000;
    EXPECT_EQ(raised_by([&] {
                  varrow::internet::smtp::send_mail("installer", address, recipient, "", large_message(), options);
              }),
              (raised{"none", ""}));
    EXPECT_EQ(server.problem(), "");
}

}  // namespace
