#include "varrow/internet/smtp/smtp.h"
#include "varrow/text.h"

namespace varrow::internet::smtp {

namespace {

// The DATA phase goes out in sends of up to this many bytes: every send
// call costs far more than the bytes it carries.
constexpr std::size_t data_send_size = 64 * 1024;

// Collects the dot-stuffed message lines and writes them in pieces of
// data_send_size bytes; the bytes and their order are those of one write
// per line.
class data_writer {
public:
    explicit data_writer(transport::tcp::base& transport) : transport_(transport) { pending_.reserve(data_send_size); }

    void add_line(const std::string& line) {
        // Transparency: a line that begins with "." gets one more in front.
        if (!line.empty() && line.front() == '.') append(".");
        append(line);
        append("\r\n");
    }

    void finish() {
        if (!pending_.empty()) transport_.write(pending_);
        pending_.clear();
    }

private:
    void append(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t room = data_send_size - pending_.size();
            const std::size_t taken = bytes.size() < room ? bytes.size() : room;
            pending_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (pending_.size() == data_send_size) finish();
        }
    }

    transport::tcp::base& transport_;
    std::string pending_;
};

// The address's IPv4 address in dotted form (bytes 4 to 7 of the raw
// sockaddr_in layout, in network order).
std::string dotted_address(const address::ip4& server) {
    const unsigned char* raw = server.data();
    return format_text("%u.%u.%u.%u", unsigned{raw[4]}, unsigned{raw[5]}, unsigned{raw[6]}, unsigned{raw[7]});
}

}  // namespace

server_extensions greet(const std::string& client_name, transport::tcp::base& transport, reply_texts& texts) {
    {
        reply_texts greeting;
        read_reply(transport, greeting);
    }
    return hello(client_name, transport, texts);
}

server_extensions hello(const std::string& client_name, transport::tcp::base& transport, reply_texts& texts) {
    try {
        send_command(transport, texts, format_text("EHLO %s", client_name.c_str()));
    } catch (const permanent_failure&) {
        // The server knows no extended greeting: greet plainly instead.
        send_command(transport, texts, format_text("HELO %s", client_name.c_str()));
        return {};
    }
    return read_extensions(texts);
}

bool start_tls(transport::tcp::raw& transport, tls_policy policy, const std::string& server_name) {
    reply_texts texts;
    try {
        send_command(transport, texts, "STARTTLS");
    } catch (const temporary_failure&) {
        // Refused (454 and the like): the session goes on as before the
        // command, in clear, unless encryption is required. A malformed
        // reply leaves the session in doubt and raises on.
        if (policy == tls_policy::required) throw;
        return false;
    } catch (const permanent_failure&) {
        if (policy == tls_policy::required) throw;
        return false;
    }
    transport::tls::settings wanted;
    wanted.verify = policy == tls_policy::required;
    wanted.server_name = server_name;
    transport.start_tls(wanted);
    return true;
}

void deliver(const std::string& sender, transport::tcp::base& transport, const std::string& recipient,
             const message_lines& lines, std::optional<std::uint64_t> size) {
    try {
        reply_texts texts;
        send_command(transport, texts, "RSET");
        std::string mail_from = format_text("MAIL FROM: <%s>", sender.c_str());
        if (size) mail_from += " SIZE=" + std::to_string(*size);
        send_command(transport, texts, mail_from);
        send_command(transport, texts, format_text("RCPT TO: <%s>", recipient.c_str()));
        transport.write_line("DATA");
        // Replies other than 354 that do not raise are passed over.
        while (read_reply(transport, texts) != 354) {
        }
        data_writer data(transport);
        for (const std::string& line : lines) data.add_line(line);
        data.finish();
        send_command(transport, texts, ".");
    } catch (const transport::generic& error) {
        throw temporary_failure(error.description());
    }
}

void quit(transport::tcp::base& transport) {
    try {
        reply_texts texts;
        send_command(transport, texts, "QUIT");
    } catch (const transport::generic& error) {
        // The server has accepted the message already; only its goodbye is
        // missing.
        throw unreliable_delivery(error.description());
    }
}

void send_mail(const std::string& client_name, const address::ip4& server, const std::string& recipient,
               const std::string& sender, const message_source& source, const mail_options& options) {
    transport::tcp::raw transport;
    transport.watch_stop(options.stop);
    transport.on_sent(options.on_sent);
    transport.open(server);
    transport.connect_to(server, options.connect_timeout_ms);
    transport.set_receive_timeout(options.receive_timeout_ms);
    transport.set_send_timeout(options.send_timeout_ms);
    reply_texts texts;
    server_extensions extensions = greet(client_name, transport, texts);
    if (options.tls != tls_policy::off) {
        if (extensions.starttls) {
            const std::string server_name =
                options.server_name.empty() ? dotted_address(server) : options.server_name;
            // After the handshake the server forgets what it said in clear.
            if (start_tls(transport, options.tls, server_name)) extensions = hello(client_name, transport, texts);
        } else if (options.tls == tls_policy::required) {
            throw tls_not_offered("The server does not offer STARTTLS; the message is not sent in clear");
        }
    }
    const message_lines& lines = source(extensions);
    std::optional<std::uint64_t> size;
    if (options.announce_size && extensions.size) {
        size = message_size(lines);
        if (extensions.size_limit && *size > *extensions.size_limit)
            throw message_too_large("The message has " + std::to_string(*size) +
                                    " bytes; the server takes at most " + std::to_string(*extensions.size_limit));
    }
    deliver(sender, transport, recipient, lines, size);
    quit(transport);
}

void send_mail(const std::string& client_name, const address::ip4& server, const std::string& recipient,
               const std::string& sender, const message_lines& lines, const mail_options& options) {
    send_mail(client_name, server, recipient, sender,
              [&lines](const server_extensions&) -> const message_lines& { return lines; }, options);
}

}  // namespace varrow::internet::smtp
