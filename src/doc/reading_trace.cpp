// The messages of a run with their places, and the Pascal lines of each module.
#include "doc/reading_trace.h"

#include <algorithm>

#include "doc/reading.h"
#include "output/origins.h"

namespace doc {

// ---------------------------------------------------------------- the lines of each module

void ModuleLines::reset(int modules) {
    std::size_t size =
        static_cast<std::size_t>(std::clamp(modules, 0, positions::MODULE_NUMBERS - 1)) + 1;
    first_.assign(size, -1);
    last_.assign(size, -1);
    count_.assign(size, 0);
    last_line_.assign(size, 0);
    nodes_.clear();
}

void ModuleLines::token_on(int m, std::int32_t line) {
    if (m <= 0 || static_cast<std::size_t>(m) >= first_.size()) return;
    std::int32_t& seen = last_line_[m];
    if (count_[m] > 0 && line <= seen + 1) {
        seen = std::max(seen, line);
        if (count_[m] <= MAX_RANGES) nodes_[static_cast<std::size_t>(last_[m])].range.last = seen;
        return;
    }
    seen = line;
    if (++count_[m] > MAX_RANGES) return;
    auto node = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back({{line, line}, -1});
    if (last_[m] >= 0)
        nodes_[static_cast<std::size_t>(last_[m])].next = node;
    else
        first_[m] = node;
    last_[m] = node;
}

std::vector<LineRange> ModuleLines::ranges(int m) const {
    std::vector<LineRange> out;
    if (m <= 0 || static_cast<std::size_t>(m) >= first_.size()) return out;
    for (std::int32_t k = first_[m]; k >= 0; k = nodes_[static_cast<std::size_t>(k)].next)
        out.push_back(nodes_[static_cast<std::size_t>(k)].range);
    return out;
}

std::int32_t ModuleLines::ranges_not_kept(int m) const {
    if (m <= 0 || static_cast<std::size_t>(m) >= first_.size()) return 0;
    return std::max(count_[m] - MAX_RANGES, 0);
}

// ---------------------------------------------------------------- the messages

ReadingTrace::ReadingTrace(const Reading& reading)
    : reading_(reading), watch_{told_message, this}, sink_{told_token, this} {
    kept_.reserve(KEPT + 1); // the book holds views of the texts kept: never moved
    outer_watch_ = diagnostics::MESSAGES;
    diagnostics::MESSAGES = &watch_;
}

ReadingTrace::~ReadingTrace() {
    diagnostics::MESSAGES = outer_watch_;
    if (positions::SINK == &sink_) positions::SINK = nullptr;
}

void ReadingTrace::phase_two_begins(int modules) {
    stage_ = MessageStage::phase_two;
    lines_.reset(modules);
    if (positions::MAP) positions::SINK = &sink_;
}

void ReadingTrace::phase_two_ends() {
    if (positions::SINK == &sink_) positions::SINK = nullptr;
    for (; next_waiting_ < waiting_.size(); ++next_waiting_)
        if (any_token_) place_at(kept_[waiting_[next_waiting_]], last_spelled_);
    waiting_.clear();
    next_waiting_ = 0;
}

void ReadingTrace::place_at(KeptMessage& k, const positions::Place& p) {
    k.line = p.line;
    k.change_file = p.change_file;
}

// A message is kept with its place: in the reading, the line being read (as the
// reading counts it, and as an editor counts it in its file); in phase two, where
// the token being handled was spelled, or before the first token, the first token
// written on the Pascal line being formed.
void ReadingTrace::told_message(void* context, const diagnostics::Message& message) {
    auto& self = *static_cast<ReadingTrace*>(context);
    if (self.outer_watch_) self.outer_watch_->told(self.outer_watch_->context, message);
    // Past KEPT, only a fatal end, which comes once, is still kept.
    bool fatal = message.level == diagnostics::HISTORY_FATAL;
    if (self.kept_.size() >= (fatal ? KEPT + 1 : KEPT)) {
        ++self.not_kept_;
        return;
    }
    KeptMessage k{message.level, std::string(message.text), self.stage_};
    if (self.stage_ == MessageStage::reading && message.phase_one && message.line > 0) {
        k.change_file = message.changing;
        k.line = message.line;
        if (positions::MAP) k.line += positions::MAP->lines_dropped[message.changing ? 1 : 0];
        k.merged = self.reading_.merged;
    } else if (self.stage_ == MessageStage::phase_two && !message.phase_one) {
        positions::Place handled =
            positions::SINK ? output::origins::handled_place() : positions::Place{};
        if (handled.line > 0) {
            self.place_at(k, handled);
        } else {
            k.pascal = message.line;
            self.waiting_.push_back(self.kept_.size());
        }
    }
    self.kept_.push_back(std::move(k));
}

// The lines of each module, and the places of the messages waiting: the first token
// written on their Pascal line, or the last one before it when none is.
void ReadingTrace::told_token(void* context, const positions::WrittenToken& token) {
    auto& self = *static_cast<ReadingTrace*>(context);
    // Most tokens stand on the line of the one before, from the same module.
    if (token.module != self.last_module_ || token.pascal_line != self.last_line_) {
        self.last_module_ = token.module;
        self.last_line_ = token.pascal_line;
        self.lines_.token_on(token.module, token.pascal_line);
    }
    while (self.next_waiting_ < self.waiting_.size()) {
        KeptMessage& k = self.kept_[self.waiting_[self.next_waiting_]];
        if (token.pascal_line < k.pascal) break;
        bool on_it = token.pascal_line == k.pascal || !self.any_token_;
        self.place_at(k, on_it ? token.spelled : self.last_spelled_);
        ++self.next_waiting_;
    }
    self.any_token_ = true;
    self.last_spelled_ = token.spelled;
}

} // namespace doc
