// One send_mail call from the command line, for the tests that play the
// server in Python (TLS) and run this program natively and under Wine:
//   smtp_client_tool PORT POLICY SERVER_NAME MESSAGE_FILE [--no-size]
// POLICY is off, opportunistic or required; SERVER_NAME is what the
// certificate must name ("-" for none). The message file's lines end with
// LF. Prints "sent" or the error's what() text on standard output.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "varrow/internet/environment/environment.h"
#include "varrow/internet/smtp/smtp.h"

namespace smtp = varrow::internet::smtp;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: smtp_client_tool PORT POLICY SERVER_NAME MESSAGE_FILE [--no-size]\n";
        return 2;
    }
    smtp::mail_options options;
    const std::string policy = argv[2];
    if (policy == "off") {
        options.tls = smtp::tls_policy::off;
    } else if (policy == "required") {
        options.tls = smtp::tls_policy::required;
    } else if (policy == "opportunistic") {
        options.tls = smtp::tls_policy::opportunistic;
    } else {
        std::cerr << "unknown policy " << policy << "\n";
        return 2;
    }
    if (std::string(argv[3]) != "-") options.server_name = argv[3];
    options.receive_timeout_ms = 10000;
    std::ifstream file(argv[4], std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << argv[4] << "\n";
        return 2;
    }
    smtp::message_lines lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-size") {
            options.announce_size = false;
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    try {
        varrow::internet::environment::environment sockets;
        const varrow::internet::address::ip4 server("127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[1])));
        smtp::send_mail("installer", server, "support@mail.test", "", lines, options);
        std::cout << "sent" << std::endl;
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
    }
    return 0;
}
