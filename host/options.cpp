/*
 * Turns the argument list into a CliOptions and holds the usage text. ParseCommandLine takes the
 * command from the first argument, then walks the rest: it refuses names the command does not
 * know, fetches a value where the option takes one, and has the value checked and stored. File
 * names are gathered on the way and judged after the walk, when the options that decide their
 * meaning are known. The result is built in a local and copied out on success; a refusal returns
 * false with a message in *error.
 */
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "boundary/host_block.h"
#include "params/vocabulary.h"

// The usage text spells the ranges out: a change of them must be made there too.
static_assert(kAmountMin == -100 && kAmountMax == 100 && kRidgesMin == 1 && kRidgesMax == 20 &&
                  kDefaultAmount == 10 && kDefaultRidges == 5,
              "the usage text states the parameters' ranges and defaults");

// Print this with fputs, as main does: it holds a literal %s that a printf format would take for
// an argument. The static_assert above guards the amount and ridges figures only; the other
// ranges, such as 1..3600 for --timeout and 1..100 for --runs, repeat literals in the RangeOption
// calls below and have to be changed in both places.
const char kUsage[] =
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
    "                                       it for comparison)\n"
    "\n"
    "run options:\n"
    "  --amount N        -100..100 (default 10)\n"
    "  --ridges N        1..20 (default 5)\n"
    "  --style S         around | out | pond (default pond)\n"
    "  --interp M        nearest | bilinear | bicubic (default bicubic)\n"
    "  --selection MASK  a gray image of INPUT's size; 0 = unselected, 255 = selected\n"
    "  --rect T,L,B,R    filter only rows T..B-1 and columns L..R-1\n"
    "  --dialog          show the settings dialog first\n"
    "  --play FILE       play a descriptor file: lines 'KEY VALUE', such as 'Amnt -40',\n"
    "                    'NmbR 12', 'WvTy ArnC' ('#' starts a comment line)\n"
    "  --record FILE     write what the run recorded, in the same form\n"
    "  --memory-limit B  the memory the host tells the filter it may use, in bytes (default\n"
    "                    half the machine's); the filter plans its buffers by it\n"
    "  --no-display-proc       offer the filter no displayProc (its preview shows a notice)\n"
    "  --no-advance-state      offer the filter no advanceStateProc (likewise)\n"
    "  --advance-state-fails CODE[@N]\n"
    "                    advanceStateProc answers CODE (-32768..32767, not 0) from its\n"
    "                    N-th call on (default 1): -108 memory full, -128 the user\n"
    "                    stopped (the dialog ends), any other a failure\n"
    "  --module FILE     the filter module (default: Wavelle.dll beside this program)\n"
    "  --timing          print the host's start-up and read, filter and write times\n"
    "                    on stderr\n"
    "  --preview-delay MS  a slow host: each preview request for pixels to filter\n"
    "                    waits MS milliseconds (for trying the preview's give-way)\n"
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
    "with or without alpha (alpha is the layer's transparency). OUTPUT is written by its\n"
    "extension, or by --format where it has none that tells (/dev/stdout): .png; .bmp\n"
    "(gray is written as RGB); .pgm (gray only); .ppm (gray is written as RGB); .pnm\n"
    "(PGM or PPM by the image). PGM and PPM hold no transparency: an image with alpha\n"
    "is refused for them, as is an RGB image for .pgm.\n"
    "\n"
    "validate options:\n"
    "  --quick           a representative subset (seconds rather than minutes)\n"
    "  --timeout S       the time bound of each scenario, 1..3600 seconds (default 60)\n"
    "Each scenario runs in a process of its own, so a crash or a hang of the module is\n"
    "that scenario's failure.\n"
    "\n"
    "bench options:\n"
    "  --runs N          timed runs per figure, 1..100 (default 5); the median is shown\n"
    "  --quick           the 4000 x 3000 picture only (not 8000 x 6000 as well)\n"
    "  --write-image F   only write the 4000 x 3000 picture to F\n"
    "  --preview         instead, the settings dialog's preview latency on that picture\n"
    "                    (needs a display; ./wavelle bench --preview starts one)\n"
    "  --peer L=F        F holds ImageMagick's -bench output for operation L\n"
    "  --peer-read F     F holds its -bench output for the plain read of the picture\n"
    "\n"
    "Exit status: 0 done; 1 a usage or file error (a write error on the standard output\n"
    "too); 2 the filter reported a failure (validate: a scenario failed); 130 stopped by\n"
    "Ctrl+C; 128 + N stopped by signal N (143 SIGTERM, 129 SIGHUP).\n";

namespace {

// An integer, with an optional sign ("+5" as a script takes it too).
bool ParseInt64(const std::string& text, int64_t* value) {
    // Callers may use *value only after true: "12x" stores 12 before it is refused, while an
    // overflow leaves *value as it was.
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a leading minus but no plus, so one plus is stepped over. The look
    // at the next character keeps "+-5" and "++5" out: their plus stays in place and the
    // conversion fails on it.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, *value);
    // Requiring the conversion to end at the last character refuses trailing text, as in "12x" or
    // "5 ".
    return ec == std::errc() && end == last && first != last;
}

// An integer option within [min, max].
bool RangeOption(const std::string& name, const std::string& text, int32_t min, int32_t max,
                 int32_t* value, std::string* error) {
    int64_t parsed = 0;
    // The comparison is made in 64 bits, before the value is narrowed: 4294967297 is refused here,
    // where a cast first would have turned it into 1. *value is left alone on failure, so a
    // default in it survives.
    if (!ParseInt64(text, &parsed) || parsed < min || parsed > max) {
        *error = name + " must be an integer from " + std::to_string(min) + " to " +
                 std::to_string(max) + " (got '" + text + "')";
        return false;
    }
    *value = int32_t(parsed);
    return true;
}

// Splits on commas and wants exactly four parts; each failure breaks out to the one message below
// the loop. Entries of `rect` read before the failure stay written, so the caller must not use
// them after false.
bool ParseRect(const std::string& text, int32_t rect[4], std::string* error) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == 3;
        // A comma must follow each of the first three parts and none the fourth. "1,2,3" stops at
        // i = 2, where the comma is missing, and "1,2,3,4,5" stops at i = 3, where there is one
        // too many.
        if (last != (comma == std::string::npos)) break;
        int64_t value = 0;
        const std::string part = text.substr(start, last ? std::string::npos : comma - start);
        if (!ParseInt64(part, &value) || value < 0 || value > 32767) break;
        rect[i] = int32_t(value);
        if (last) return true;
        start = comma + 1;
    }
    *error = "--rect must be TOP,LEFT,BOTTOM,RIGHT, four integers from 0 to 32767 (got '" + text + "')";
    return false;
}

// CODE[@N]: a nonzero int16 answer, from call N (at least 1) on.
bool ParseAnswerFrom(const std::string& name, const std::string& text, int16_t* answer, int32_t* from,
                     std::string* error) {
    // Without an '@' this is npos, and substr(0, npos) below then takes the whole text as the
    // code, while `call` keeps its 1. "-108" thus means from the first call on, and "-108@3" from
    // the third.
    const size_t at = text.find('@');
    int64_t code = 0, call = 1;
    // An '@' with nothing after it is refused, since ParseInt64 takes no empty text. Both limits
    // are checked in 64 bits so that the casts at the end lose nothing, and the outputs are
    // written only when both parts hold.
    const bool valid = ParseInt64(text.substr(0, at), &code) && code != 0 && code >= INT16_MIN &&
                       code <= INT16_MAX &&
                       (at == std::string::npos || (ParseInt64(text.substr(at + 1), &call) && call >= 1 &&
                                                    call <= INT32_MAX));
    if (!valid) {
        *error = name + " must be CODE or CODE@N: CODE a nonzero integer from -32768 to 32767, N a call "
                        "from 1 on (got '" + text + "')";
        return false;
    }
    *answer = int16_t(code);
    *from = int32_t(call);
    return true;
}

// Checks and stores one option of `run`. ParseCommandLine handles --module and the flags of `run`
// itself, and refuses unknown names that take a value, so the last branch is there for flags of
// other commands, such as --quick. An option given twice keeps its later value.
bool ParseRunOption(const std::string& name, const std::string& value, CliOptions* o,
                    std::string* error) {
    if (name == "--preview-delay") {
        return RangeOption(name, value, 0, 10000, &o->previewDelayMs, error);
    } else if (name == "--amount") {
        int32_t v = 0;
        // The limits are the filter's own constants, so this check follows a change of them by
        // itself, unlike the usage text.
        if (!RangeOption(name, value, kAmountMin, kAmountMax, &v, error)) return false;
        o->amount = v;
    } else if (name == "--ridges") {
        int32_t v = 0;
        if (!RangeOption(name, value, kRidgesMin, kRidgesMax, &v, error)) return false;
        o->ridges = v;
    } else if (name == "--style") {
        // The names come from the shared table, so a style added there is accepted here at once;
        // the message below and the usage text spell the names out and need the same addition.
        const auto named = std::find_if(std::begin(kStyleTerms), std::end(kStyleTerms),
                                        [&](const StyleTerms& terms) { return value == terms.commandName; });
        if (named == std::end(kStyleTerms)) {
            *error = "--style must be around, out or pond (got '" + value + "')";
            return false;
        }
        o->style = named->value;
    } else if (name == "--interp") {
        if (value == "nearest") o->interpolation = 1;
        else if (value == "bilinear") o->interpolation = 2;
        else if (value == "bicubic") o->interpolation = 3;
        else {
            *error = "--interp must be nearest, bilinear or bicubic (got '" + value + "')";
            return false;
        }
    } else if (name == "--selection") {
        o->selection = value;
    } else if (name == "--rect") {
        // hasRect is set only once all four numbers are stored, so a partly read rectangle is not
        // marked as given.
        if (!ParseRect(value, o->rect, error)) return false;
        o->hasRect = true;
    } else if (name == "--play") {
        o->play = value;
    } else if (name == "--record") {
        o->record = value;
    } else if (name == "--out-dir") {
        // An empty directory must not get through: ParseCommandLine tells a batch from a single
        // run by outDir being non-empty, and would take the inputs for INPUT and OUTPUT.
        if (value.empty()) {
            *error = "--out-dir needs a directory";
            return false;
        }
        o->outDir = value;
    } else if (name == "--format") {
        if (value != "png" && value != "bmp" && value != "ppm" && value != "pgm") {
            *error = "--format must be png, bmp, ppm or pgm (got '" + value + "')";
            return false;
        }
        o->outFormat = value;
    } else if (name == "--memory-limit") {
        int64_t v = 0;
        // Zero and negative numbers parse well and fail on v <= 0; text and numbers beyond 64 bits
        // fail in ParseInt64. The branches below tell these apart for the message.
        if (!ParseInt64(value, &v) || v <= 0) {
            // Digits alone that ParseInt64 refused are a number beyond its range.
            const size_t digits = value.find_first_not_of('+') == 1 ? 1 : 0;
            // "99999999999999999999", with or without one plus, is all digits with a nonzero one
            // among them, so it is called too large. "0" has no nonzero digit, and "-5", "++5" and
            // "12k" hold other characters, so they get the general message.
            if (value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos &&
                value.find_first_not_of('0', digits) != std::string::npos)
                *error = "--memory-limit " + value + " is too large: at most " +
                         std::to_string(std::numeric_limits<int64_t>::max()) + " bytes";
            else
                *error = "--memory-limit must be a positive number of bytes (got '" + value + "')";
            return false;
        }
        o->memoryLimit = v;
    } else if (name == "--advance-state-fails") {
        if (!ParseAnswerFrom(name, value, &o->advanceStateAnswer, &o->advanceStateAnswerFrom, error))
            return false;
    } else {
        *error = "unknown option '" + name + "' (see wavelle --help)";
        return false;
    }
    return true;
}

// Lists the flags; every other name, known or not, counts as taking a value and must then pass
// KnownValueOption. A new flag of `run` left out here would be refused as unknown.
bool TakesValue(const std::string& name) {
    return name != "--dialog" && name != "--timing" && name != "--help" && name != "--quick" &&
           name != "--no-display-proc" && name != "--no-advance-state" && name != "--preview";
}

// Whether `name` is an option of the command that takes a value: any other that
// takes one is unknown, before its value is looked for.
bool KnownValueOption(Command command, const std::string& name) {
    // Keep these lists in step with the parsers: a value option with a branch in ParseRunOption or
    // ParseBenchOption but no entry here is never handed its value.
    static const char* const kRun[] = {"--amount", "--ridges", "--style", "--interp", "--selection", "--rect",
                                       "--play", "--record", "--out-dir", "--format", "--memory-limit",
                                       "--advance-state-fails", "--module", "--preview-delay"};
    static const char* const kBench[] = {"--runs", "--write-image", "--peer", "--peer-read", "--module"};
    static const char* const kOthers[] = {"--module", "--timeout", "--scenario"};
    // Taking the array by reference to its own type keeps its length, which differs from list to
    // list and which std::begin and std::end need.
    const auto listed = [&](const auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char* known) { return name == known; });
    };
    switch (command) {
    case Command::Run: return listed(kRun);
    case Command::Bench: return listed(kBench);
    // `info` and `about` share this list with `validate`, which does not widen what they take:
    // ParseCommandLine has already refused all but --module for them.
    default: return listed(kOthers);
    }
}

// One option of `validate` (the caller has refused every other).
bool ParseValidateOption(const std::string& name, const std::string& value, CliOptions* o,
                         std::string* error) {
    // The final else stores the value of any other name as the scenario. An option newly let
    // through by ParseCommandLine's check therefore needs a branch of its own before it.
    if (name == "--quick") o->quick = true;
    else if (name == "--module") o->module = value;
    else if (name == "--timeout") return RangeOption(name, value, 1, 3600, &o->timeoutSeconds, error);
    else o->scenario = value;  // --scenario: the validator's own child processes
    return true;
}

// One option of `bench`.
bool ParseBenchOption(const std::string& name, const std::string& value, CliOptions* o,
                      std::string* error) {
    // --peer adds to a list, so it may be given once per operation, and its L=F text is stored
    // unsplit; the other values replace an earlier one. The last branch also serves
    // ParseCommandLine, which calls here with an empty value just to get this message.
    if (name == "--quick") o->quick = true;
    else if (name == "--preview") o->benchPreview = true;
    else if (name == "--module") o->module = value;
    else if (name == "--runs") return RangeOption(name, value, 1, 100, &o->benchRuns, error);
    else if (name == "--write-image") o->writeImage = value;
    else if (name == "--peer") o->peers.push_back(value);
    else if (name == "--peer-read") o->peerRead = value;
    else {
        *error = "bench takes only --runs N, --quick, --preview, --write-image F, --peer L=F, --peer-read F and "
                 "--module FILE";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
    CliOptions o;
    if (args.empty()) {
        *error = "no command: use run, info, about, validate or bench (see wavelle --help)";
        return false;
    }
    // Whatever follows is ignored. The command is not set on this path, so it shows the help only
    // while a fresh CliOptions starts as Command::Help.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        *options = o;
        return true;
    }
    if (args[0] == "run") o.command = Command::Run;
    else if (args[0] == "info") o.command = Command::Info;
    else if (args[0] == "about") o.command = Command::About;
    else if (args[0] == "validate") o.command = Command::Validate;
    else if (args[0] == "bench") o.command = Command::Bench;
    else {
        *error = "unknown command '" + args[0] + "': use run, info, about, validate or bench (see wavelle --help)";
        return false;
    }

    std::vector<std::string> positional;
    bool optionsEnded = false;  // after "--" every argument is a file name
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and count as file names.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins over anything after it, but not over a mistake before it, which has already
        // returned. After "--", or in the place of an option's value, the same word is plain text
        // and does not reach this line.
        if (arg == "--help") {
            o.command = Command::Help;
            *options = o;
            return true;
        }
        if ((o.command == Command::Info || o.command == Command::About) && arg != "--module") {
            *error = std::string(o.command == Command::Info ? "info" : "about") + " takes only --module FILE";
            return false;
        }
        // --scenario is let through though the message does not name it: the validator's own child
        // processes are started with it.
        if (o.command == Command::Validate && arg != "--module" && arg != "--quick" &&
            arg != "--timeout" && arg != "--scenario") {
            *error = "validate takes only --module FILE, --quick and --timeout S";
            return false;
        }
        std::string value;
        if (TakesValue(arg)) {
            if (!KnownValueOption(o.command, arg)) {
                // A name outside kBench that takes a value matches no branch of ParseBenchOption,
                // so the call returns false with the message that lists the bench options. That
                // holds only while kBench names every value option with a branch there.
                if (o.command == Command::Bench) return ParseBenchOption(arg, std::string(), &o, error);
                *error = "unknown option '" + arg + "' (see wavelle --help)";
                return false;
            }
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it starts with, so "--amount -40" works; the
            // step of `i` keeps the loop from reading it again as an option.
            value = args[++i];
            // An empty value is a missing one ("$UNSET" in a script), never a default.
            if (value.empty()) {
                *error = arg + " needs a value, not an empty one";
                return false;
            }
        }
        if (o.command == Command::Validate) {
            if (!ParseValidateOption(arg, value, &o, error)) return false;
            continue;
        }
        if (o.command == Command::Bench) {
            if (!ParseBenchOption(arg, value, &o, error)) return false;
            continue;
        }
        // Only `run`, and `info` and `about` with their --module, come this far; the other two
        // commands have continued above.
        if (arg == "--dialog") o.dialog = true;
        else if (arg == "--timing") o.timing = true;
        else if (arg == "--no-display-proc") o.noDisplayProc = true;
        else if (arg == "--no-advance-state") o.noAdvanceState = true;
        else if (arg == "--module") o.module = value;
        else if (!ParseRunOption(arg, value, &o, error)) return false;
    }

    // The file names are counted only now because an option may follow them: in "run a.jpg b.jpg
    // --out-dir out" the two names look like INPUT and OUTPUT until --out-dir makes both of them
    // inputs.
    if (o.command == Command::Bench) {
        if (!positional.empty()) {
            *error = "bench takes no file names other than those of its options";
            return false;
        }
    } else if (o.command == Command::Info || o.command == Command::About || o.command == Command::Validate) {
        if (!positional.empty()) {
            *error = std::string(o.command == Command::Info    ? "info"
                                 : o.command == Command::About ? "about"
                                                               : "validate") +
                     " takes no file names other than --module FILE";
            return false;
        }
    } else if (!o.outDir.empty()) {
        // With a directory given, one name is enough and there is no upper bound; the names keep
        // the order in which they were typed.
        if (positional.empty()) {
            *error = "run --out-dir DIR needs at least one INPUT";
            return false;
        }
        if (!o.record.empty()) {
            *error = "--record takes a run of one INPUT into one OUTPUT, not --out-dir";
            return false;
        }
        o.inputs = positional;
    } else if (positional.size() != 2) {
        *error = positional.size() < 2 ? "run needs INPUT and OUTPUT (or INPUT... --out-dir DIR)"
                                       : "run takes only INPUT and OUTPUT (or INPUT... --out-dir DIR)";
        return false;
    } else {
        o.input = positional[0];
        o.output = positional[1];
    }
    *options = o;
    return true;
}
