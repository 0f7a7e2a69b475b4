/*
 * Turns the program's arguments into a CliOptions and builds the --help text, both from one table
 * of options, so the parser, the refusals and the usage read the same rows. The command is settled
 * first, because an option is looked up among the rows of that command. The remaining arguments
 * are then walked in order: a row's parser stores its value, and what is no option is gathered as
 * a file name. File names are placed last, since their meaning depends on --out-dir, which may
 * come after them. Parsing ends at the first refusal, and the caller's options are written only on
 * success.
 */
#include "host/cli/options.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "boundary/host_block.h"
#include "params/vocabulary.h"

// The usage text spells the ranges out: a change of them must be made there too.
static_assert(kAmountMin == -100 && kAmountMax == 100 && kRidgesMin == 1 && kRidgesMax == 20 &&
                  kDefaultAmount == 10 && kDefaultRidges == 5,
              "the usage text states the parameters' ranges and defaults");
static_assert(kDefaultInterpolation == intpBicubic, "the usage text states the default interpolation");

namespace {

// The commands, as the command line names them.
struct CommandName {
    const char* name;
    Command command;
};
// The order matters: CommandChoice names the commands in it, and ListedUnder takes the first
// match, which puts --module, taken by all five, under run's options. Command::Help has no row;
// ParseCommandName and NameOf treat it apart.
constexpr CommandName kCommands[] = {{"run", Command::Run},
                                     {"info", Command::Info},
                                     {"about", Command::About},
                                     {"validate", Command::Validate},
                                     {"bench", Command::Bench}};

// A set of commands, one bit each.
constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
// Help is 0 and Run is 1 in the enum, so these are 2, 4, 8, 16 and 32, and the row of --module,
// which joins all five, holds 62.
constexpr unsigned kRun = Bit(Command::Run), kInfo = Bit(Command::Info), kAbout = Bit(Command::About),
                   kValidate = Bit(Command::Validate), kBench = Bit(Command::Bench);

// Takes an option's value into the options; false, with a message, for a value
// it refuses. A flag's parser is handed an empty value.
typedef bool (*OptionParser)(const std::string& name, const std::string& value, CliOptions* o,
                             std::string* error);

// An option of one or more commands.
struct OptionRow {
    const char* name;     // "--amount"
    // Two rows may share a name if their sets have no command in common, as the two rows of
    // --quick do.
    unsigned commands;    // the commands that take it
    // ParseOptions also goes by this: a null here means the next argument is not consumed as a
    // value.
    const char* value;    // what follows it, as the refusals name it ("N"); null for a flag
    // Its lines in --help as they are printed, under the options of the first of
    // its commands; null for one the usage lines show (--out-dir, --format) or one
    // users never give (--scenario). A command's refusal lists the options with lines.
    const char* help;
    // A plain function pointer, which lets the table be constexpr. What differs between rows of
    // one kind, the field and its range, is therefore passed as template arguments rather than
    // kept in the row.
    OptionParser parse;
};

// An integer, with an optional sign ("+5" as a script takes it too).
bool ParseInt64(const std::string& text, int64_t* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus, so one plus is skipped here. It stays when another
    // sign follows, or "+-5" would pass as -5, and when it stands alone, so that from_chars
    // refuses it.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    // The number must use up the whole text: "12x" stops before the x and is refused, although 12
    // has been stored by then. Callers may use *value only after a true result.
    const auto [end, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && end == last && first != last;
}

// An integer option within [min, max].
bool RangeOption(const std::string& name, const std::string& text, int32_t min, int32_t max,
                 int32_t* value, std::string* error) {
    int64_t parsed = 0;
    // The range is checked on 64 bits, before the narrowing below: 4294967301 cut to 32 bits first
    // would pass as 5.
    if (!ParseInt64(text, &parsed) || parsed < min || parsed > max) {
        *error = name + " must be an integer from " + std::to_string(min) + " to " +
                 std::to_string(max) + " (got '" + text + "')";
        return false;
    }
    *value = int32_t(parsed);
    return true;
}

// The parsers of the plain kinds: a flag, a text, one more text of a list, an
// integer within a range.
template <bool CliOptions::*field>
bool Flag(const std::string&, const std::string&, CliOptions* o, std::string*) {
    o->*field = true;
    return true;
}

// A repeated option replaces the earlier text. TakeValue refuses empty values, so a field that is
// still empty afterwards means the option was not given.
template <std::string CliOptions::*field>
bool Text(const std::string&, const std::string& value, CliOptions* o, std::string*) {
    o->*field = value;
    return true;
}

// Repeats add up here: two --peer options leave two entries, in the order of the command line. The
// text is stored whole, without a look at its L=F form.
template <std::vector<std::string> CliOptions::*field>
bool OneMore(const std::string&, const std::string& value, CliOptions* o, std::string*) {
    (o->*field).push_back(value);
    return true;
}

// The field's type is left to auto because it differs: benchRuns is a plain int32_t with a
// default, while amount and ridges are std::optional, which the assignment also marks as given.
template <auto field, int32_t min, int32_t max>
bool Ranged(const std::string& name, const std::string& value, CliOptions* o, std::string* error) {
    // The number goes through a local because RangeOption writes an int32_t, which an optional
    // field is not.
    int32_t v = 0;
    if (!RangeOption(name, value, min, max, &v, error)) return false;
    o->*field = v;
    return true;
}

// The entry of `terms` whose member `name` is `text`; null, with an error that
// lists every name ("--style must be around, out or pond"), when there is none.
template <typename Terms, size_t count>
const Terms* NamedValue(const std::string& option, const std::string& text, const Terms (&terms)[count],
                        const char* Terms::*name, std::string* error) {
    // The match is exact, including upper and lower case. The result points into the caller's
    // table, so nothing has to be freed.
    for (const Terms& entry : terms)
        if (text == entry.*name) return &entry;
    std::string names;
    // The separator goes before a name: nothing at i = 0, " or " where i + 1 == count, a comma
    // otherwise. Names added to a table thus reach the message by themselves.
    for (size_t i = 0; i < count; ++i)
        names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(terms[i].*name);
    *error = option + " must be " + names + " (got '" + text + "')";
    return nullptr;
}

// The style is optional in CliOptions and is set only by an accepted name, so a run without
// --style can be told from one that names the default.
bool ParseStyle(const std::string& name, const std::string& value, CliOptions* o, std::string* error) {
    const StyleTerms* named = NamedValue(name, value, kStyleTerms, &StyleTerms::commandName, error);
    if (!named) return false;
    o->style = named->value;
    return true;
}

// Unlike the style, the interpolation starts out as kDefaultInterpolation, so naming the default
// and leaving the option out give the same options.
bool ParseInterpolation(const std::string& name, const std::string& value, CliOptions* o, std::string* error) {
    const InterpolationTerms* named = NamedValue(name, value, kInterpolationTerms, &InterpolationTerms::name, error);
    if (!named) return false;
    o->interpolation = named->code;
    return true;
}

// Reads the four numbers from left to right, writing them straight into the options. Every break
// leads to the one message at the end. A refusal may leave some of rect filled, but hasRect is set
// only after the fourth number, and ParseCommandLine drops its copy of the options on failure.
bool ParseRect(const std::string&, const std::string& text, CliOptions* o, std::string* error) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 3;
        // The first three parts must be followed by a comma and the fourth must not. "1,2,3"
        // breaks at i = 2, where no comma is found, and "1,2,3,4,5" at i = 3, where one is.
        if (last != (comma == std::string::npos)) break;
        int64_t value = 0;
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        // An empty part, as in "1,,3,4", is refused here too, since ParseInt64 takes no empty
        // text.
        if (!ParseInt64(part, &value) || value < 0 || value > 32767) break;
        o->rect[i] = int32_t(value);
        if (last) {
            o->hasRect = true;
            return true;
        }
        // After a trailing comma, as in "1,2,3,", start equals the text's size. find and substr
        // both allow that, and the empty fourth part is then refused.
        start = comma + 1;
    }
    *error = "--rect must be TOP,LEFT,BOTTOM,RIGHT, four integers from 0 to 32767 (got '" + text + "')";
    return false;
}

// The accepted names double as extensions: ReadInput puts a dot before outFormat and looks up the
// format as for a path, and CheckFilesToWrite compares it with the name FormatOfExtension returns.
// A new name has to work in both.
bool ParseFormat(const std::string&, const std::string& value, CliOptions* o, std::string* error) {
    if (value != "png" && value != "bmp" && value != "ppm" && value != "pgm") {
        *error = "--format must be png, bmp, ppm or pgm (got '" + value + "')";
        return false;
    }
    o->outFormat = value;
    return true;
}

bool ParseMemoryLimit(const std::string&, const std::string& value, CliOptions* o, std::string* error) {
    int64_t v = 0;
    // Zero, negative numbers, other text and numbers beyond int64_t all come here; the code below
    // only chooses which message they get.
    if (!ParseInt64(value, &v) || v <= 0) {
        // Digits alone that ParseInt64 refused are a number beyond its range.
        const size_t digits = value.find_first_not_of('+') == 1 ? 1 : 0;
        // The offset steps over a single leading plus. "99999999999999999999" is all digits and
        // not all zeros, so it is called too large. "000" has no digit but 0, and "-5" and "12k"
        // hold other characters, so these get the general message.
        if (value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos &&
            value.find_first_not_of('0', digits) != std::string::npos)
            *error = "--memory-limit " + value + " is too large: at most " +
                     std::to_string(std::numeric_limits<int64_t>::max()) + " bytes";
        else
            *error = "--memory-limit must be a positive number of bytes (got '" + value + "')";
        return false;
    }
    o->memoryLimit = v;
    return true;
}

// CODE[@N]: a nonzero int16 answer, from call N (at least 1) on.
bool ParseAnswerFrom(const std::string& name, const std::string& text, CliOptions* o, std::string* error) {
    // Without an @, at is npos: the substr below then yields the whole text as CODE, and call
    // keeps its 1. "-108@3" gives code -108 from call 3 on.
    const size_t at = text.find('@');
    int64_t code = 0, call = 1;
    // Zero is refused because advanceStateAnswer uses it for "delivers". An empty side, as in "@3"
    // or "-108@", fails in ParseInt64. The bounds are those of the two fields, so the casts at the
    // end lose nothing.
    const bool valid = ParseInt64(text.substr(0, at), &code) && code != 0 && code >= INT16_MIN &&
                       code <= INT16_MAX &&
                       (at == std::string::npos || (ParseInt64(text.substr(at + 1), &call) && call >= 1 &&
                                                    call <= INT32_MAX));
    if (!valid) {
        *error = name + " must be CODE or CODE@N: CODE a nonzero integer from -32768 to 32767, N a call "
                        "from 1 on (got '" + text + "')";
        return false;
    }
    o->advanceStateAnswer = int16_t(code);
    o->advanceStateAnswerFrom = int32_t(call);
    return true;
}

// Every option, in the order of --help.
constexpr OptionRow kOptions[] = {
    {"--amount", kRun, "N", "  --amount N        -100..100 (default 10)\n",
     Ranged<&CliOptions::amount, kAmountMin, kAmountMax>},
    {"--ridges", kRun, "N", "  --ridges N        1..20 (default 5)\n",
     Ranged<&CliOptions::ridges, kRidgesMin, kRidgesMax>},
    {"--style", kRun, "S", "  --style S         around | out | pond (default pond)\n", ParseStyle},
    {"--interp", kRun, "M", "  --interp M        nearest | bilinear | bicubic (default bicubic)\n",
     ParseInterpolation},
    {"--selection", kRun, "MASK",
     "  --selection MASK  a gray image of INPUT's size; 0 = unselected, 255 = selected\n",
     Text<&CliOptions::selection>},
    {"--rect", kRun, "T,L,B,R", "  --rect T,L,B,R    filter only rows T..B-1 and columns L..R-1\n", ParseRect},
    {"--dialog", kRun, nullptr, "  --dialog          show the settings dialog first\n", Flag<&CliOptions::dialog>},
    {"--play", kRun, "FILE",
     "  --play FILE       play a descriptor file: lines 'KEY VALUE', such as 'Amnt -40',\n"
     "                    'NmbR 12', 'WvTy ArnC' ('#' starts a comment line)\n",
     Text<&CliOptions::play>},
    {"--record", kRun, "FILE", "  --record FILE     write what the run recorded, in the same form\n",
     Text<&CliOptions::record>},
    {"--memory-limit", kRun, "B",
     "  --memory-limit B  the memory the host tells the filter it may use, in bytes (default\n"
     "                    half the machine's); the filter plans its buffers by it\n",
     ParseMemoryLimit},
    {"--no-display-proc", kRun, nullptr,
     "  --no-display-proc       offer the filter no displayProc (its preview shows a notice)\n",
     Flag<&CliOptions::noDisplayProc>},
    {"--no-advance-state", kRun, nullptr,
     "  --no-advance-state      offer the filter no advanceStateProc (likewise)\n",
     Flag<&CliOptions::noAdvanceState>},
    {"--advance-state-fails", kRun, "CODE[@N]",
     "  --advance-state-fails CODE[@N]\n"
     "                    advanceStateProc answers CODE (-32768..32767, not 0) from its\n"
     "                    N-th call on (default 1): -108 memory full, -128 the user\n"
     "                    stopped (the dialog ends), any other a failure\n",
     ParseAnswerFrom},
    {"--module", kRun | kInfo | kAbout | kValidate | kBench, "FILE",
     "  --module FILE     the filter module (default: Wavelle.dll beside this program)\n",
     Text<&CliOptions::module>},
    {"--timing", kRun, nullptr,
     "  --timing          print the host's start-up and read, filter and write times\n"
     "                    on stderr\n",
     Flag<&CliOptions::timing>},
    {"--preview-delay", kRun, "MS",
     "  --preview-delay MS  a slow host: each preview request for pixels to filter\n"
     "                    waits MS milliseconds (for trying the preview's give-way)\n",
     Ranged<&CliOptions::previewDelayMs, 0, 10000>},
    {"--out-dir", kRun, "DIR", nullptr, Text<&CliOptions::outDir>},
    {"--format", kRun, "F", nullptr, ParseFormat},

    {"--quick", kValidate, nullptr, "  --quick           a representative subset (seconds rather than minutes)\n",
     Flag<&CliOptions::quick>},
    {"--timeout", kValidate, "S",
     "  --timeout S       the time bound of each scenario, 1..3600 seconds (default 60)\n",
     Ranged<&CliOptions::timeoutSeconds, 1, 3600>},
    // The validator's own child processes: run this one scenario in this process.
    {"--scenario", kValidate, "NAME", nullptr, Text<&CliOptions::scenario>},

    {"--runs", kBench, "N", "  --runs N          timed runs per figure, 1..100 (default 5); the median is shown\n",
     Ranged<&CliOptions::benchRuns, 1, 100>},
    {"--quick", kBench, nullptr, "  --quick           the 4000 x 3000 picture only (not 8000 x 6000 as well)\n",
     Flag<&CliOptions::quick>},
    {"--write-image", kBench, "F", "  --write-image F   only write the 4000 x 3000 picture to F\n",
     Text<&CliOptions::writeImage>},
    {"--preview", kBench, nullptr,
     "  --preview         instead, the settings dialog's preview latency on that picture\n"
     "                    (needs a display; ./wavelle bench --preview starts one)\n",
     Flag<&CliOptions::benchPreview>},
    {"--peer", kBench, "L=F", "  --peer L=F        F holds ImageMagick's -bench output for operation L\n",
     OneMore<&CliOptions::peers>},
    {"--peer-read", kBench, "F", "  --peer-read F     F holds its -bench output for the plain read of the picture\n",
     Text<&CliOptions::peerRead>},
};

// Each row's help lines begin with its name and value, and no command has two
// rows of one name (the second could never be reached).
constexpr bool HelpNamesItsOption(const OptionRow& row) {
    // Rows without help have nothing to compare and pass. For the others only the start of the
    // first line is checked; the wording after it, ranges and defaults included, is not.
    if (!row.help) return true;
    const std::string_view help = row.help, name = row.name;
    const std::string_view value = row.value ? row.value : "";
    // For --amount, rest goes from "--amount N  ..." to " N  ..." and, once the value is removed,
    // to the blanks before the description.
    std::string_view rest = help.substr(2);
    if (!help.starts_with("  ") || !rest.starts_with(name)) return false;
    rest.remove_prefix(name.size());
    if (!value.empty()) {
        if (!rest.starts_with(" ") || !rest.substr(1).starts_with(value)) return false;
        rest.remove_prefix(1 + value.size());
    }
    // A blank or a line end must follow, or a help line for a longer name or value with the same
    // beginning would pass. The line end serves --advance-state-fails, whose description starts on
    // the next line.
    return rest.starts_with(" ") || rest.starts_with("\n");
}

constexpr bool TableIsSound() {
    for (const OptionRow& row : kOptions) {
        if (!HelpNamesItsOption(row)) return false;
        // The names are compared as string_view because == on two char pointers would compare
        // addresses, not text. Both rows of --quick pass, since the bits of validate and bench do
        // not overlap.
        for (const OptionRow& other : kOptions)
            if (&other != &row && std::string_view(other.name) == row.name && (other.commands & row.commands))
                return false;
    }
    return true;
}
static_assert(TableIsSound(), "every help line names its option, and no command takes an option twice");

// The usage text around the options: the command lines first, then each command's
// options with the notes that follow them, then the exit statuses.
const char kUsageHead[] =
    "usage:\n"
    "  wavelle                              filter the bundled sample photo (the ./wavelle\n"
    "                                       wrapper); prints where the result is\n"
    "  wavelle run [OPTIONS] INPUT OUTPUT [--format png|bmp|ppm|pgm]\n"
    "                                       filter INPUT into OUTPUT\n"
    "  wavelle run [OPTIONS] INPUT... --out-dir DIR [--format png|bmp|ppm|pgm]\n"
    "                                       filter each INPUT into DIR, under its own\n"
    "                                       name with the format's extension (png by\n"
    "                                       default), one after another in one process\n"
    "  wavelle info [--module FILE]         what the module's property list says\n"
    "  wavelle about [--module FILE]        show the module's About box, as an editor does\n"
    "  wavelle validate [--module FILE] [--quick] [--timeout S]\n"
    "                                       drive the module through every fault and call\n"
    "                                       order a host may bring; one line per failed\n"
    "                                       scenario, then \"N scenarios, F failed\"\n"
    "  wavelle bench [--runs N] [--quick]   time the final run of every style and method on\n"
    "                                       a generated photo (the ./wavelle wrapper adds\n"
    "                                       OpenCV's remap and ImageMagick's distortions of\n"
    "                                       it for comparison)\n";

// A block of --help for one command. UsageText prints a blank line, the title, the rows listed
// under the command and then the notes.
struct HelpSection {
    Command command;
    const char* title;
    const char* notes;
};
// Info and about have no section, as their one option, --module, is listed under run. A row whose
// first command is info or about would need a section here to appear in --help.
const HelpSection kHelpSections[] = {
    {Command::Run, "run options:\n",
     "  --                every argument after it is a file name, even one starting with -\n"
     "\n"
     "Ctrl+C stops a run; while the dialog is open it ends the dialog as Cancel does.\n"
     "--amount, --ridges and --style reach the filter as a playing script, without the\n"
     "dialog unless --dialog is given too.\n"
     "\n"
     "With --out-dir, the files keep the module loaded and its settings between them, as\n"
     "an editor's batch does: --dialog shows the dialog for the first file only, and the\n"
     "others take what it set. A line per file tells how it went; a file that fails is\n"
     "named and the others go on (exit status 1 when any failed). Ctrl+C stops after\n"
     "the file in progress (a second Ctrl+C, SIGTERM or SIGHUP stops that one too); no\n"
     "output is left half-written. A list longer than a Windows command line (32767\n"
     "characters) goes in a file: wavelle --arguments-from FILE takes every argument\n"
     "from FILE, each ended by a NUL byte (printf '%s\\0' run a.jpg b.jpg --out-dir out\n"
     ">FILE).\n"
     "\n"
     "Images: INPUT may be PNG, JPEG, BMP or binary PGM/PPM, 8 or 16 bits, gray or RGB,\n"
     "with or without alpha (alpha is the layer's transparency). A BMP is read\n"
     "uncompressed (1 to 32 bits a pixel, bit fields too): a run-length encoded (RLE)\n"
     "one is refused. A JPEG that lacks only its end marker, its data whole, is read.\n"
     "OUTPUT is written by its extension, or by --format where it has none that tells\n"
     "(/dev/stdout): .png; .bmp (gray is written as RGB); .pgm (gray only); .ppm (gray\n"
     "is written as RGB); .pnm (PGM or PPM by the image). PGM and PPM hold no\n"
     "transparency: an image with alpha is refused for them, as is an RGB image for\n"
     ".pgm. Script files (--play) may end their lines in LF, CRLF or CR.\n"},
    {Command::Validate, "validate options:\n",
     "Each scenario runs in a process of its own, so a crash or a hang of the module is\n"
     "that scenario's failure.\n"},
    {Command::Bench, "bench options:\n", ""},
};

// The statuses are written out by hand, so a change to what the commands return must be made here
// too.
const char kUsageTail[] =
    "Exit status: 0 done; 1 a usage or file error (a write error on the standard output\n"
    "too); 2 the filter reported a failure (validate: a scenario failed); 130 stopped by\n"
    "Ctrl+C; 128 + N stopped by signal N (143 SIGTERM, 129 SIGHUP).\n";

// The command under whose options --help lists a row: the first of its commands.
Command ListedUnder(const OptionRow& row) {
    for (const CommandName& command : kCommands)
        if (row.commands & Bit(command.command)) return command.command;
    // Reached only by a row with none of the commands set. No section belongs to Help, so such a
    // row would not be printed.
    return Command::Help;
}

// "a", "a or b", "a, b or c".
std::string Listing(const std::vector<std::string>& names, const char* lastJoin) {
    // Joins as NamedValue does, but for a list built at run time and with a choice of last word.
    // An empty list gives an empty text.
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + lastJoin + " " : ", ") + names[i];
    return text;
}

std::string NameOf(Command command) {
    for (const CommandName& named : kCommands)
        if (named.command == command) return named.name;
    // Help is the one command without a row in kCommands.
    return "help";
}

// "use run, info, about, validate or bench (see wavelle --help)"
std::string CommandChoice() {
    std::vector<std::string> names;
    for (const CommandName& named : kCommands) names.push_back(named.name);
    return "use " + Listing(names, "or") + " (see wavelle --help)";
}

// The message for an option the command does not take: `run` names it, the
// others list what they take ("info takes only --module FILE").
std::string Refusal(Command command, const std::string& option) {
    // An option that exists for another command gets this message too: run has no --runs, so there
    // it is unknown.
    if (command == Command::Run) return "unknown option '" + option + "' (see wavelle --help)";
    // Built from the table, so a new row shows up by itself. The test of help keeps --scenario
    // out: validate answers "validate takes only --module FILE, --quick and --timeout S".
    std::vector<std::string> taken;
    for (const OptionRow& row : kOptions)
        if ((row.commands & Bit(command)) && row.help)
            taken.push_back(std::string(row.name) + (row.value ? std::string(" ") + row.value : ""));
    return NameOf(command) + " takes only " + Listing(taken, "and");
}

const OptionRow* FindOption(Command command, const std::string& name) {
    // The command's bit picks between rows of one name, and TableIsSound leaves at most one match.
    // Names must match in full, so "--amount=5" finds no row and is refused.
    for (const OptionRow& row : kOptions)
        if ((row.commands & Bit(command)) && name == row.name) return &row;
    return nullptr;
}

// The command from the first argument; --help, -h and help ask for the usage.
bool ParseCommandName(const std::vector<std::string>& args, CliOptions* o, std::string* error) {
    if (args.empty()) {
        *error = "no command: " + CommandChoice();
        return false;
    }
    // -h and help count only as the first argument; after a command, ParseOptions knows just
    // --help.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        o->command = Command::Help;
        return true;
    }
    for (const CommandName& named : kCommands) {
        if (args[0] != named.name) continue;
        o->command = named.command;
        return true;
    }
    *error = "unknown command '" + args[0] + "': " + CommandChoice();
    return false;
}

// The value after option args[*at], which *at then points at.
bool TakeValue(const std::vector<std::string>& args, size_t* at, std::string* value, std::string* error) {
    // The reference stays on the option's own argument when *at moves on, so both messages name
    // the option and not its value.
    const std::string& option = args[*at];
    // Whatever comes next is taken as the value, even with a leading dash; "--amount -40" depends
    // on that.
    if (*at + 1 >= args.size()) {
        *error = option + " needs a value";
        return false;
    }
    *value = args[++*at];
    // An empty value is a missing one ("$UNSET" in a script), never a default.
    if (value->empty()) {
        *error = option + " needs a value, not an empty one";
        return false;
    }
    return true;
}

// The options after the command, each of them known to the command, and the file
// names among them. A --help anywhere turns the command into the usage.
bool ParseOptions(const std::vector<std::string>& args, CliOptions* o, std::vector<std::string>* fileNames,
                  std::string* error) {
    bool optionsEnded = false;  // after "--" every argument is a file name
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are shorter than two characters and count as file
        // names. The size test also has to come before arg[0] is read.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            fileNames->push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once, so later arguments are not looked at, while a bad option before it has
        // already been refused. A --help that stands where an option's value belongs was consumed
        // by TakeValue and does not get here.
        if (arg == "--help") {
            o->command = Command::Help;
            return true;
        }
        const OptionRow* row = FindOption(o->command, arg);
        if (!row) {
            *error = Refusal(o->command, arg);
            return false;
        }
        std::string value;
        // TakeValue moves i onto the value, and the loop's ++i then steps past it. A flag leaves
        // value empty, as its parser expects.
        if (row->value && !TakeValue(args, &i, &value, error)) return false;
        if (!row->parse(arg, value, o, error)) return false;
    }
    return true;
}

// `run`'s file names: INPUT and OUTPUT, or with --out-dir the inputs.
bool PlaceRunFiles(const std::vector<std::string>& fileNames, CliOptions* o, std::string* error) {
    // The same test makes RunCommand choose BatchCommand, so the batch finds its files in inputs
    // and a single run in input and output; the other fields stay empty.
    if (!o->outDir.empty()) {
        if (fileNames.empty()) {
            *error = "run --out-dir DIR needs at least one INPUT";
            return false;
        }
        if (!o->record.empty()) {
            *error = "--record takes a run of one INPUT into one OUTPUT, not --out-dir";
            return false;
        }
        o->inputs = fileNames;
        return true;
    }
    // The count must be exact, and the message tells too few from too many; both mention
    // --out-dir, the form that takes any number of inputs from one up.
    if (fileNames.size() != 2) {
        *error = fileNames.size() < 2 ? "run needs INPUT and OUTPUT (or INPUT... --out-dir DIR)"
                                      : "run takes only INPUT and OUTPUT (or INPUT... --out-dir DIR)";
        return false;
    }
    o->input = fileNames[0];
    o->output = fileNames[1];
    return true;
}

// The file names that are no option's value: only `run` takes any.
bool PlaceFileNames(const std::vector<std::string>& fileNames, CliOptions* o, std::string* error) {
    if (o->command == Command::Run) return PlaceRunFiles(fileNames, o, error);
    if (fileNames.empty()) return true;
    *error = o->command == Command::Bench ? "bench takes no file names other than those of its options"
                                          : NameOf(o->command) + " takes no file names other than --module FILE";
    return false;
}

}  // namespace

std::string UsageText() {
    std::string text = kUsageHead;
    for (const HelpSection& section : kHelpSections) {
        text += std::string("\n") + section.title;
        // Goes through the whole table for each section, so rows keep the table's order within it.
        // The two rows of --quick are printed under their own commands, each with its own text.
        for (const OptionRow& row : kOptions)
            if (row.help && ListedUnder(row) == section.command) text += row.help;
        text += section.notes;
    }
    return text + "\n" + kUsageTail;
}

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
    // The parsers write into this local copy, so a refusal halfway through leaves the caller's
    // options as they were.
    CliOptions o;
    if (!ParseCommandName(args, &o, error)) return false;
    // When the first argument asks for help, the rest are not read, so even an unknown option
    // after it is no error.
    if (o.command != Command::Help) {
        std::vector<std::string> fileNames;
        if (!ParseOptions(args, &o, &fileNames, error)) return false;
        // The command is tested again because ParseOptions may have turned it into Help. Without
        // this, "wavelle run --help" would be refused for its missing INPUT and OUTPUT.
        if (o.command != Command::Help && !PlaceFileNames(fileNames, &o, error)) return false;
    }
    *options = o;
    return true;
}
