// The built module's resources, read back through the system's resource
// functions as a host and the module's own dialog code read them, and
// `wavelle info` on the module. Wavelle.dll is found beside this program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/cli/info_command.h"
#include "tests/resources/expected_pipl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Works out to 0x0409, the same number the version block's translation pair must start with.
const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Keeps the running program's path up to and including its last slash and appends the name, so the
// tests do not depend on the current directory. With no slash, find_last_of gives npos, npos + 1
// wraps to 0 and the bare file name comes back.
std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

// The module, opened as a data file as a host reads it: none of its code runs.
class ModuleResources : public testing::Test {
protected:
    // Runs once before the suite's first test, so the tests share one handle. A failure here only
    // leaves module_ null; SetUp turns that into a failure of each test.
    static void SetUpTestSuite() {
        path_ = BesideThisProgram("Wavelle.dll");
        module_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests use module_ without
    // checking it again.
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot open " << path_; }

    // The US English resource's bytes; empty when there is none.
    static Bytes Resource(LPCSTR type, LPCSTR name) {
        HRSRC found = FindResourceExA(module_, type, name, kUsEnglish);
        if (!found) return {};
        const void* data = LockResource(LoadResource(module_, found));
        if (!data) return {};
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        return Bytes(begin, begin + SizeofResource(module_, found));
    }

    static std::string path_;
    static HMODULE module_;
};

std::string ModuleResources::path_;
HMODULE ModuleResources::module_ = nullptr;

TEST_F(ModuleResources, PropertyListIsLaidOutByteForByte) {
    Bytes list = Resource("PIPL", MAKEINTRESOURCEA(16250));
    ASSERT_FALSE(list.empty()) << "no US English \"PIPL\" 16250";
    ExpectPiplLayout(list.data(), list.size());
}

// --- Dialog templates --------------------------------------------------------

// Reads a DLGTEMPLATE and its items, refusing to step past the resource's end.
class TemplateReader {
public:
    // Keeps a reference, not a copy, so the bytes must outlive the reader.
    explicit TemplateReader(const Bytes& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    // Takes two bytes, low byte first: 0x80 0x00 gives 0x0080. With fewer than two left it marks
    // the reader broken and returns 0, which is also a valid value, so callers have to ask ok().
    uint16_t Word() {
        if (at_ + 2 > bytes_.size()) return Broken();
        uint16_t value = uint16_t(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    // The low word is read in a statement of its own: two Word() calls inside one expression could
    // run in either order and swap the halves.
    uint32_t Dword() {
        uint32_t low = Word();
        return low | (uint32_t(Word()) << 16);
    }
    int16_t Short() { return int16_t(Word()); }
    // A zero-terminated UTF-16 text (ASCII here).
    std::string Text() {
        std::string text;
        for (uint16_t c = Word(); ok_ && c != 0; c = Word()) text += char(c);
        return text;
    }
    // A name or an ordinal: 0xFFFF then the number, else a text. Classes come
    // back as lower-case names, the system's own ones by their ordinal.
    std::string ClassName() {
        // Only peeks, because a word other than 0xFFFF is already the first letter of the name and
        // Text() must still read it.
        if (PeekWord() != 0xFFFF) {
            std::string name = Text();
            // Window class names ignore case, so lower case lets the expected lists use one
            // spelling. The cast matters because tolower is undefined for negative char values.
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            return name;
        }
        Word();
        switch (uint16_t ordinal = Word()) {
        case 0x0080: return "button";
        case 0x0081: return "edit";
        case 0x0082: return "static";
        case 0x0085: return "combobox";
        default: return "#" + std::to_string(ordinal);
        }
    }
    // A lone zero word means nothing was given and comes back as an empty text; 0xFFFF followed by
    // 101 comes back as "#101".
    std::string NameOrOrdinal() {
        if (PeekWord() != 0xFFFF) return Text();
        Word();
        return "#" + std::to_string(Word());
    }
    // Rounds up to a multiple of four counted from the template's start: 18 becomes 20, 20 stays.
    // The result may pass the end by up to three bytes, where the next Word() still fails its
    // bounds check.
    void AlignToDword() { at_ = (at_ + 3) & ~size_t(3); }
    void Skip(size_t bytes) {
        if (at_ + bytes > bytes_.size()) Broken();
        else at_ += bytes;
    }

private:
    // Looks ahead without moving or failing. Near the end it answers 0, which sends the caller to
    // Text(), whose Word() then records the failure.
    uint16_t PeekWord() const {
        return at_ + 2 <= bytes_.size() ? uint16_t(bytes_[at_] | (bytes_[at_ + 1] << 8)) : 0;
    }
    // Failure is sticky: ok_ is never set back, and moving to the end makes later reads fail as
    // well. A parser can therefore read on and check ok() once.
    uint16_t Broken() {
        ok_ = false;
        at_ = bytes_.size();
        return 0;
    }
    const Bytes& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

struct Control {
    int id;
    std::string className;
    std::string text;
    int x, y, cx, cy;
    DWORD style;
    bool operator==(const Control&) const = default;
};

void PrintTo(const Control& c, std::ostream* os) {
    *os << "{" << c.id << ", " << c.className << ", \"" << c.text << "\", " << c.x << "," << c.y
        << "," << c.cx << "," << c.cy << ", style 0x" << std::hex << c.style << std::dec << "}";
}

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, className, title, fontName;
    int pointSize = 0;
    std::vector<Control> controls;
};

// One by one, so that a failure names the control.
void ExpectControls(const std::vector<Control>& controls, const std::vector<Control>& expected) {
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(controls[i], expected[i]) << "control " << i;
}

// Reads the fields in the order the template stores them; each read advances the reader, so the
// order of these lines is the format. Returns false for a truncated template or a control with an
// extended style, and the dialog may then be partly filled.
bool ParseDialog(const Bytes& bytes, DialogTemplate* dialog) {
    TemplateReader in(bytes);
    dialog->style = in.Dword();
    dialog->exStyle = in.Dword();
    int count = in.Word();
    dialog->x = in.Short();
    dialog->y = in.Short();
    dialog->cx = in.Short();
    dialog->cy = in.Short();
    dialog->menu = in.NameOrOrdinal();
    dialog->className = in.NameOrOrdinal();
    dialog->title = in.Text();
    // Point size and font name are stored only with this style. Reading them regardless would take
    // the first control's bytes for a font.
    if (dialog->style & DS_SETFONT) {
        dialog->pointSize = in.Word();
        dialog->fontName = in.Text();
    }
    for (int i = 0; i < count && in.ok(); ++i) {
        in.AlignToDword();
        Control c;
        c.style = in.Dword();
        if (in.Dword() != 0) return false;  // no extended styles
        c.x = in.Short();
        c.y = in.Short();
        c.cx = in.Short();
        c.cy = in.Short();
        // Sign extension turns a stored 0xFFFF into -1, the id the about box's labels are expected
        // to have.
        c.id = int16_t(in.Word());
        c.className = in.ClassName();
        c.text = in.NameOrOrdinal();
        in.Skip(in.Word());  // creation data
        dialog->controls.push_back(c);
    }
    return in.ok();
}

// Common to every control in both dialogs, so the expected lists spell out just what differs.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

TEST_F(ModuleResources, SettingsDialogTemplate) {
    DialogTemplate dialog;
    // A missing resource arrives as empty bytes, so the first read breaks the reader and the test
    // stops here.
    ASSERT_TRUE(ParseDialog(Resource(RT_DIALOG, MAKEINTRESOURCEA(101)), &dialog));
    EXPECT_EQ(dialog.style,
              DWORD(DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.title, "Wavelle Settings");
    EXPECT_EQ(dialog.cx, 162);
    EXPECT_EQ(dialog.cy, 255);
    EXPECT_EQ(dialog.menu, "");
    EXPECT_EQ(dialog.className, "");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.fontName, "MS Sans Serif");
    // In template order, which is the tab order.
    const std::vector<Control> expected = {
        {1011, "static", "&Amount", 20, 90, 90, 10, kChild | SS_LEFT | WS_GROUP},
        {1003, "edit", "", 115, 88, 26, 11, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {1004, "slider", "User3", 16, 101, 130, 9, kChild},
        {1012, "static", "&Ridges", 20, 116, 90, 10, kChild | SS_LEFT | WS_GROUP},
        {1005, "edit", "", 121, 114, 20, 11, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {1006, "slider", "User3", 16, 127, 130, 9, kChild},
        {1014, "static", "&Style:", 22, 232, 22, 10, kChild | SS_RIGHT | WS_GROUP},
        {1016, "combobox", "", 49, 230, 75, 40,
         kChild | CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP},
        {1000, "button", "+", 18, 71, 10, 10, kChild | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {1010, "static", "100%", 30, 70, 25, 10, kChild | SS_CENTER | WS_GROUP},
        {1001, "button", "-", 57, 71, 10, 10, kChild | BS_PUSHBUTTON | WS_TABSTOP},
        {1, "button", "OK", 96, 7, 45, 15, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {2, "button", "Cancel", 96, 28, 45, 15, kChild | BS_PUSHBUTTON | WS_TABSTOP},
        {1030, "static", "", 38, 140, 86, 80, kChild | SS_CENTER | WS_GROUP},
        {1029, "button", "", 6, 2, 71, 68, kChild | BS_GROUPBOX | WS_GROUP},
        {1009, "preview", "User6", 8, 7, 67, 62, kChild},
    };
    ExpectControls(dialog.controls, expected);
}

TEST_F(ModuleResources, AboutBoxTemplate) {
    DialogTemplate dialog;
    ASSERT_TRUE(ParseDialog(Resource(RT_DIALOG, MAKEINTRESOURCEA(102)), &dialog));
    // The whole style word is compared, so an added caption or WS_VISIBLE, both of which the
    // settings dialog has, would fail.
    EXPECT_EQ(dialog.style, DWORD(DS_MODALFRAME | WS_POPUP | DS_SETFONT));
    EXPECT_EQ(dialog.title, "");
    EXPECT_EQ(dialog.cx, 125);
    EXPECT_EQ(dialog.cy, 92);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.fontName, "MS Sans Serif");
    const DWORD centred = kChild | SS_CENTER;
    const std::vector<Control> expected = {
        {-1, "static", "Wavelle", 5, 10, 115, 12, centred},
        {-1, "static", "(C) 2026 The Wavelle developers", 5, 25, 115, 12, centred},
        {-1, "static", "3.0.4", 5, 40, 115, 12, centred},
        {-1, "static", "A zippy plug-in filter", 5, 60, 115, 12, centred},
        {-1, "static", "for that cool pond effect.", 5, 75, 115, 12, centred},
    };
    ExpectControls(dialog.controls, expected);
}

// --- Strings -----------------------------------------------------------------

TEST_F(ModuleResources, StringTable) {
    const struct {
        UINT id;
        const char* text;
    } strings[] = {
        {326, "Insufficient"}, {327, "free"}, {328, "memory."},
        {329, "Need"}, {330, "Host"}, {331, "DisplayProc"},
        {332, "Need"}, {333, "Host"}, {334, "AdvanceStateProc"},
        {335, "Host"}, {336, "AdvanceStateProc"}, {337, "failure"},
        {400, "An integer between %d and %d is required."},
        {401, "A number between %3.1f and %3.1f is required."},
        {402, "Closest value inserted."},
        {403, "Last good value inserted."},
        {1000, "Wavelle"},
        {1001, "Around center"}, {1002, "Out from center"}, {1003, "Pond ripples"}, {1004, "0"},
        {19001, "Cancel"}, {19002, "Reset"},
    };
    // Each text is loaded through the system and its block is then looked up in US English. The
    // block number is id / 16 + 1: 326 gives 21, 400 gives 26 and 19001 gives 1188.
    for (const auto& expected : strings) {
        SCOPED_TRACE(expected.id);
        char text[256] = {};
        EXPECT_EQ(LoadStringA(module_, expected.id, text, sizeof text),
                  int(std::strlen(expected.text)));
        EXPECT_STREQ(text, expected.text);
        // Strings are stored in blocks of sixteen.
        EXPECT_FALSE(Resource(RT_STRING, MAKEINTRESOURCEA(expected.id / 16 + 1)).empty())
            << "not in US English";
    }
}

// --- Cursor ------------------------------------------------------------------

enum class Pixel { transparent, black, white, inverted };

void PrintTo(Pixel pixel, std::ostream* os) {
    static const char* const names[] = {"transparent", "black", "white", "inverted"};
    *os << names[int(pixel)];
}

// The 32 x 32 picture of a monochrome cursor image (hot spot words first), top
// row first, decoded from its colour and transparency masks.
bool DecodeCursor(const Bytes& image, std::vector<std::vector<Pixel>>* picture) {
    // The header is 4 bytes of hot spot, 40 of bitmap header and 8 for two palette colours, 52 in
    // all. A mask is 32 rows of 4 bytes, 128, so a valid image has 52 + 256 = 308 bytes.
    constexpr size_t kHeader = 4 + 40 + 8, kMask = 4 * 32;
    if (image.size() != kHeader + 2 * kMask) return false;
    picture->assign(32, std::vector<Pixel>(32));
    for (int y = 0; y < 32; ++y) {
        size_t row = size_t(31 - y) * 4;  // rows are stored bottom first
        for (int x = 0; x < 32; ++x) {
            // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under the bit 0x80 >> 2
            // = 0x20.
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            // The colour mask comes first and the transparency mask 128 bytes after it. A set
            // transparency bit lets the screen through; with a set colour bit as well the screen
            // is inverted, a pair the hand must not contain.
            bool colour = image[kHeader + row + size_t(x / 8)] & bit;
            bool through = image[kHeader + kMask + row + size_t(x / 8)] & bit;
            Pixel& pixel = (*picture)[size_t(y)][size_t(x)];
            if (through)
                pixel = colour ? Pixel::inverted : Pixel::transparent;
            else
                pixel = colour ? Pixel::white : Pixel::black;
        }
    }
    return true;
}

// Reads low byte first without a bounds check; the caller must know that at + 3 is inside. Each
// byte is widened before its shift, since shifting a promoted int by 24 could run into its sign
// bit.
uint32_t Le32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}
uint16_t Le16(const Bytes& bytes, size_t at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); }

TEST_F(ModuleResources, HandCursorLoadsWithItsHotSpot) {
    HCURSOR cursor = LoadCursorA(module_, "HAND");
    ASSERT_NE(cursor, nullptr);
    ICONINFO info = {};
    // Hands over new bitmaps that belong to the caller, which is why they are deleted below, after
    // GetObjectA has read the mask's size.
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 7u);
    EXPECT_EQ(info.yHotspot, 7u);
    EXPECT_EQ(info.hbmColor, nullptr) << "monochrome";
    BITMAP mask = {};
    ASSERT_TRUE(GetObjectA(info.hbmMask, sizeof mask, &mask));
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64) << "colour and transparency masks, 32 rows each";
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DestroyCursor(cursor);
}

TEST_F(ModuleResources, HandCursorIsAWhiteHandWithABlackOutline) {
    Bytes group = Resource(RT_GROUP_CURSOR, "HAND");
    // The header takes 6 bytes and each entry 14. In the one entry, the width is at offset 6, the
    // image's byte count at 14 and its resource id at 18.
    ASSERT_EQ(group.size(), 6u + 14u) << "a header and one entry";
    EXPECT_EQ(Le16(group, 0), 0);
    EXPECT_EQ(Le16(group, 2), 2) << "a cursor group";
    EXPECT_EQ(Le16(group, 4), 1) << "one cursor";
    EXPECT_EQ(Le16(group, 6), 32) << "width";
    EXPECT_EQ(Le16(group, 8), 64) << "height of both masks";
    EXPECT_EQ(Le16(group, 10), 1) << "planes";
    EXPECT_EQ(Le16(group, 12), 1) << "bits per pixel";
    Bytes image = Resource(RT_CURSOR, MAKEINTRESOURCEA(Le16(group, 18)));
    // The byte count includes the two hot spot words, which stand before the bitmap header and
    // shift its fields by 4: the bit count, at 14 in the header, is read at 18.
    ASSERT_EQ(image.size(), Le32(group, 14));
    EXPECT_EQ(Le16(image, 0), 7) << "hot spot x";
    EXPECT_EQ(Le16(image, 2), 7) << "hot spot y";
    EXPECT_EQ(Le32(image, 4), 40u) << "bitmap header";
    EXPECT_EQ(Le32(image, 8), 32u);
    EXPECT_EQ(Le32(image, 12), 64u);
    EXPECT_EQ(Le16(image, 18), 1) << "bits per pixel";
    // Palette entries start at 4 + 40 = 44. The mask drops the fourth byte, which is reserved and
    // says nothing about the colour.
    EXPECT_EQ(Le32(image, 44) & 0xFFFFFF, 0x000000u) << "colour 0 black";
    EXPECT_EQ(Le32(image, 48) & 0xFFFFFF, 0xFFFFFFu) << "colour 1 white";

    std::vector<std::vector<Pixel>> picture;
    ASSERT_TRUE(DecodeCursor(image, &picture));
    // Pixels outside the picture count as transparent, so neighbour lookups need no edge cases,
    // and a white pixel on the border itself fails the outline check.
    auto at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= 32 || y >= 32) return Pixel::transparent;
        return picture[size_t(y)][size_t(x)];
    };
    int whites = 0, blacks = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            Pixel pixel = at(x, y);
            EXPECT_NE(pixel, Pixel::inverted);
            if (x >= 16 || y >= 16) {
                EXPECT_EQ(pixel, Pixel::transparent) << "outside the top-left 16 x 16";
            }
            // White is held to its four direct neighbours, so the outline may turn a corner
            // diagonally; the black check below looks at all eight.
            if (pixel == Pixel::white) {
                ++whites;
                // Inside the outline: never next to the transparent outside.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    EXPECT_NE(at(x + dx, y + dy), Pixel::transparent);
            }
            if (pixel == Pixel::black) {
                ++blacks;
                // One pixel thick: every outline pixel borders the white inside.
                bool bordersWhite = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        bordersWhite = bordersWhite || at(x + dx, y + dy) == Pixel::white;
                EXPECT_TRUE(bordersWhite);
            }
        }
    }
    // An entirely transparent picture would pass the per-pixel checks, so these lower bounds
    // demand that a hand is there.
    EXPECT_GT(whites, 64);
    EXPECT_GT(blacks, 32);
    EXPECT_EQ(at(7, 7), Pixel::white) << "the hot spot is on the hand";
    // Fingers up: some row of the upper half crosses four separate fingers.
    int mostFingers = 0;
    for (int y = 0; y < 8; ++y) {
        // A finger is counted at its left edge, a white pixel whose left neighbour is not white. A
        // row with white at 2, 3, 5 and 6 counts two.
        int fingers = 0;
        for (int x = 0; x < 16; ++x)
            fingers += at(x, y) == Pixel::white && at(x - 1, y) != Pixel::white;
        mostFingers = std::max(mostFingers, fingers);
    }
    EXPECT_GE(mostFingers, 4);
}

// --- Version block -----------------------------------------------------------

TEST_F(ModuleResources, VersionBlock) {
    EXPECT_FALSE(Resource(RT_VERSION, MAKEINTRESOURCEA(1)).empty()) << "version 1 in US English";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &handle);
    ASSERT_GT(size, 0u);
    // VerQueryValueA returns pointers into this buffer, so it has to live as long as fixed,
    // translation and the strings are read.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path_.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so MAKELONG(6, 5) is 0x00050006, read as 5.6. The same
    // holds for the three below.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(6, 5)));    // 5.6
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(27, 32)));  // .32.27
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 3)));   // 3.0
    EXPECT_EQ(fixed->dwProductVersionLS, DWORD(MAKELONG(4, 144))); // .144.4
    // Only flags that are also set in the mask are valid, so the debug bit must be present in
    // both.
    EXPECT_TRUE(fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_DEBUG);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);

    const struct {
        const char* name;
        const char* value;
    } strings[] = {
        {"CompanyName", "The Wavelle developers"},
        {"FileDescription", "Wavelle ripple-distortion filter module"},
        {"FileVersion", "3.0.4"},
        {"InternalName", "Wavelle"},
        {"LegalCopyright", "Copyright (C) 2026 The Wavelle developers"},
        {"OriginalFilename", "Wavelle.dll"},
        {"ProductName", "Wavelle"},
        {"ProductVersion", "3.0.4"},
    };
    for (const auto& expected : strings) {
        SCOPED_TRACE(expected.name);
        char* value = nullptr;
        // The table's name is the translation pair written as eight hex digits, 0409 and then
        // 04E4, so it must agree with the two words checked above.
        std::string key = std::string("\\StringFileInfo\\040904E4\\") + expected.name;
        ASSERT_TRUE(
            VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_STREQ(value, expected.value);
    }
}

// --- wavelle info ------------------------------------------------------------

TEST_F(ModuleResources, InfoPrintsTheModulesPropertyList) {
    // The path, null and an empty string must lead to the same report; the last two name no module
    // and leave the choice to InfoCommand.
    for (const char* module : {path_.c_str(), static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(module ? module : "(default)");
        testing::internal::CaptureStdout();
        int status = InfoCommand(module);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find("property list of 31 properties, 2306 bytes"), std::string::npos) << out;
        for (const char* line : {"  wx86  entry point  ENTRYPOINT1\n",
                                 "  catg  category     Distort\n",
                                 "  hstm  scripting    class Fltr, event WvLe, flags 128\n",
                                 "id 15  #16  clipCol"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    }
}

TEST_F(ModuleResources, InfoFailsClearlyWithoutAPropertyList) {
    const struct {
        // Owns its text because BesideThisProgram returns a temporary; a plain pointer into it
        // would dangle by the time the loop runs.
        std::string module;
        const char* reason;
    } cases[] = {
        {BesideThisProgram("NoSuchModule.dll"), "cannot open the module"},
        {BesideThisProgram("PLUGIN.dll"), "has no property list"},
    };
    // Both failures return 1, so the reason on the error stream is what tells an unopenable module
    // from one without a property list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        testing::internal::CaptureStderr();
        int status = InfoCommand(c.module.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

}  // namespace
