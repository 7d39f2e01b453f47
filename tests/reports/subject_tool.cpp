// Writes report subjects as the report tool builds them, for the mailbox
// reader's subject table to read back.
//
//   reports_subject_tool <cases> <out>
//
// Each line of <cases> holds: product major minor exit_code error address
// (the address "-" for none). Each line of <out> is the subject for the case
// on the same line. Exit status 0 on success, 2 on bad use, 1 on an error.

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "post/log_analysis.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: reports_subject_tool <cases> <out>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        std::ofstream out(argv[2], std::ios::binary);
        if (!in || !out) throw std::runtime_error("cannot open the case or output file");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream fields(line);
            std::int32_t product = 0, exit_code = 0, error = 0;
            std::uint32_t major = 0, minor = 0;
            std::string address;
            if (!(fields >> product >> major >> minor >> exit_code >> error >> address))
                throw std::runtime_error("bad case line: " + line);
            if (address == "-") address.clear();
            out << tarnwick::post::subject_text(product, major, minor, exit_code, error, address) << "\n";
        }
        if (!out.flush()) throw std::runtime_error("cannot write the output");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
