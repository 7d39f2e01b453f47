#include "reader/variables/installer_variables.h"

#include <unordered_set>
#include <vector>

#include "varrow/text.h"

namespace tarnwick::reader {

std::string& variable_store::value_of(const std::string& name) { return entries_[name]; }

void variable_store::insert_first(const std::string& name, const std::string& value) {
    entries_.emplace(name, value);
}

const std::string* variable_store::find_value(const std::string& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

namespace {

// The bounds (expansion_bounds) stop hostile values before they cost
// seconds or gigabytes: values that double at each level (the result
// bound), a chain that expands to nothing 2^30 times (the reference bound),
// and references to long names resolved over and over (the scan bound: the
// total length of the values entered; the argument does not count). There
// is no bound on nesting: the walk keeps its own stack on the heap, whose
// depth is at most the number of variables, since a variable that is
// already being expanded is never entered again.

// One text being scanned: the argument, or a variable's value inserted in
// place of a reference in the text below it on the stack.
struct frame {
    const std::string* text;
    std::size_t copied;  // text before this is in the result
    std::size_t from;    // where the search for the next reference goes on
};

class expansion {
public:
    expansion(const variable_store& store, const expansion_bounds& bounds) : store_(store), bounds_(bounds) {}

    std::string run(const std::string& text) {
        stack_.push_back({&text, 0, text.find('%')});
        while (!stack_.empty()) {
            if (!step(stack_.back())) leave();
        }
        return std::move(result_);
    }

private:
    void enter(const std::string& value) {
        scanned_ += value.size();
        if (scanned_ > bounds_.scanned)
            throw expansion_limit(varrow::format_text("More than %lu bytes of variable values scanned",
                                                      static_cast<unsigned long>(bounds_.scanned)));
        stack_.push_back({&value, 0, value.find('%')});
        if (stack_.size() > shallow_frames) deep_.insert(&value);
    }

    // Whether `value` is one of the values on the stack (the argument, at
    // the bottom, is none). The few frames near the bottom, where doubling
    // values spend all their references, are searched; deeper frames, which
    // only long chains reach, are kept in a set.
    bool is_active(const std::string* value) const {
        const std::size_t shallow = stack_.size() < shallow_frames ? stack_.size() : shallow_frames;
        for (std::size_t i = 1; i < shallow; ++i)
            if (stack_[i].text == value) return true;
        return deep_.count(value) != 0;
    }

    // The rest of the top text goes to the result; the text below it goes on
    // after the reference that the top text replaced.
    void leave() {
        const frame& top = stack_.back();
        append(*top.text, top.copied, top.text->size() - top.copied);
        if (stack_.size() > shallow_frames) deep_.erase(top.text);
        stack_.pop_back();
    }

    // Bounded once a reference has been resolved: the argument alone, however
    // long, comes back unchanged. Until then nothing has been appended.
    void append(const std::string& text, std::size_t position, std::size_t count) {
        if (resolved_ > 0 && count > bounds_.result - result_.size())
            throw expansion_limit(varrow::format_text("Expanded text longer than %lu bytes",
                                                      static_cast<unsigned long>(bounds_.result)));
        result_.append(text, position, count);
    }

    // Looks for the next reference in the top text. On a variable, enters
    // its value and returns true; false when the text has no more.
    bool step(frame& f) {
        const std::string& text = *f.text;
        while (f.from != std::string::npos) {
            const std::size_t first = text.find_first_not_of('%', f.from);
            if (first == std::string::npos) return false;
            const std::size_t close = text.find('%', first);
            if (close == std::string::npos) return false;  // an unclosed % is text
            name_.assign(text, first, close - first);
            const std::string* value = store_.find_value(name_);
            // A variable that is being expanded further down the stack would
            // never end: its reference stays as text.
            if (!value || is_active(value)) {
                // Its closing % may open the next reference.
                f.from = close;
                continue;
            }
            if (++resolved_ > bounds_.references)
                throw expansion_limit(varrow::format_text("More than %lu variable references resolved",
                                                          static_cast<unsigned long>(bounds_.references)));
            // The reference is the % before `first` up to `close`; the value
            // takes its place and is not scanned again in this text.
            append(text, f.copied, first - 1 - f.copied);
            f.copied = close + 1;
            f.from = text.find('%', f.copied);
            enter(*value);  // may move `f`
            return true;
        }
        return false;
    }

    const variable_store& store_;
    const expansion_bounds bounds_;
    std::vector<frame> stack_;
    static constexpr std::size_t shallow_frames = 48;
    std::unordered_set<const std::string*> deep_;  // values of the frames above those
    std::string result_;
    std::string name_;  // the name being looked up, its room kept
    std::size_t resolved_ = 0;
    std::size_t scanned_ = 0;
};

}  // namespace

std::string variable_store::expand(const std::string& text, const expansion_bounds& bounds) const {
    return expansion(*this, bounds).run(text);
}

}  // namespace tarnwick::reader
