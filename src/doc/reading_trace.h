// What the reading leaves for the book beside the Reading: every message of the
// run with the place it stands at, and the lines of the Pascal file that each
// module produced, learnt from the sink of the map while phase two runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "positions/positions.h"

namespace doc {

struct Reading;

// ---------------------------------------------------------------- the lines of each module

// Lines first..last of the Pascal file.
struct LineRange {
    std::int32_t first;
    std::int32_t last;
};

// The lines of the Pascal file each module produced, as ranges in the order of the
// file, merged when they touch. A few bytes per module; a module keeps at most
// MAX_RANGES ranges and counts the others.
class ModuleLines {
  public:
    static constexpr int MAX_RANGES = 32;

    // Modules 1..modules, as far as the map numbers them.
    void reset(int modules);
    // A token of module m stands on Pascal line `line`; lines come in the order of the file.
    void token_on(int m, std::int32_t line);
    // The ranges of module m, in order, and how many more were not kept.
    std::vector<LineRange> ranges(int m) const;
    std::int32_t ranges_not_kept(int m) const;

  private:
    struct Node {
        LineRange range;
        std::int32_t next;
    };
    std::vector<std::int32_t> first_;     // node index of each module's first range; -1: none
    std::vector<std::int32_t> last_;      // ...and of its last
    std::vector<std::int32_t> count_;     // how many ranges it has, kept or not
    std::vector<std::int32_t> last_line_; // the last line it wrote on
    std::vector<Node> nodes_;
};

// ---------------------------------------------------------------- the messages

// When a message came.
enum class MessageStage : std::uint8_t { reading, phase_two, book };

// A message of the run as the book keeps it.
struct KeptMessage {
    int level;
    std::string text; // CP866, from its "!", without its location
    MessageStage stage;
    bool change_file = false;
    std::int32_t line = 0;   // as an editor counts it; 0: no place
    std::int64_t merged = 0; // the line of the reading (reading stage); 0: not known
    std::int32_t pascal = 0; // phase two: the Pascal line being formed
};

// Watches the messages of a run and, while phase two runs, the sink of the map.
class ReadingTrace {
  public:
    // Messages past this many are counted, not kept; a fatal end is kept still.
    static constexpr std::size_t KEPT = 10000;

    // Watches every message from now on; `reading` counts the lines read.
    explicit ReadingTrace(const Reading& reading);
    ~ReadingTrace();
    ReadingTrace(const ReadingTrace&) = delete;
    ReadingTrace& operator=(const ReadingTrace&) = delete;

    // Phase two begins: the sink is set, for modules 1..modules.
    void phase_two_begins(int modules);
    // Phase two is over, however it ended: messages still waiting for a token take
    // the last token written; the sink is cleared.
    void phase_two_ends();
    // The book is being written: its own messages come now.
    void book_begins() { stage_ = MessageStage::book; }

    const std::vector<KeptMessage>& messages() const { return kept_; }
    std::int64_t messages_not_kept() const { return not_kept_; }
    const ModuleLines& module_lines() const { return lines_; }

  private:
    static void told_message(void* context, const diagnostics::Message& message);
    static void told_token(void* context, const positions::WrittenToken& token);
    void place_at(KeptMessage& k, const positions::Place& p);

    const Reading& reading_;
    diagnostics::MessageWatch watch_;
    diagnostics::MessageWatch* outer_watch_; // a watch set before: told too, and back at the end
    positions::Sink sink_;
    MessageStage stage_ = MessageStage::reading;
    std::vector<KeptMessage> kept_;
    std::int64_t not_kept_ = 0;
    std::vector<std::size_t> waiting_; // phase-two messages waiting for their token
    std::size_t next_waiting_ = 0;
    bool any_token_ = false;
    int last_module_ = 0; // of the token told last, and its Pascal line
    std::int32_t last_line_ = 0;
    positions::Place last_spelled_;
    ModuleLines lines_;
};

} // namespace doc
