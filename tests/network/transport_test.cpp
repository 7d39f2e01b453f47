/*
 * Tests the library's raw TCP transport against script_server peers on loopback. They cover how
 * read_line splits the stream into lines and which error it raises when the peer closes, resets,
 * falls silent or sends an overlong line. Further tests cover refused connects, writes to a peer
 * that has gone, and repeated close. inspected_raw exposes the transport's input queue, so tests
 * can check what read_line leaves unread after a line or an error. Each test creates an
 * environment before it makes any socket.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "script_server.h"
#include "support.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/transport/tcp/tcp.h"

namespace {

using tw_test::raised;
using tw_test::raised_by;
using tw_test::script_server;
using tw_test::step;
using varrow::internet::transport::tcp::raw;

// A raw transport that shows its input queue.
class inspected_raw : public raw {
public:
    // Copies the protected input_queue_ of raw into a string, leaving the queue itself unchanged.
    std::string queued() const { return {input_queue_.begin(), input_queue_.end()}; }
};

struct read_line_case {
    const char* name;
    // The script sends each packet and then pauses 60 ms, so the transport is likely to see them
    // in separate reads.
    std::vector<std::string> packets;  // sent with a pause between them
    std::vector<std::string> lines;
};

void PrintTo(const read_line_case& c, std::ostream* out) { *out << c.name; }

class ReadLine : public testing::TestWithParam<read_line_case> {};

TEST_P(ReadLine, SplitsTheStreamIntoLines) {
    varrow::internet::environment::environment environment;
    std::vector<step> script;
    for (const std::string& packet : GetParam().packets) {
        script.push_back(step::send(packet));
        script.push_back(step::pause(60));
    }
    script_server server(script);
    inspected_raw transport;
    tw_test::connect_loopback(transport, server.port());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < GetParam().lines.size(); ++i) {
        // The preset "stale" checks that read_line replaces the line rather than appending to it:
        // "250 ok" must come back, not "stale250 ok".
        std::string line = "stale";
        transport.read_line(line);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, GetParam().lines);
    // Nothing may be left over, so a line end split over packets, as "a\n" then "\rb\r\n", must
    // have had its CR taken along with "a".
    EXPECT_EQ(transport.queued(), "");
    transport.close();
    EXPECT_EQ(server.problem(), "");
}

// CR CR and LF LF end two lines, while CR LF and LF CR each end one, and a lone CR or LF also ends
// a line. For example, "a\n\rb\r\n" yields "a" and then "b".
INSTANTIATE_TEST_SUITE_P(
    Transport, ReadLine,
    testing::Values(read_line_case{"one_packet", {"250 ok\r\n250 next\r\n"}, {"250 ok", "250 next"}},
                    read_line_case{"cr_and_lf_in_separate_packets", {"250 ok\r", "\n250 next\r\n"}, {"250 ok", "250 next"}},
                    read_line_case{"line_split_over_packets", {"25", "0 o", "k\r\n"}, {"250 ok"}},
                    read_line_case{"cr_cr_ends_two_lines", {"a\r\rb\r\n"}, {"a", "", "b"}},
                    read_line_case{"lf_lf_ends_two_lines", {"a\n\nb\r\n"}, {"a", "", "b"}},
                    read_line_case{"lf_cr_ends_one_line", {"a\n\rb\r\n"}, {"a", "b"}},
                    read_line_case{"lf_cr_split_over_packets", {"a\n", "\rb\r\n"}, {"a", "b"}},
                    read_line_case{"lf_lf_split_over_packets", {"a\n", "\nb\r\n"}, {"a", "", "b"}},
                    read_line_case{"lone_cr_and_lone_lf", {"a\rb\nc\r\n"}, {"a", "b", "c"}},
                    read_line_case{"empty_line", {"\r\n"}, {""}},
                    read_line_case{"zero_byte_inside_a_line", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}}),
    [](const testing::TestParamInfo<read_line_case>& param_info) { return std::string(param_info.param.name); });

// A peer that ends lines with a lone LF and then waits for the next command
// must get it: the reader may not wait for a second line-end byte.
TEST(Transport, LoneLfLineReturnsWithoutWaitingForMore) {
    varrow::internet::environment::environment environment;
    script_server server({step::send("220 hello\n"), step::line(), step::send("250 fine\n"), step::line()});
    raw transport;
    tw_test::connect_loopback(transport, server.port(), 3000);
    std::string line;
    // The server sends "250 fine" only after it has read NEXT, so a reader that waited for a byte
    // after the LF would block here for good.
    transport.read_line(line);
    EXPECT_EQ(line, "220 hello");
    transport.write_line("NEXT");
    transport.read_line(line);
    EXPECT_EQ(line, "250 fine");
    transport.write("LAST\r\n");
    transport.close();
    // write_line ends NEXT with CR LF, and write sends its bytes as given.
    EXPECT_EQ(server.received(), "NEXT\r\nLAST\r\n");
    EXPECT_EQ(server.problem(), "");
}

TEST(Transport, PeerClosingMidLineRaisesConnectionClosedAndKeepsThePartialLine) {
    varrow::internet::environment::environment environment;
    script_server server({step::send("250 ok\r\n250 parti"), step::pause(50), step::close()});
    inspected_raw transport;
    tw_test::connect_loopback(transport, server.port());
    std::string line;
    transport.read_line(line);
    EXPECT_EQ(line, "250 ok");
    EXPECT_EQ(raised_by([&] { transport.read_line(line); }),
              (raised{"internet.transport.connection_failed.connection_closed", "recv() failed"}));
    // The error leaves the unfinished "250 parti" in the queue rather than dropping it.
    EXPECT_EQ(transport.queued(), "250 parti");
}

TEST(Transport, PeerResetRaisesConnectionReset) {
    varrow::internet::environment::environment environment;
    script_server server({step::send("220-"), step::pause(100), step::reset()});
    raw transport;
    tw_test::connect_loopback(transport, server.port());
    std::string line;
    EXPECT_EQ(raised_by([&] { transport.read_line(line); }),
              (raised{"internet.transport.connection_failed.connection_reset", "recv() failed"}));
}

TEST(Transport, SilentPeerRaisesConnectionTimedOut) {
    varrow::internet::environment::environment environment;
    script_server server({step::send("220 partial line")});
    raw transport;
    tw_test::connect_loopback(transport, server.port(), 200);
    std::string line;
    EXPECT_EQ(raised_by([&] { transport.read_line(line); }),
              (raised{"internet.transport.connection_failed.connection_timed_out", "recv() failed"}));
}

// A line may be long, but a peer that never ends its line must not be able
// to fill the memory.
TEST(Transport, LineWithoutEndRaisesAfterTheLimit) {
    varrow::internet::environment::environment environment;
    const std::size_t limit = raw::max_line_length;
    // A line of exactly max_line_length characters is accepted, while one character more without a
    // line end raises.
    script_server server({step::send(std::string(limit, 'x') + "\r\n" + std::string(limit + 1, 'y'))});
    inspected_raw transport;
    tw_test::connect_loopback(transport, server.port());
    std::string line;
    transport.read_line(line);
    EXPECT_EQ(line, std::string(limit, 'x'));
    EXPECT_EQ(raised_by([&] { transport.read_line(line); }), (raised{"internet.transport", "Line too long"}));
    // All the 'y' bytes read so far stay queued, at least limit + 1 of them and nothing else.
    EXPECT_GE(transport.queued().size(), limit + 1);
    EXPECT_EQ(transport.queued().find_first_not_of('y'), std::string::npos);
}

TEST(Transport, ConnectWithoutListenerRaisesConnectionRefused) {
    varrow::internet::environment::environment environment;
    std::uint16_t port = 0;
    {
        // The listener exists only in this block, which frees its port, so nothing listens there
        // when connect_to tries it.
        tw_test::test_socket listener = tw_test::test_socket::listen_loopback();
        ASSERT_TRUE(listener.valid());
        port = listener.local_port();
    }
    const varrow::internet::address::ip4 nowhere("127.0.0.1", port);
    raw transport;
    // open comes before connect_to.
    transport.open(nowhere);
    EXPECT_EQ(raised_by([&] { transport.connect_to(nowhere); }),
              (raised{"internet.transport.connection_failed.connection_refused", "connect() failed"}));
}

// Writing to a peer that has gone must raise the transport error (on POSIX
// not end the process by SIGPIPE).
TEST(Transport, WritingToAClosedPeerRaisesAConnectionError) {
    varrow::internet::environment::environment environment;
    script_server server({step::close()});
    raw transport;
    tw_test::connect_loopback(transport, server.port());
    EXPECT_EQ(server.problem(), "");
    const std::string block(4096, 'z');
    raised outcome{"none", ""};
    // Up to 400 writes of 4 KiB, 5 ms apart, are tried because the first writes after the peer has
    // closed may still succeed until its reset arrives.
    for (int attempt = 0; attempt < 400 && outcome.category == "none"; ++attempt) {
        outcome = raised_by([&] { transport.write(block); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // rfind at position 0 tests the prefix, so any connection_failed subclass passes.
    EXPECT_EQ(outcome.category.rfind("internet.transport.connection_failed.", 0), 0u) << outcome;
    EXPECT_EQ(outcome.description, "send() failed");
}

TEST(Transport, CloseForgetsTheSocketAndMayRepeat) {
    varrow::internet::environment::environment environment;
    script_server server({});
    raw transport;
    // A transport that was never connected starts with invalid_socket, and close may be called on
    // it and repeated after a close.
    EXPECT_EQ(transport.socket(), raw::invalid_socket);
    transport.close();
    tw_test::connect_loopback(transport, server.port());
    EXPECT_NE(transport.socket(), raw::invalid_socket);
    transport.close();
    EXPECT_EQ(transport.socket(), raw::invalid_socket);
    transport.close();
    EXPECT_EQ(server.problem(), "");
}

}  // namespace
