// Code page conversion of file names and transliteration, both derived from the
// letter table; the transliteration state of a run.
#include "charset/charset.h"

namespace charset {

SIXTEEN_BITS CYR_SIGN = 0;
bool FCYR_SIGN = false;

namespace {

constexpr std::array<SIXTEEN_BITS, 256> make_translit() {
    std::array<SIXTEEN_BITS, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<SIXTEEN_BITS>(i);
    for (const Letter& l : LETTERS) {
        unsigned first = static_cast<unsigned char>(l.latin[0]);
        unsigned second = l.latin[1] ? static_cast<unsigned char>(l.latin[1]) : 0;
        t[l.cp866] = static_cast<SIXTEEN_BITS>(first + 256 * second);
    }
    return t;
}

constexpr std::array<unsigned char, 256> make_code_page(bool to_windows) {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (const Letter& l : LETTERS) {
        if (to_windows)
            t[l.cp866] = l.win1251;
        else
            t[l.win1251] = l.cp866;
    }
    return t;
}

constexpr auto TRANSLIT_TABLE = make_translit();
constexpr auto CP866_TO_WIN = make_code_page(true);
constexpr auto WIN_TO_CP866 = make_code_page(false);

static_assert(TRANSLIT_TABLE[241] == 'j' + 256 * 'o');
static_assert(CP866_TO_WIN[176] == 176 && WIN_TO_CP866[CP866_TO_WIN[240]] == 240);
static_assert(cp866_of(U'Ё') == 240 && cp866_of(U'я') == 239 && cp866_of(U'№') == 0);

} // namespace

void reset() {
    CYR_SIGN = 0;
    FCYR_SIGN = false;
}

void TRANSWIN(std::string& name) {
    for (char& c : name) c = static_cast<char>(CP866_TO_WIN[static_cast<unsigned char>(c)]);
}

std::string TRANSDOS(const std::string& name) {
    std::string copy = name;
    for (char& c : copy) c = static_cast<char>(WIN_TO_CP866[static_cast<unsigned char>(c)]);
    return copy;
}

SIXTEEN_BITS transliteration(EIGHT_BITS a) { return TRANSLIT_TABLE[a]; }

void TRANSLIT(EIGHT_BITS a) { CYR_SIGN = TRANSLIT_TABLE[a]; }

} // namespace charset
