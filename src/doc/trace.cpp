// Tracing places of a Pascal file: phase two told to a sink and to a comparison
// with the file at once.
#include "doc/trace.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/platform.h"
#include "run/run.h"

namespace doc {

namespace {

// Phase two wrote a byte that the Pascal file does not hold there: no need to go on.
struct TextDiffers {};

// Compares the text phase two writes with the file, as it comes.
class Comparison final : public platform::ByteConsumer {
  public:
    explicit Comparison(platform::TextIn& file) : file_(file) {}
    void take(const unsigned char* bytes, std::size_t count) override {
        while (count > 0) {
            if (!file_.available()) throw TextDiffers{};
            std::size_t n = std::min(count, file_.size());
            if (std::memcmp(file_.data(), bytes, n) != 0) throw TextDiffers{};
            for (std::size_t k = 0; k < n; ++k) lines_ += bytes[k] == '\n';
            file_.advance(n);
            bytes += n;
            count -= n;
        }
    }
    // All of the file was written, and nothing more.
    bool whole() { return !file_.available() && !file_.read_failed(); }
    std::int64_t lines() const { return lines_; }

  private:
    platform::TextIn& file_;
    std::int64_t lines_ = 0;
};

// Answers the places asked about as the sink tells the tokens, line by line in order.
class Answers {
  public:
    explicit Answers(const std::vector<PascalPlace>& places)
        : places_(places), order_(places.size()), origins_(places.size()) {
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return places_[a].line < places_[b].line;
        });
    }

    static void told(void* context, const positions::WrittenToken& t) {
        static_cast<Answers*>(context)->take(t);
    }

    std::vector<Origin> origins() { return std::move(origins_); }

  private:
    // The places on the token's line take it when none has been taken yet (the first
    // token of the line), or when it starts at or before their column.
    void take(const positions::WrittenToken& t) {
        while (first_ < order_.size() && places_[order_[first_]].line < t.pascal_line) ++first_;
        for (std::size_t k = first_; k < order_.size() && places_[order_[k]].line == t.pascal_line;
             ++k) {
            const PascalPlace& p = places_[order_[k]];
            Origin& o = origins_[order_[k]];
            if (o.found && (p.column == 0 || t.pascal_column > p.column)) continue;
            o.found = true;
            o.spelled = t.spelled;
            o.module = t.module;
            o.use_sites.assign(t.use_site, t.use_site + t.use_sites);
        }
    }

    const std::vector<PascalPlace>& places_;
    std::vector<std::size_t> order_; // indices of places_, by line
    std::size_t first_ = 0;          // the first in order_ on the current line or later
    std::vector<Origin> origins_;
};

} // namespace

PascalFile check_pascal_file(const std::string& name) {
    if (platform::file_exists(name)) {
        platform::TextIn file;
        return file.open(name) ? PascalFile::READABLE : PascalFile::UNREADABLE;
    }
    return platform::anything_exists(name) ? PascalFile::NOT_A_FILE : PascalFile::MISSING;
}

Trace trace(const std::string& pascal, const std::vector<PascalPlace>& places) {
    Trace result;
    platform::TextIn file;
    if (!file.open(pascal)) return result;
    Comparison comparison(file);
    Answers answers(places);
    positions::Sink sink{Answers::told, &answers};
    positions::SINK = &sink;
    bool differs = false;
    if (run::program_to_write()) {
        try {
            run::view_phase_two(&comparison);
        } catch (const TextDiffers&) {
            differs = true;
        } catch (...) {
            positions::SINK = nullptr;
            throw;
        }
    }
    positions::SINK = nullptr;
    result.fits = !differs && comparison.whole();
    result.pascal_lines = comparison.lines();
    if (result.fits) result.origins = answers.origins();
    result.origins.resize(places.size());
    return result;
}

} // namespace doc
