/*
 * Turns manifest text into a manifest. The text is cut into lines, line_parser splits each line
 * into words, and the first word picks the record kind, whose word count, file name and paths are
 * then checked. Each fault is thrown at once as a manifest_error with the source name, the line
 * and the byte column from 1, so parsing stops at the first fault. Relative paths are joined to
 * the base folder before they are stored. The path helpers treat '/', '\\' and a drive colon alike
 * as separators.
 */
#include "tools/chunkpack/manifest.h"

#include "reader/archive/file_name_safety.h"

namespace tarnwick::chunkpack {

namespace {

// A word with its quotes and escapes already resolved. Its column and end index into the raw line,
// so errors can point at the bytes as written.
struct word {
    std::string text;
    std::size_t column = 0;  // of its first byte, from 1
    std::size_t end = 0;     // index behind its last byte
};

// Only space and tab separate words. A form feed, or a '\r' inside a line, stays part of a word.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns 0 to 15 for a hex digit of either case and -1 for any other byte, so callers only test
// for a negative value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits one line into words and raises its faults. It holds a view of the line and a reference to
// the source name, so it must not outlive either.
class line_parser {
public:
    line_parser(std::string_view line, const std::string& source, std::size_t number)
        : line_(line), source_(source), number_(number) {}

    // Skips blanks and returns at the line end or at a '#' that starts a word; a '#' inside a bare
    // word is kept. Example: "file k \"a b\" x" gives four words at columns 1, 6, 8 and 14. The
    // quoted one ends at index 12, behind its closing quote.
    std::vector<word> words() {
        std::vector<word> out;
        std::size_t i = 0;
        for (;;) {
            while (i < line_.size() && is_blank(line_[i])) ++i;
            if (i == line_.size() || line_[i] == '#') return out;
            word w;
            w.column = i + 1;
            if (line_[i] == '"') {
                i = quoted(i, w.text);
            } else {
                while (i < line_.size() && !is_blank(line_[i])) {
                    if (line_[i] == '"') error(i, "a quote inside a word; put the whole word in quotes");
                    w.text += line_[i++];
                }
            }
            w.end = i;
            out.push_back(std::move(w));
        }
    }

    // The index counts from 0 in the line; adding 1 gives the column that is reported.
    [[noreturn]] void error(std::size_t index, const std::string& message) const {
        throw manifest_error(source_, number_, index + 1, message);
    }

private:
    // Reads the quoted word that opens at `open`; returns the index behind it.
    std::size_t quoted(std::size_t open, std::string& text) const {
        std::size_t i = open + 1;
        for (;;) {
            // The error points at the opening quote rather than at the line end, so the reader
            // sees which quote is unclosed.
            if (i == line_.size()) error(open, "the quote opened here is not closed on this line");
            const char c = line_[i];
            if (c == '"') break;
            if (c != '\\') {
                text += c;
                ++i;
                continue;
            }
            if (i + 1 == line_.size()) error(i, "a backslash at the end of the line");
            const char e = line_[i + 1];
            switch (e) {
                case '"': case '\\': text += e; i += 2; break;
                case 't': text += '\t'; i += 2; break;
                case 'r': text += '\r'; i += 2; break;
                case 'n': text += '\n'; i += 2; break;
                case 'x': {
                    // Each digit is bounds-checked before it is read, so "\x4" at the end of a
                    // line reports the missing digit without reading past the line.
                    const int high = i + 2 < line_.size() ? hex_digit(line_[i + 2]) : -1;
                    const int low = i + 3 < line_.size() ? hex_digit(line_[i + 3]) : -1;
                    if (high < 0 || low < 0) error(i, "\\x needs two hexadecimal digits");
                    text += static_cast<char>(high * 16 + low);
                    i += 4;
                    break;
                }
                default:
                    error(i, std::string("unknown escape \\") + e + " (known: \\\" \\\\ \\t \\r \\n \\xHH)");
            }
        }
        // Steps over the closing quote before checking what follows it.
        ++i;
        if (i < line_.size() && !is_blank(line_[i]))
            error(i, "a quoted word must be followed by a blank or the end of the line");
        return i;
    }

    std::string_view line_;
    const std::string& source_;
    std::size_t number_;
};

}  // namespace

// Keeps the line, column and bare message apart from the formatted what() text, so callers can use
// them without parsing that text.
manifest_error::manifest_error(const std::string& source, std::size_t line_number, std::size_t column_number,
                               const std::string& text)
    : std::runtime_error(source + ":" + std::to_string(line_number) + ":" + std::to_string(column_number) + ": " + text),
      line(line_number),
      column(column_number),
      message(text) {}

// The last '/' or '\\' stays attached, so a name can be appended directly: "d/m.txt" gives "d/".
// Without a separator, "C:m.txt" gives "C:", and a plain name gives "".
std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) return path.substr(0, cut + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

// A drive letter and colon count as absolute whether or not a separator follows.
bool is_absolute_path(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The colon also cuts, so "C:prog.exe" gives "prog.exe". A path that ends in a separator gives "".
std::string base_name(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The stub comes first, then each file record's path, then the trailing file; value records add
// nothing.
std::vector<std::string> manifest::inputs() const {
    std::vector<std::string> out{stub_path};
    for (const auto& r : records)
        if (r.what == manifest_record::kind::file) out.push_back(r.path);
    if (trailing_path) out.push_back(*trailing_path);
    return out;
}

manifest parse_manifest(std::string_view text, const std::string& source, const std::string& base_folder) {
    std::string base = base_folder;
    // A '/' is added unless the base already ends in a separator or colon. So "out" and "a.bin"
    // give "out/a.bin", "C:" and "a.bin" give "C:a.bin", and an empty base leaves relative paths
    // as written.
    if (!base.empty() && base.back() != '/' && base.back() != '\\' && base.back() != ':') base += '/';
    auto resolve = [&](const std::string& path) { return is_absolute_path(path) ? path : base + path; };

    manifest m;
    std::size_t stub_line = 0, trailing_line = 0;
    std::size_t number = 0;
    std::size_t start = 0;
    // Text ending in '\n' gives no extra empty line, and a last line without a newline is still
    // read. The line counter counts blank lines too, so reported lines match an editor.
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A single '\r' is dropped, so files with CRLF line ends parse the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        line_parser parser(line, source, number);
        // Only the first line can carry a byte-order mark. It is refused rather than stripped,
        // because it would otherwise become part of the first word.
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            parser.error(0, "the manifest starts with a UTF-8 byte-order mark; texts are stored byte for byte, "
                            "so save it without one");
        const std::vector<word> words = parser.words();
        // Blank lines and lines that are only a comment add nothing.
        if (words.empty()) continue;
        const std::string& kind = words[0].text;
        // Checks the number of words after the kind: at least `low`, at most `high`.
        auto arguments = [&](std::size_t low, std::size_t high, const char* form) {
            const std::size_t n = words.size() - 1;
            if (n > high) parser.error(words[high + 1].column - 1, "too many words; the form is: " + std::string(form));
            if (n < low) parser.error(words.back().end, "too few words; the form is: " + std::string(form));
        };
        // The path in word `index`, resolved; an empty one is an error.
        auto path_in = [&](std::size_t index) {
            if (words[index].text.empty()) parser.error(words[index].column - 1, "the path is empty");
            return resolve(words[index].text);
        };
        // For a kind that may stand once: `seen` is the line of the first.
        auto only_once = [&](std::size_t& seen, const char* what) {
            if (seen)
                parser.error(words[0].column - 1, std::string("a second ") + what +
                                                      " record (the first is on line " + std::to_string(seen) + ")");
            seen = number;
        };
        if (kind == "file") {
            arguments(3, 3, "file KEY NAME PATH");
            // The name is checked here, so the error points at the NAME word rather than coming
            // later, when the archive is written.
            if (!reader::is_plain_file_name(words[2].text))
                parser.error(words[2].column - 1,
                             "the name is not a plain file name (no folders, '..', drive, device name or final dot "
                             "or blank); the installer would refuse it");
            // The record keeps the line of its kind word and the place of its path, for later
            // messages about that input file.
            m.records.push_back({manifest_record::kind::file, words[1].text, words[2].text, path_in(3), number,
                                 {number, words[3].column}});
        } else if (kind == "value") {
            arguments(2, 2, "value KEY VALUE");
            m.records.push_back({manifest_record::kind::value, words[1].text, words[2].text, {}, number, {}});
        } else if (kind == "stub") {
            arguments(1, 3, "stub PATH [NAME] [KEY]");
            only_once(stub_line, "stub");
            m.stub_path = path_in(1);
            m.stub_place = {number, words[1].column};
            // The default name comes from the path as written, not the resolved one, so the base
            // folder never leaks into it.
            m.stub_name = words.size() > 2 ? words[2].text : base_name(words[1].text);
            m.stub_key = words.size() > 3 ? words[3].text : "stub";
        } else if (kind == "trailing") {
            arguments(1, 1, "trailing PATH");
            only_once(trailing_line, "trailing");
            m.trailing_path = path_in(1);
            m.trailing_place = {number, words[1].column};
        } else {
            parser.error(words[0].column - 1, "unknown record kind '" + kind + "' (known: stub, file, value, trailing)");
        }
    }
    if (!stub_line) throw manifest_error(source, number + 1, 1, "no stub record: the manifest must name the installer program");
    return m;
}

}  // namespace tarnwick::chunkpack
