// Character code tables, code page conversion of names, and transliteration.
#include "charset/charset.h"

namespace charset {

std::array<ASCII_CODE, 256> XORD;
std::array<unsigned char, 256> XCHR;
SIXTEEN_BITS CYR_SIGN = 0;
bool FCYR_SIGN = false;

namespace {

// The 66 Cyrillic letters of CP866 with their Windows-1251 codes and their Latin forms.
struct Letter {
    unsigned char cp866;
    unsigned char win1251;
    const char* latin; // one or two letters
};

// clang-format off
constexpr Letter LETTERS[] = {
    // capitals А..П          capitals Р..Я
    {128, 192, "A"},  {144, 208, "R"},
    {129, 193, "B"},  {145, 209, "S"},
    {130, 194, "V"},  {146, 210, "T"},
    {131, 195, "G"},  {147, 211, "U"},
    {132, 196, "D"},  {148, 212, "F"},
    {133, 197, "JE"}, {149, 213, "H"},
    {134, 198, "Q"},  {150, 214, "C"},
    {135, 199, "Z"},  {151, 215, "CH"},
    {136, 200, "I"},  {152, 216, "W"},
    {137, 201, "J"},  {153, 217, "X"},
    {138, 202, "K"},  {154, 218, "_"},
    {139, 203, "L"},  {155, 219, "Y"},
    {140, 204, "M"},  {156, 220, "_"},
    {141, 205, "N"},  {157, 221, "E"},
    {142, 206, "O"},  {158, 222, "JU"},
    {143, 207, "P"},  {159, 223, "JA"},
    // small а..п             small р..я
    {160, 224, "a"},  {224, 240, "r"},
    {161, 225, "b"},  {225, 241, "s"},
    {162, 226, "v"},  {226, 242, "t"},
    {163, 227, "g"},  {227, 243, "u"},
    {164, 228, "d"},  {228, 244, "f"},
    {165, 229, "je"}, {229, 245, "h"},
    {166, 230, "q"},  {230, 246, "c"},
    {167, 231, "z"},  {231, 247, "ch"},
    {168, 232, "i"},  {232, 248, "w"},
    {169, 233, "j"},  {233, 249, "x"},
    {170, 234, "k"},  {234, 250, "_"},
    {171, 235, "l"},  {235, 251, "y"},
    {172, 236, "m"},  {236, 252, "_"},
    {173, 237, "n"},  {237, 253, "e"},
    {174, 238, "o"},  {238, 254, "ju"},
    {175, 239, "p"},  {239, 255, "ja"},
    // Ё ё
    {240, 168, "JO"}, {241, 184, "jo"},
};
// clang-format on

static_assert(sizeof LETTERS / sizeof LETTERS[0] == 66);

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

} // namespace

void build_tables() {
    for (int i = 32; i <= 126; ++i) XCHR[i] = static_cast<unsigned char>(i);
    XCHR[0] = BLANK;
    XCHR[127] = BLANK;
    for (int i = 1; i <= 31; ++i) XCHR[i] = BLANK;
    for (int i = 128; i <= 255; ++i) XCHR[i] = static_cast<unsigned char>(i);
    XORD.fill(BLANK);
    for (int i = 1; i <= 255; ++i) XORD[XCHR[i]] = static_cast<ASCII_CODE>(i);
    XORD[BLANK] = BLANK;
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
