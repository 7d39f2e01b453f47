/*
 * Drives send_mail against a scripted loopback server and checks both the error it raises and the
 * exact bytes the client wrote. A server script is a vector of steps: join concatenates fragments,
 * answer pairs reading one client line with a reply, and named fragments cover each phase of one
 * SMTP transaction. Mail cases vary the server's replies under plain options, Extensions cases
 * vary the EHLO reply and the mail_options (TLS policy, SIZE announcement), and the plain tests
 * cover a failed STARTTLS handshake, dot stuffing, a large message with a stop flag and byte
 * counts, the names in the commands, and a refused connection. Each run creates an environment
 * before any address or socket is made.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "script_server.h"
#include "support.h"
#include "varrow/internet/environment/environment.h"
#include "varrow/internet/smtp/smtp.h"

namespace {

using tw_test::raised;
using tw_test::raised_by;
using tw_test::script_server;
using tw_test::step;
using varrow::internet::smtp::message_lines;
using steps = std::vector<step>;

// Goes into every RCPT TO line, as client_envelope spells out.
const std::string recipient = "support@mail.test";

// Copies the parts in the order given; an empty list yields an empty script.
steps join(std::initializer_list<steps> parts) {
    steps all;
    for (const steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One client line answered by reply.
steps answer(const std::string& reply) { return {step::line(), step::send(reply)}; }

// The server speaks first; only greeting_554 replaces this line.
const steps greeting = {step::send("220 mail.test ESMTP\r\n")};
// A multi-line reply: "250-" lines continue it, and the "250 " line ends it.
const steps ehlo_ok = answer("250-mail.test\r\n250 8BITMIME\r\n");
// Three replies, one for each of client_envelope's RSET, MAIL FROM and RCPT TO, in that order.
const steps envelope_ok = join({answer("250 reset\r\n"), answer("250 sender ok\r\n"), answer("250 recipient ok\r\n")});
// 354 answers the DATA command; step::data then takes the message body before the server sends
// 250.
const steps data_ok = join({answer("354 go ahead\r\n"), {step::data(), step::send("250 queued\r\n")}});
const steps quit_ok = answer("221 bye\r\n");

// "installer" is the client name the tests pass to send_mail.
const std::string client_ehlo = "EHLO installer\r\n";
// An empty sender gives "MAIL FROM: <>", and RSET comes before MAIL FROM in each transaction.
const std::string client_envelope = "RSET\r\nMAIL FROM: <>\r\nRCPT TO: <support@mail.test>\r\n";
// As sent, each of these lines ends in CR LF, the empty one as a bare CR LF, and ".\r\n" closes
// the data, as short_data shows.
const message_lines short_message = {"Subject: test", "", "body"};
const std::string short_data = "DATA\r\nSubject: test\r\n\r\nbody\r\n.\r\n";

// One run of a whole transaction: the server script, the pair send_mail must raise (none on
// success), the exact bytes the server must receive, and the timeout braced into the options.
struct mail_case {
    const char* name;
    steps script;
    raised failure;
    std::string client_bytes;
    std::uint32_t timeout_ms = 10000;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const mail_case& c, std::ostream* out) { *out << c.name; }

class Mail : public testing::TestWithParam<mail_case> {};

// Each run starts its own server on a free loopback port and points the address at it.
TEST_P(Mail, RunsOneTransaction) {
    const mail_case& c = GetParam();
    varrow::internet::environment::environment environment;
    script_server server(c.script);
    const varrow::internet::address::ip4 address("127.0.0.1", server.port());
    // raised_by turns what send_mail raises into a category and description pair, compared as a
    // whole with the case's failure.
    EXPECT_EQ(raised_by([&] {
                  varrow::internet::smtp::send_mail("installer", address, recipient, "", short_message,
                                                    {c.timeout_ms});
              }),
              c.failure);
    // send_mail has closed its socket by now, so the server has seen all.
    EXPECT_EQ(server.received(), c.client_bytes);
    // The scripted server must also report no problem of its own, so a script that did not run as
    // planned fails the case even when the client's bytes match.
    EXPECT_EQ(server.problem(), "");
}

// The pair raised_by yields when nothing is raised, which every successful case expects.
const raised none{"none", ""};
// The client's bytes for one full transaction that succeeds.
const std::string whole = client_ehlo + client_envelope + short_data + "QUIT\r\n";

// count continuation lines, then a final one: a count of 2 gives "250-EXTENSION0",
// "250-EXTENSION1" and "250 HELP", each with CR LF; 128 are taken, and a 129th,
// "250-EXTENSION128", is refused.
std::string continuation_reply(int count) {
    std::string reply;
    for (int i = 0; i < count; ++i) reply += "250-EXTENSION" + std::to_string(i) + "\r\n";
    return reply + "250 HELP\r\n";
}

// A 500 or 502 to EHLO makes the client retry with HELO, any other refusal (421) is final. 4xx
// replies raise temporary_failure and 5xx permanent_failure, with the reply as description; a
// malformed reply raises "smtp". A 250 to DATA is no go-ahead: the data waits for the 354. Once
// the envelope is sent, a transport failure before the final reply turns temporary, and one after
// the data was accepted turns to unreliable_delivery; after the greeting alone it passes through
// with its own class. The silence cases cut the timeout to 300 ms.
INSTANTIATE_TEST_SUITE_P(
    Smtp, Mail,
    testing::Values(
        mail_case{"delivers", join({greeting, ehlo_ok, envelope_ok, data_ok, quit_ok}), none, whole},
        mail_case{"helo_after_500", join({greeting, answer("500 unknown command\r\n"), answer("250 hello\r\n"),
                                          envelope_ok, data_ok, quit_ok}),
                  none, client_ehlo + "HELO installer\r\n" + client_envelope + short_data + "QUIT\r\n"},
        mail_case{"helo_after_502", join({greeting, answer("502 not implemented\r\n"), answer("250 hello\r\n"),
                                          envelope_ok, data_ok, quit_ok}),
                  none, client_ehlo + "HELO installer\r\n" + client_envelope + short_data + "QUIT\r\n"},
        mail_case{"helo_rejected_too", join({greeting, answer("500 unknown\r\n"), answer("501 go away\r\n")}),
                  {"smtp.permanent_failure", "501 go away"}, client_ehlo + "HELO installer\r\n"},
        mail_case{"ehlo_421_is_not_retried", join({greeting, answer("421 busy\r\n")}),
                  {"smtp.temporary_failure", "421 busy"}, client_ehlo},
        mail_case{"greeting_554", {step::send("554 no service\r\n")}, {"smtp.permanent_failure", "554 no service"}, ""},
        mail_case{"ehlo_128_continuation_lines", join({greeting, answer(continuation_reply(128)), envelope_ok, data_ok,
                                                       quit_ok}),
                  none, whole},
        mail_case{"ehlo_129_continuation_lines", join({greeting, answer(continuation_reply(129))}),
                  {"smtp", "Excess response: 250-EXTENSION128"}, client_ehlo},
        mail_case{"data_250_then_354",
                  join({greeting, ehlo_ok, envelope_ok, answer("250 hmm\r\n"), {step::pause(50)},
                        {step::send("354 now\r\n"), step::data(), step::send("250 queued\r\n")}, quit_ok}),
                  none, whole},
        mail_case{"rcpt_550_sends_no_data_and_no_quit",
                  join({greeting, ehlo_ok, answer("250 reset\r\n"), answer("250 ok\r\n"),
                        answer("550 no such user\r\n")}),
                  {"smtp.permanent_failure", "550 no such user"}, client_ehlo + client_envelope},
        mail_case{"mail_from_451", join({greeting, ehlo_ok, answer("250 reset\r\n"), answer("451 later\r\n")}),
                  {"smtp.temporary_failure", "451 later"}, client_ehlo + "RSET\r\nMAIL FROM: <>\r\n"},
        mail_case{"final_dot_554", join({greeting, ehlo_ok, envelope_ok, answer("354 go\r\n"),
                                         {step::data(), step::send("554 rejected\r\n")}}),
                  {"smtp.permanent_failure", "554 rejected"}, client_ehlo + client_envelope + short_data},
        mail_case{"malformed_reply_in_transaction_is_not_converted", join({greeting, ehlo_ok, answer("25\r\n")}),
                  {"smtp", "Bad response: 25"}, client_ehlo + "RSET\r\n"},
        mail_case{"close_instead_of_quit_reply",
                  join({greeting, ehlo_ok, envelope_ok, data_ok, {step::line(), step::close()}}),
                  {"smtp.unreliable_delivery", "recv() failed"}, whole},
        mail_case{"reset_after_data_is_a_temporary_failure",
                  join({greeting, ehlo_ok, envelope_ok, answer("354 go\r\n"), {step::data(), step::reset()}}),
                  {"smtp.temporary_failure", "recv() failed"}, client_ehlo + client_envelope + short_data},
        mail_case{"silence_after_greeting_times_out_unconverted", join({greeting, {step::line()}}),
                  {"internet.transport.connection_failed.connection_timed_out", "recv() failed"}, client_ehlo, 300},
        mail_case{"close_after_greeting_unconverted", join({greeting, {step::line(), step::close()}}),
                  {"internet.transport.connection_failed.connection_closed", "recv() failed"}, client_ehlo},
        mail_case{"silence_after_rcpt_to_is_a_temporary_failure",
                  join({greeting, ehlo_ok, answer("250 reset\r\n"), answer("250 ok\r\n"), {step::line()}}),
                  {"smtp.temporary_failure", "recv() failed"}, client_ehlo + client_envelope, 300}),
    [](const testing::TestParamInfo<mail_case>& param_info) { return std::string(param_info.param.name); });

// What the EHLO reply announces (STARTTLS, SIZE) and the options that say
// what to make of it.
struct extension_case {
    const char* name;
    // The whole reply to the client's EHLO line, continuation lines included.
    std::string ehlo_reply;
    steps after_ehlo;  // the server's part from the client's next command on
    // Options given to send_mail as they stand; the TLS policy and announce_size decide what the
    // EHLO reply leads to.
    varrow::internet::smtp::mail_options options;
    message_lines message;
    // The pair send_mail must raise, none on success, and the exact bytes the server must receive.
    raised failure;
    std::string client_bytes;
};

void PrintTo(const extension_case& c, std::ostream* out) { *out << c.name; }

class Extensions : public testing::TestWithParam<extension_case> {};

// The script is the greeting, then the case's EHLO reply, then the case's own steps.
TEST_P(Extensions, ShapeTheTransaction) {
    const extension_case& c = GetParam();
    varrow::internet::environment::environment environment;
    script_server server(join({greeting, answer(c.ehlo_reply), c.after_ehlo}));
    const varrow::internet::address::ip4 address("127.0.0.1", server.port());
    EXPECT_EQ(raised_by([&] {
                  varrow::internet::smtp::send_mail("installer", address, recipient, "", c.message, c.options);
              }),
              c.failure);
    EXPECT_EQ(server.received(), c.client_bytes);
    EXPECT_EQ(server.problem(), "");
}

// Sets a 10-second receive timeout and the TLS policy, leaving every other option at its default.
varrow::internet::smtp::mail_options with_tls(varrow::internet::smtp::tls_policy policy) {
    varrow::internet::smtp::mail_options options;
    options.receive_timeout_ms = 10000;
    options.tls = policy;
    return options;
}

// With announce_size off, a SIZE limit in the EHLO reply is neither sent nor checked: a 22-byte
// limit still lets the 23-byte message through.
varrow::internet::smtp::mail_options without_size() {
    varrow::internet::smtp::mail_options options = with_tls(varrow::internet::smtp::tls_policy::opportunistic);
    options.announce_size = false;
    return options;
}

using varrow::internet::smtp::tls_policy;
// The server's part after EHLO for a plain transaction that succeeds.
const steps transaction_ok = join({envelope_ok, data_ok, quit_ok});
// short_message as SIZE counts it: "Subject: test", "" and "body", each with
// CR LF.
const std::string short_size = "23";
// The client's bytes from DATA through QUIT for short_message.
const std::string client_rest = short_data + "QUIT\r\n";
// The client's envelope with the MAIL FROM line replaced, for the SIZE= parameter.
std::string envelope_with(const std::string& mail_from) {
    return "RSET\r\n" + mail_from + "\r\nRCPT TO: <support@mail.test>\r\n";
}

// SIZE is matched regardless of case ("size 23"), a limit equal to the message passes, and SIZE
// with no number sets no limit. A message above the limit fails right after EHLO. Under the off
// policy STARTTLS is ignored; when it is refused (454), opportunistic goes on in clear without a
// second EHLO, while required raises the refusal as a temporary failure.
INSTANTIATE_TEST_SUITE_P(
    Smtp, Extensions,
    testing::Values(
        extension_case{"size_limit_above_the_message", "250-mail.test\r\n250-SIZE 1000\r\n250 8BITMIME\r\n",
                       transaction_ok, with_tls(tls_policy::opportunistic), short_message, none,
                       client_ehlo + envelope_with("MAIL FROM: <> SIZE=" + short_size) + client_rest},
        extension_case{"size_limit_equal_to_the_message", "250-mail.test\r\n250 size 23\r\n", transaction_ok,
                       with_tls(tls_policy::opportunistic), short_message, none,
                       client_ehlo + envelope_with("MAIL FROM: <> SIZE=" + short_size) + client_rest},
        extension_case{"size_without_a_limit", "250-mail.test\r\n250 SIZE\r\n", transaction_ok,
                       with_tls(tls_policy::opportunistic), short_message, none,
                       client_ehlo + envelope_with("MAIL FROM: <> SIZE=" + short_size) + client_rest},
        // The stuffed dot is no part of the size.
        extension_case{"size_counts_before_dot_stuffing", "250-mail.test\r\n250 SIZE 100\r\n", transaction_ok,
                       with_tls(tls_policy::opportunistic), {".x"}, none,
                       client_ehlo + envelope_with("MAIL FROM: <> SIZE=4") + "DATA\r\n..x\r\n.\r\nQUIT\r\n"},
        extension_case{"message_above_the_limit_is_never_sent", "250-mail.test\r\n250 SIZE 22\r\n", {},
                       with_tls(tls_policy::opportunistic), short_message,
                       {"smtp.message_too_large", "The message has 23 bytes; the server takes at most 22"},
                       client_ehlo},
        extension_case{"size_ignored_without_announcing", "250-mail.test\r\n250 SIZE 22\r\n", transaction_ok,
                       without_size(), short_message, none, whole},
        extension_case{"required_tls_not_offered", "250-mail.test\r\n250 SIZE 1000\r\n", {},
                       with_tls(tls_policy::required), short_message,
                       {"smtp.tls_not_offered", "The server does not offer STARTTLS; the message is not sent in clear"},
                       client_ehlo},
        extension_case{"off_passes_starttls_by", "250-mail.test\r\n250 STARTTLS\r\n", transaction_ok,
                       with_tls(tls_policy::off), short_message, none, whole},
        extension_case{"opportunistic_goes_on_in_clear_when_starttls_is_refused",
                       "250-mail.test\r\n250 STARTTLS\r\n", join({answer("454 4.7.0 TLS not available\r\n"),
                       transaction_ok}), with_tls(tls_policy::opportunistic), short_message, none,
                       client_ehlo + "STARTTLS\r\n" + client_envelope + client_rest},
        extension_case{"required_fails_when_starttls_is_refused", "250-mail.test\r\n250 STARTTLS\r\n",
                       answer("454 4.7.0 TLS not available\r\n"), with_tls(tls_policy::required), short_message,
                       {"smtp.temporary_failure", "454 4.7.0 TLS not available"}, client_ehlo + "STARTTLS\r\n"},
        // A malformed answer leaves the session in doubt: no going on in clear.
        extension_case{"malformed_starttls_reply_is_not_a_refusal", "250-mail.test\r\n250 STARTTLS\r\n",
                       answer("25\r\n"), with_tls(tls_policy::opportunistic), short_message,
                       {"smtp", "Bad response: 25"}, client_ehlo + "STARTTLS\r\n"},
        // Bytes after the go-ahead would pass for protected ones.
        extension_case{"data_before_the_handshake_is_refused", "250-mail.test\r\n250 STARTTLS\r\n",
                       answer("220 go ahead\r\n250 injected\r\n"), with_tls(tls_policy::opportunistic),
                       short_message,
                       {"internet.transport.tls_failed.handshake_failed", "The server sent data before the TLS handshake"},
                       client_ehlo + "STARTTLS\r\n"}),
    [](const testing::TestParamInfo<extension_case>& param_info) { return std::string(param_info.param.name); });

// A server that says go ahead and then does not speak TLS: the handshake
// fails with its own class, and nothing of the transaction is sent.
TEST(Smtp, FailedHandshakesNameTheCause) {
    // One way for the server to fail the handshake after its go-ahead.
    struct handshake_case {
        const char* name;
        steps server;
        std::string description;  // empty: any (the platform's words)
    };
    // Both cases read something from the client before they act, so the client has begun its
    // handshake.
    const std::vector<handshake_case> cases = {
        {"closes", {step::take(1), step::pause(100), step::close()},
         "The server closed the connection during the TLS handshake"},
        // In clear, then gone: OpenSSL refuses the record at once, Schannel
        // (under Wine GnuTLS) may wait for the rest of what it takes for a
        // record's header and then sees the close.
        {"answers_in_clear",
         {step::take(1), step::pause(100), step::send("500 what is this\r\n"), step::pause(100), step::close()},
         ""},
    };
    // Each case gets its own environment and server.
    for (const handshake_case& c : cases) {
        SCOPED_TRACE(c.name);
        varrow::internet::environment::environment environment;
        // The server offers STARTTLS, answers it with 220, then follows the case's steps.
        script_server server(
            join({greeting, answer("250-mail.test\r\n250 STARTTLS\r\n"), answer("220 go ahead\r\n"), c.server}));
        const varrow::internet::address::ip4 address("127.0.0.1", server.port());
        const raised outcome = raised_by([&] {
            varrow::internet::smtp::send_mail("installer", address, recipient, "", short_message,
                                              with_tls(tls_policy::opportunistic));
        });
        EXPECT_EQ(outcome.category, "internet.transport.tls_failed.handshake_failed");
        // The expected description is empty only where the text is the platform's own; then any
        // non-empty text passes.
        if (!c.description.empty()) {
            EXPECT_EQ(outcome.description, c.description);
        } else {
            EXPECT_NE(outcome.description, "");
        }
        const std::string received = server.received();
        const std::string commands = client_ehlo + "STARTTLS\r\n";
        // The client must have sent more than its two commands, that is, a start of the handshake.
        ASSERT_GT(received.size(), commands.size());
        EXPECT_EQ(received.substr(0, commands.size()), commands);
        // What follows is a TLS handshake record, and no command in clear.
        EXPECT_EQ(received[commands.size()], '\x16');
        // No envelope command may have gone out, in clear or otherwise.
        EXPECT_EQ(received.find("MAIL FROM"), std::string::npos);
    }
}

// A line that begins with a dot gets one more: "." becomes "..", ".x" "..x" and ".." "..."; dots
// elsewhere stay, an empty line is a bare CR LF, and the NUL byte is sent through.
TEST(Smtp, DotStuffingAndLineEnds) {
    varrow::internet::environment::environment environment;
    script_server server(join({greeting, ehlo_ok, envelope_ok, data_ok, quit_ok}));
    const varrow::internet::address::ip4 address("127.0.0.1", server.port());
    // The last line is built with its length because a literal would end at the NUL.
    const message_lines lines = {".", ".x", "..", "end.", "", "a.b", std::string("nul\0byte", 8)};
    varrow::internet::smtp::send_mail("installer", address, recipient, "", lines, {10000});
    EXPECT_EQ(server.received(), client_ehlo + client_envelope + "DATA\r\n" + "..\r\n" + "..x\r\n" + "...\r\n" +
                                     "end.\r\n" + "\r\n" + "a.b\r\n" + std::string("nul\0byte\r\n", 10) + ".\r\n" +
                                     "QUIT\r\n");
}

// The data goes out in pieces of up to 64 KiB; the bytes on the wire must
// be those of one write per line, across every piece boundary. They are the
// same when the transaction watches a stop flag that stays down (its waits
// then go in slices of its own) and reports what it sends: the counts it
// reports add up to the bytes the server received.
TEST(Smtp, LargeMessageArrivesByteForByte) {
    varrow::internet::environment::environment environment;
    message_lines lines;
    std::string expected_data;
    // Line i has i * 37 % 151 bytes of one letter: i = 5 gives 34 'F's, and i = 0, a multiple of
    // seven, gives ".", expected on the wire as "..".
    for (int i = 0; i < 5000; ++i) {
        // Lines of 0 to 150 bytes, every seventh beginning with a dot.
        std::string line(static_cast<std::size_t>(i * 37 % 151), static_cast<char>('A' + i % 26));
        if (i % 7 == 0) {
            line.insert(line.begin(), '.');
            // The expected data gets the stuffed dot here, and the line's own dot follows when the
            // line is appended.
            expected_data.push_back('.');
        }
        lines.push_back(line);
        expected_data.append(line).append("\r\n");
    }
    // Lines longer than a piece, one of them stuffed.
    lines.push_back(std::string(200000, 'L'));
    expected_data.append(200000, 'L').append("\r\n");
    // A 70001-byte line beginning with a dot, expected with the dot doubled.
    lines.push_back(std::string(1, '.').append(70000, 'M'));
    expected_data.append("..").append(70000, 'M').append("\r\n");
    const std::string expected = client_ehlo + client_envelope + "DATA\r\n" + expected_data + ".\r\nQUIT\r\n";
    // Both runs send the same lines and must yield the same bytes.
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watching a stop flag, counting" : "plain");
        script_server server(join({greeting, ehlo_ok, envelope_ok, data_ok, quit_ok}));
        const varrow::internet::address::ip4 address("127.0.0.1", server.port());
        // The flag stays false, so watching it must change nothing on the wire.
        const std::atomic<bool> stop{false};
        // Sums every count on_sent reports, in the watched run only.
        std::uint64_t counted = 0;
        varrow::internet::smtp::mail_options options{10000};
        if (watched) {
            options.stop = &stop;
            options.on_sent = [&counted](std::size_t count) { counted += count; };
        }
        varrow::internet::smtp::send_mail("installer", address, recipient, "", lines, options);
        const std::string received = server.received();
        // Sizes are compared first and the contents with EXPECT_TRUE, so a mismatch does not print
        // strings of several hundred kilobytes.
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        if (watched) {
            // The reported counts cover every byte the server received, commands included, not
            // only the data.
            EXPECT_EQ(counted, received.size());
        }
    }
}

// The client name goes into EHLO, the sender into MAIL FROM and the recipient into RCPT TO; an
// empty message sends only the final ".\r\n" after DATA.
TEST(Smtp, SenderAndClientNameGoIntoTheCommands) {
    varrow::internet::environment::environment environment;
    script_server server(join({greeting, ehlo_ok, envelope_ok, data_ok, quit_ok}));
    const varrow::internet::address::ip4 address("127.0.0.1", server.port());
    varrow::internet::smtp::send_mail("client.test", address, "a@b.test", "me@c.test", message_lines{}, {10000});
    EXPECT_EQ(server.received(),
              "EHLO client.test\r\nRSET\r\nMAIL FROM: <me@c.test>\r\nRCPT TO: <a@b.test>\r\nDATA\r\n.\r\nQUIT\r\n");
}

TEST(Smtp, NoListenerRaisesConnectionRefused) {
    varrow::internet::environment::environment environment;
    // The listener takes a free loopback port and is closed at the end of the block, so the
    // connect goes to a port just given up.
    std::uint16_t port = 0;
    {
        tw_test::test_socket listener = tw_test::test_socket::listen_loopback();
        ASSERT_TRUE(listener.valid());
        port = listener.local_port();
    }
    const varrow::internet::address::ip4 address("127.0.0.1", port);
    // No options are passed, so send_mail runs with its defaults.
    EXPECT_EQ(raised_by([&] { varrow::internet::smtp::send_mail("installer", address, recipient, "", short_message); }),
              (raised{"internet.transport.connection_failed.connection_refused", "connect() failed"}));
}

}  // namespace
