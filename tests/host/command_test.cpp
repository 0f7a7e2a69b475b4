// The command line: parsing and its messages, and `run` end to end against fake
// modules: what reaches the module, exit statuses, and output files written only
// after a successful run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "boundary/support.h"
#include "host/cli/exit_codes.h"
#include "host/cli/failure_text.h"
#include "host/images/image_io.h"
#include "host/cli/options.h"
#include "host/cli/run_command.h"
#include "tests/common/pictures.h"
#include "tests/common/refused_arguments.h"
#include "tests/host/fake_run.h"
#include "tests/host/scratch_dir.h"

namespace {

using fake::Module;

// Takes the list by value so that a test can pass a braced list. Several tests hand the same
// CliOptions to call after call, so an expectation after a later call proves something only where
// its value differs from what the earlier call left.
bool Parse(std::vector<std::string> args, CliOptions* o, std::string* error) {
    return ParseCommandLine(args, o, error);
}

// The values differ from the defaults in the help text (amount 10, ridges 5, style pond,
// interpolation bicubic), so an option that was parsed but not stored would fail here.
TEST(CommandLine, ARunWithEveryOption) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"run", "--amount", "-40", "--ridges", "12", "--style", "out", "--interp", "nearest",
                       "--selection", "s.png", "--rect", "1,2,30,40", "--dialog", "--play", "p.txt",
                       "--record", "r.txt", "--memory-limit", "5000000000", "--module", "m.dll", "--timing",
                       "in.png", "out.png"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.command, Command::Run);
    EXPECT_EQ(o.input, "in.png");
    EXPECT_EQ(o.output, "out.png");
    EXPECT_EQ(o.amount, -40);
    EXPECT_EQ(o.ridges, 12);
    // The parser turns the style's word into the four-character code that the script carries:
    // "out" becomes OtFr here, and "around" becomes ArnC in the playing-script test below.
    EXPECT_EQ(o.style, FourCC("OtFr"));
    // Methods are kept as numbers: nearest is 1, bilinear 2 and bicubic 3, the last being what a
    // run without --interp gets.
    EXPECT_EQ(o.interpolation, 1);
    EXPECT_EQ(o.selection, "s.png");
    EXPECT_TRUE(o.hasRect);
    // The rectangle keeps the option's order, top, left, bottom, right, so index 3 is the right
    // edge: 40 out of "1,2,30,40".
    EXPECT_EQ(o.rect[3], 40);
    EXPECT_TRUE(o.dialog);
    EXPECT_EQ(o.play, "p.txt");
    EXPECT_EQ(o.record, "r.txt");
    // Larger than 32 bits can hold (4294967296 and up), so the option has to be kept in 64 bits;
    // cut to 32 it would read 705032704. The narrowing to the parameter block's int32 comes later
    // and pins the value instead of wrapping it.
    EXPECT_EQ(o.memoryLimit, 5000000000);
    EXPECT_EQ(o.module, "m.dll");
    EXPECT_TRUE(o.timing);
    // A sign before any number, as a script takes it; a format for one OUTPUT.
    ASSERT_TRUE(Parse({"run", "--amount", "+5", "--ridges", "+12", "--memory-limit", "+1000", "--format", "ppm", "a",
                       "/dev/stdout"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.amount, 5);
    EXPECT_EQ(o.ridges, 12);
    EXPECT_EQ(o.memoryLimit, 1000);
    EXPECT_EQ(o.outFormat, "ppm");
}

TEST(CommandLine, DefaultsAndOtherCommands) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"run", "a.png", "b.png"}, &o, &error));
    EXPECT_EQ(o.interpolation, 3);
    // The parser leaves these four unset when they are not named; it does not fill in the help's
    // amount of 10 or ridges of 5. That is how a run can tell "not given" from "given", and pass
    // the module no descriptor at all when none of the script options is there.
    EXPECT_FALSE(o.amount || o.ridges || o.style || o.memoryLimit);
    ASSERT_TRUE(Parse({"info", "--module", "x.dll"}, &o, &error));
    EXPECT_EQ(o.command, Command::Info);
    EXPECT_EQ(o.module, "x.dll");
    // A different module name from the info call above, since the same CliOptions is reused: a
    // leftover "x.dll" would fail the check.
    ASSERT_TRUE(Parse({"about", "--module", "y.dll"}, &o, &error));
    EXPECT_EQ(o.command, Command::About);
    EXPECT_EQ(o.module, "y.dll");
    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_EQ(o.command, Command::Help);
    ASSERT_TRUE(Parse({"run", "--help"}, &o, &error));
    EXPECT_EQ(o.command, Command::Help);
    // After "--" a name that starts with "-" is a file's.
    ASSERT_TRUE(Parse({"run", "--amount", "5", "--", "-in.png", "--out.png"}, &o, &error)) << error;
    EXPECT_EQ(o.input, "-in.png");
    EXPECT_EQ(o.output, "--out.png");
    // The harder case: without the "--" the first word would ask for the help and the second would
    // be an option that needs a value. After it both are plain file names, in the order INPUT,
    // OUTPUT.
    ASSERT_TRUE(Parse({"run", "--", "--help", "--out-dir"}, &o, &error)) << error;
    EXPECT_EQ(o.input, "--help");
    EXPECT_EQ(o.output, "--out-dir");
}

// The options that make the host offer less than a full one. A flag sets a boolean;
// --advance-state-fails CODE[@N] splits into an answer and the number of the call it starts at.
TEST(CommandLine, APoorerHostForThePreview) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool noDisplay, noAdvance;
        // Zero means that no failure was asked for. It is free to mean that because the parser
        // refuses 0 as a CODE (see the usage errors below).
        int16_t answer;
        // Calls count from 1, and a CODE without @N starts at 1: "-108" gives -108 from 1, while
        // "-1@3" gives -1 from 3. Without the option it stays 0.
        int32_t from;
    };
    const Case cases[] = {
        {"a full host", {}, false, false, 0, 0},
        {"no displayProc", {"--no-display-proc"}, true, false, 0, 0},
        {"no advanceStateProc", {"--no-advance-state"}, false, true, 0, 0},
        {"memory full from the first call", {"--advance-state-fails", "-108"}, false, false, -108, 1},
        {"a failure from the third call", {"--advance-state-fails", "-1@3"}, false, false, -1, 3},
        {"the user's stop, and no displayProc", {"--advance-state-fails", "-128@2", "--no-display-proc"}, true,
         false, -128, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's options go between --dialog and the two file names, so a flag that wrongly
        // took a value would swallow "in.png" and shift the files.
        std::vector<std::string> args{"run", "--dialog"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"in.png", "out.png"});
        // Made anew for each case, so that a flag set by one row cannot satisfy or spoil the next.
        CliOptions o;
        std::string error;
        ASSERT_TRUE(Parse(args, &o, &error)) << error;
        EXPECT_EQ(o.noDisplayProc, c.noDisplay);
        EXPECT_EQ(o.noAdvanceState, c.noAdvance);
        EXPECT_EQ(o.advanceStateAnswer, c.answer);
        EXPECT_EQ(o.advanceStateAnswerFrom, c.from);
        // The second file name is still the output, so no option took a file name as its value and
        // no value such as "-108" was counted as a file.
        EXPECT_EQ(o.output, "out.png");
    }
}

// --help word for word: the text comes from the options' table and its notes, so a
// change of the table shows here as a change of what users read.
TEST(CommandLine, TheHelpTextWordForWord) {
    // A raw string, so the quotes and the backslash in '%s\0' stand here as the user reads them.
    // The text starts right after the opening parenthesis and ends with a newline; the spaces that
    // align the columns are compared too.
    const char expected[] = R"usage(usage:
  wavelle                              filter the bundled sample photo (the ./wavelle
                                       wrapper); prints where the result is
  wavelle run [OPTIONS] INPUT OUTPUT [--format png|bmp|ppm|pgm]
                                       filter INPUT into OUTPUT
  wavelle run [OPTIONS] INPUT... --out-dir DIR [--format png|bmp|ppm|pgm]
                                       filter each INPUT into DIR, under its own
                                       name with the format's extension (png by
                                       default), one after another in one process
  wavelle info [--module FILE]         what the module's property list says
  wavelle about [--module FILE]        show the module's About box, as an editor does
  wavelle validate [--module FILE] [--quick] [--timeout S]
                                       drive the module through every fault and call
                                       order a host may bring; one line per failed
                                       scenario, then "N scenarios, F failed"
  wavelle bench [--runs N] [--quick]   time the final run of every style and method on
                                       a generated photo (the ./wavelle wrapper adds
                                       OpenCV's remap and ImageMagick's distortions of
                                       it for comparison)

run options:
  --amount N        -100..100 (default 10)
  --ridges N        1..20 (default 5)
  --style S         around | out | pond (default pond)
  --interp M        nearest | bilinear | bicubic (default bicubic)
  --selection MASK  a gray image of INPUT's size; 0 = unselected, 255 = selected
  --rect T,L,B,R    filter only rows T..B-1 and columns L..R-1
  --dialog          show the settings dialog first
  --play FILE       play a descriptor file: lines 'KEY VALUE', such as 'Amnt -40',
                    'NmbR 12', 'WvTy ArnC' ('#' starts a comment line)
  --record FILE     write what the run recorded, in the same form
  --memory-limit B  the memory the host tells the filter it may use, in bytes (default
                    half the machine's); the filter plans its buffers by it
  --no-display-proc       offer the filter no displayProc (its preview shows a notice)
  --no-advance-state      offer the filter no advanceStateProc (likewise)
  --advance-state-fails CODE[@N]
                    advanceStateProc answers CODE (-32768..32767, not 0) from its
                    N-th call on (default 1): -108 memory full, -128 the user
                    stopped (the dialog ends), any other a failure
  --module FILE     the filter module (default: Wavelle.dll beside this program)
  --timing          print the host's start-up and read, filter and write times
                    on stderr
  --preview-delay MS  a slow host: each preview request for pixels to filter
                    waits MS milliseconds (for trying the preview's give-way)
  --                every argument after it is a file name, even one starting with -

Ctrl+C stops a run; while the dialog is open it ends the dialog as Cancel does.
--amount, --ridges and --style reach the filter as a playing script, without the
dialog unless --dialog is given too.

With --out-dir, the files keep the module loaded and its settings between them, as
an editor's batch does: --dialog shows the dialog for the first file only, and the
others take what it set. A line per file tells how it went; a file that fails is
named and the others go on (exit status 1 when any failed). Ctrl+C stops after
the file in progress (a second Ctrl+C, SIGTERM or SIGHUP stops that one too); no
output is left half-written. A list longer than a Windows command line (32767
characters) goes in a file: wavelle --arguments-from FILE takes every argument
from FILE, each ended by a NUL byte (printf '%s\0' run a.jpg b.jpg --out-dir out
>FILE).

Images: INPUT may be PNG, JPEG, BMP or binary PGM/PPM, 8 or 16 bits, gray or RGB,
with or without alpha (alpha is the layer's transparency). A BMP is read
uncompressed (1 to 32 bits a pixel, bit fields too): a run-length encoded (RLE)
one is refused. A JPEG that lacks only its end marker, its data whole, is read.
OUTPUT is written by its extension, or by --format where it has none that tells
(/dev/stdout): .png; .bmp (gray is written as RGB); .pgm (gray only); .ppm (gray
is written as RGB); .pnm (PGM or PPM by the image). PGM and PPM hold no
transparency: an image with alpha is refused for them, as is an RGB image for
.pgm. Script files (--play) may end their lines in LF, CRLF or CR.

validate options:
  --quick           a representative subset (seconds rather than minutes)
  --timeout S       the time bound of each scenario, 1..3600 seconds (default 60)
Each scenario runs in a process of its own, so a crash or a hang of the module is
that scenario's failure.

bench options:
  --runs N          timed runs per figure, 1..100 (default 5); the median is shown
  --quick           the 4000 x 3000 picture only (not 8000 x 6000 as well)
  --write-image F   only write the 4000 x 3000 picture to F
  --preview         instead, the settings dialog's preview latency on that picture
                    (needs a display; ./wavelle bench --preview starts one)
  --peer L=F        F holds ImageMagick's -bench output for operation L
  --peer-read F     F holds its -bench output for the plain read of the picture

Exit status: 0 done; 1 a usage or file error (a write error on the standard output
too); 2 the filter reported a failure (validate: a scenario failed); 130 stopped by
Ctrl+C; 128 + N stopped by signal N (143 SIGTERM, 129 SIGHUP).
)usage";
    EXPECT_EQ(UsageText(), expected);
}

// Each row pairs a command line with the words its message has to contain. A row with a short
// fragment checks which rule refused the line; a row with the longer text also checks the range
// and the echoed value.
TEST(CommandLine, UsageErrorsNameTheProblem) {
    // Some neighbouring rows differ only in the reason. An option at the end of the line "needs a
    // value", while an empty string gets "not an empty one". A --memory-limit beyond 64 bits is
    // "too large", but the same digits with a minus sign are "not a positive number", so the sign
    // counts even when the number overflows. One sign is accepted before a number; "++5", "+-5"
    // and a lone "+" are not.
    const RefusedArguments cases[] = {
        {{}, "no command"},
        {{"filter", "a", "b"}, "unknown command 'filter'"},
        {{"run", "a.png"}, "run needs INPUT and OUTPUT"},
        {{"run", "a", "b", "c"}, "only INPUT and OUTPUT"},
        {{"run", "--amount", "101", "a", "b"}, "--amount must be an integer from -100 to 100 (got '101')"},
        {{"run", "--amount", "ten", "a", "b"}, "from -100 to 100"},
        {{"run", "--ridges", "0", "a", "b"}, "--ridges must be an integer from 1 to 20"},
        {{"run", "--style", "spiral", "a", "b"}, "--style must be around, out or pond"},
        {{"run", "--interp", "cubic", "a", "b"}, "--interp must be nearest, bilinear or bicubic"},
        {{"run", "--rect", "1,2,3", "a", "b"}, "--rect must be TOP,LEFT,BOTTOM,RIGHT"},
        {{"run", "--rect", "1,2,3,-4", "a", "b"}, "--rect must be"},
        {{"run", "--rect", "1,2,3,4,5", "a", "b"}, "--rect must be"},
        {{"run", "--memory-limit", "0", "a", "b"}, "--memory-limit must be a positive number"},
        {{"run", "--memory-limit", "99999999999999999999999", "a", "b"},
         "--memory-limit 99999999999999999999999 is too large: at most 9223372036854775807 bytes"},
        {{"run", "--memory-limit", "-99999999999999999999999", "a", "b"}, "--memory-limit must be a positive number"},
        {{"run", "--colour", "a", "b"}, "unknown option '--colour'"},
        {{"run", "-x", "a", "b"}, "unknown option '-x'"},
        {{"run", "a", "b", "--amount"}, "--amount needs a value"},
        {{"run", "a", "b", "--verbose"}, "unknown option '--verbose'"},
        {{"bench", "--runs"}, "--runs needs a value"},
        {{"bench", "--rounds"},
         "bench takes only --module FILE, --runs N, --quick, --write-image F, --preview, --peer L=F and "
         "--peer-read F"},
        {{"run", "a", "--out-dir", "d", "--format", "gif"}, "--format must be png, bmp, ppm or pgm (got 'gif')"},
        {{"run", "--amount", "", "a", "b"}, "--amount needs a value, not an empty one"},
        {{"run", "--out-dir", "", "a"}, "--out-dir needs a value, not an empty one"},
        {{"run", "--selection", "", "a", "b"}, "--selection needs a value, not an empty one"},
        {{"run", "--record", "", "a", "b"}, "--record needs a value, not an empty one"},
        {{"run", "--module", "", "a", "b"}, "--module needs a value, not an empty one"},
        {{"validate", "--timeout", ""}, "--timeout needs a value, not an empty one"},
        {{"bench", "--runs", ""}, "--runs needs a value, not an empty one"},
        {{"run", "--amount", "++5", "a", "b"}, "--amount must be an integer from -100 to 100 (got '++5')"},
        {{"run", "--amount", "+-5", "a", "b"}, "--amount must be an integer"},
        {{"run", "--amount", "+", "a", "b"}, "--amount must be an integer"},
        {{"run", "--out-dir", "d"}, "run --out-dir DIR needs at least one INPUT"},
        {{"run", "--record", "r.txt", "a", "b", "--out-dir", "d"}, "--record takes a run of one INPUT"},
        {{"info", "--amount", "5"}, "info takes only --module FILE"},
        {{"info", "extra"}, "info takes no file names"},
        {{"run", "--advance-state-fails", "0", "a", "b"}, "--advance-state-fails must be CODE or CODE@N"},
        {{"run", "--advance-state-fails", "-40000", "a", "b"}, "from -32768 to 32767"},
        {{"run", "--advance-state-fails", "-108@0", "a", "b"}, "a call from 1 on (got '-108@0')"},
        {{"run", "--advance-state-fails", "-108@", "a", "b"}, "--advance-state-fails must be"},
        {{"run", "--advance-state-fails", "@3", "a", "b"}, "--advance-state-fails must be"},
        {{"run", "a", "b", "--advance-state-fails"}, "--advance-state-fails needs a value"},
        {{"about", "--dialog"}, "about takes only --module FILE"},
        {{"about", "extra"}, "about takes no file names"},
    };
    ExpectRefused(cases);
}

// --- `run` against fake modules ---------------------------------------------------

struct RunFixture : testing::Test {
    // Has to stay above input and output: members are initialised in the order of declaration, and
    // both paths are built from this directory.
    ScratchDir dir;
    // Maps a selector to the handler that answers it and logs the selectors called in calls.
    // GoogleTest builds a new fixture for each test, so a handler replaced in one test does not
    // reach another; within a test it stays until it is put back.
    Module module;
    std::string input = dir / "in.png";
    std::string output = dir / "out.png";
    // What the last run printed. The loops below compare it whole after each run, so it must not
    // pile up from one run to the next.
    std::string messages;

    // The input has 6 rows, 8 columns and 3 planes. The sides differ so that swapped rows and
    // columns show, and PixelAt(5, 7) is the last pixel.
    RunFixture() {
        std::string error;
        // EXPECT rather than ASSERT because this is a constructor: a fatal assertion returns from
        // the function, which GoogleTest does not allow here.
        EXPECT_TRUE(WriteImage(input, PatternImage(6, 8, 3, 0), ImageFormat::PNG, &error));
        // By default the module writes 0x42 into the whole image in one tile.
        fake::FillWholeImage(module, 0x42);
    }

    // The arguments are those that follow the word "run", unlike the lists given to Parse, which
    // start with the command. Returns the exit status.
    int Run(std::vector<std::string> args) { return fake::Run(std::move(args), &messages); }
};

TEST_F(RunFixture, WritesTheResultAndNoTemporaryFile) {
    EXPECT_EQ(Run({input, output}), kExitDone) << messages;
    // A run of one file that succeeds prints nothing; the lines per file belong to --out-dir, and
    // the times to --timing.
    EXPECT_EQ(messages, "");
    HostImage result;
    std::string error;
    ASSERT_TRUE(ReadImage(output, &result, &error)) << error;
    // The last row, column and plane: the module's fill reached the far corner and came through
    // the PNG unchanged.
    EXPECT_EQ(result.PixelAt(5, 7)[2], 0x42);
    // The directory holds just the two files, so whatever the host wrote on the way to the result
    // is gone or renamed.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "out.png"}));
    // --format names the format of an OUTPUT whose name does not, or agrees with it.
    for (const char* name : {"out", "out.PPM", "out.pnm"}) {
        SCOPED_TRACE(name);
        // "out" has no extension, so --format alone decides and makes a BMP. "out.PPM" agrees with
        // ppm whatever its case, and "out.pnm" agrees because that extension can hold a PPM.
        EXPECT_EQ(Run({"--format", std::string(name) == "out" ? "bmp" : "ppm", input, dir / name}), kExitDone)
            << messages;
        // Reading "out" back works although its name tells no format, so the reader has to go by
        // the bytes in the file.
        ASSERT_TRUE(ReadImage(dir / name, &result, &error)) << error;
        EXPECT_EQ(result.PixelAt(5, 7)[2], 0x42);
    }
}

TEST_F(RunFixture, AnOutputOverTheSelectionIsRefusedBeforeAnythingIsWritten) {
    std::string error;
    const std::string mask = dir / "mask.png";
    // One plane and the input's own size make this a valid selection, which leaves the shared path
    // as the only ground for refusing the run.
    ASSERT_TRUE(WriteImage(mask, PatternImage(6, 8, 1, 0), ImageFormat::PNG, &error));
    const std::vector<uint8_t> before = ReadBytes(mask);
    EXPECT_EQ(Run({"--selection", mask, input, mask}), kExitUsage);
    EXPECT_EQ(messages, "wavelle: " + mask + " would replace the selection " + mask +
                            ": write the output to another file\n");
    // Refused before the module's first call, so no filtering time is spent on a result that could
    // not be written.
    EXPECT_TRUE(module.calls.empty());
    EXPECT_EQ(ReadBytes(mask), before);
}

// The module fails at a chosen selector, with an output file already there. The text depends on
// selector and result together: 1 at Prepare speaks of the image's size, while 1 at Continue is a
// stop (see the Failures tests). A result without a text of its own, such as 9, falls back to
// naming the selector.
TEST_F(RunFixture, AFailedRunLeavesAnExistingOutputAlone) {
    struct Case {
        int16_t selector, result;
        const char* message;
    };
    const Case cases[] = {
        {selectorPrepare, 1,
         "wavelle: the image is too large for this filter, which takes at most 11500 pixels on a side (result 1)\n"},
        {selectorContinue, -128, "wavelle: cancelled by the user (result -128)\n"},
        {selectorContinue, -1, "wavelle: the settings dialog could not be opened (result -1)\n"},
        {selectorStart, -30900, "wavelle: the host lacks a service the filter needs (result -30900)\n"},
        {selectorFinish, 9, "wavelle: the filter failed at Finish (result 9)\n"},
    };
    // Three bytes that are no image, so any rewrite of the file would show in the comparison.
    WriteBytes(output, {1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto previous = module[c.selector];
        // The handler that was there runs first and its result is dropped. A failure at Continue
        // or Finish thus comes when the pixels may already be filtered, and still nothing may be
        // written. The selector may have had no handler, hence the test before the call.
        module[c.selector] = [&, previous](FilterParamBlock& b) {
            if (previous) previous(b);
            return c.result;
        };
        EXPECT_EQ(Run({input, output}), kExitFilter);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{1, 2, 3}));
        // The name list catches what the byte comparison cannot: a temporary file left beside the
        // untouched output.
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "out.png"}));
        // Put back so that the next case fails at its own selector and not at this one.
        module[c.selector] = previous;
    }
}

// Problems with files and options that the host finds by itself; they give the usage status, not
// the filter's.
TEST_F(RunFixture, FileAndUsageErrorsStopBeforeTheModuleRuns) {
    std::string error;
    // Each helper file is wrong in one way: rgb.png has the input's size but three planes,
    // small.png is gray but one row short, and bad.txt has a key without a value.
    ASSERT_TRUE(WriteImage(dir / "rgb.png", PatternImage(6, 8, 3, 0), ImageFormat::PNG, &error));
    ASSERT_TRUE(WriteImage(dir / "small.png", PatternImage(5, 8, 1, 0), ImageFormat::PNG, &error));
    WriteBytes(dir / "bad.txt", {'A', 'm', 'n', 't', '\n'});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The two rectangles test different limits: "0,0,7,8" has its bottom at 7 in an image of 6
    // rows, and "2,2,2,8" lies inside but has top equal to bottom, so it holds no rows. The
    // selection's message gives sizes as columns by rows, hence 8 x 5 for a 5-row mask.
    const Case cases[] = {
        {{dir / "none.png", output}, "cannot read"},
        {{input, dir / "out.jpg"}, "unknown output format"},
        {{"--format", "pgm", input, dir / "out"}, "PGM holds gray images only"},
        {{"--format", "ppm", input, dir / "out.png"},
         "--format ppm and the extension of " + dir / "out.png" + " (png) name different formats"},
        {{"--format", "png", input, dir / "out.Bmp"}, "(bmp) name different formats"},
        {{input, dir / "out.pgm"}, "PGM holds gray images only"},
        {{"--selection", dir / "rgb.png", input, output}, "is not a gray image"},
        {{"--selection", dir / "small.png", input, output}, "is 8 x 5, the input 8 x 6"},
        {{"--rect", "0,0,7,8", input, output}, "inside the 6-row, 8-column image"},
        {{"--rect", "2,2,2,8", input, output}, "is not a non-empty area"},
        {{"--play", dir / "bad.txt", input, output}, "bad.txt line 1: expected"},
        {{"--play", dir / "none.txt", input, output}, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The same module serves all the cases, so its log is emptied first; otherwise one wrong
        // call would fail the cases after it as well.
        module.calls.clear();
        EXPECT_EQ(Run(c.args), kExitUsage);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // One newline means one line: the reason alone, without the usage text after it.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        EXPECT_TRUE(module.calls.empty());
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// What the module finds in its scripting block at Prepare. The values are sent as a script that
// plays without the dialog (mode 0) or with it (mode 1); with no script option there is no
// descriptor, even when the dialog is asked for.
TEST_F(RunFixture, OptionsReachTheModuleAsAPlayingScript) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool parameters;
        int16_t playMode;
        std::vector<int32_t> values;  // Amnt, NmbR and WvTy values, in order
    };
    const std::string file = dir / "play.txt";
    // The amount of 500 lies outside the -100..100 that --amount accepts, yet it reaches the
    // module unchanged: the host does not check the range of a played file. With --amount 9 as
    // well, the module reads 500, 3, 9, so the option is added after the file's keys and does not
    // replace the earlier Amnt.
    WriteBytes(file, {'A', 'm', 'n', 't', ' ', '5', '0', '0', '\n', 'N', 'm', 'b', 'R', ' ', '3', '\n'});
    const Case cases[] = {
        {"the three keys", {"--amount", "-40", "--ridges", "12", "--style", "around"}, false, 0,
         {-40, 12, int32_t(FourCC("ArnC"))}},
        {"keys with the dialog", {"--amount", "7", "--dialog"}, true, 1, {7}},
        {"a file, then an option", {"--play", file, "--amount", "9"}, false, 0, {500, 3, 9}},
        {"the dialog alone", {"--dialog"}, true, -1, {}},
        {"nothing", {}, false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither play mode, so it still reads -1 after the run when the module got no descriptor.
        int16_t playMode = -1;
        int32_t memoryLimit = 0, interpolation = 0;
        std::vector<int32_t> values;
        module.calls.clear();
        module[selectorPrepare] = [&](FilterParamBlock& b) {
            memoryLimit = b.memoryLimit;
            if (b.scripting->descriptor) {
                playMode = b.scripting->playMode;
                int16_t result = 0;
                // The callback below captures nothing, so it reaches the vector through a static
                // pointer, which needs no capture. The pointer is set again at each Prepare
                // because values is a new object in each case, and the old address would dangle.
                static std::vector<int32_t>* out;
                out = &values;
                UtilReadDescriptors(nullptr, b.scripting, nullptr,
                                    [](void*, ScriptingParams* s, DescriptorToken* t, int16_t*) -> uint8_t {
                                        uint32_t key = 0;
                                        // Keys come in the script's order, which is what lets the
                                        // test compare the values as a plain list.
                                        while (s->reader->nextKey(*t, &key, nullptr, nullptr)) {
                                            int32_t v = 0;
                                            uint32_t e = 0;
                                            // The widest range, so that pinning changes no value
                                            // and 500 stays 500. A result other than 0 means that
                                            // the key holds no integer; it is then read as an
                                            // enumeration, and the style's code joins the list as
                                            // an int32.
                                            if (s->reader->getPinnedInteger(*t, INT32_MIN, INT32_MAX, &v) == 0)
                                                out->push_back(v);
                                            else if (s->reader->getEnumerated(*t, &e) == 0)
                                                out->push_back(int32_t(e));
                                        }
                                        return true;
                                    },
                                    &result);
            }
            // Interpolation does not travel in the script: the module has to ask the host's
            // property services for it.
            b.propertyServices->getProperty(kHostSignature, kPropInterpolation, 0, &interpolation, nullptr);
            return int16_t(0);
        };
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--memory-limit", "9999999999", "--interp", "bilinear", input, output});
        EXPECT_EQ(Run(args), kExitDone) << messages;
        // Parameters is the call that shows the dialog, so it comes first when --dialog is given;
        // without it the first call is another.
        EXPECT_EQ(module.calls.front() == selectorParameters, c.parameters);
        EXPECT_EQ(playMode, c.playMode);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(memoryLimit, INT32_MAX);  // pinned to the block's int32
        // 2 is bilinear, as named on the command line above; the default of 3 would show that the
        // option was lost.
        EXPECT_EQ(interpolation, 2);
    }
}

// The record is written from what the module puts into the descriptor at Finish, and not at all
// when the run fails.
TEST_F(RunFixture, RecordsOnlyAfterASuccessfulRun) {
    module[selectorFinish] = [](FilterParamBlock& b) {
        int16_t result = 0;
        UtilWriteDescriptors(nullptr, b.scripting, nullptr,
                             [](void*, ScriptingParams* s, DescriptorToken* t, int16_t* cell) -> uint8_t {
                                 *cell = s->writer->putInteger(*t, FourCC("Amnt"), -3);
                                 // An enumeration has a type besides its key and value, but the
                                 // recorded line keeps just the key and the value: "WvTy OtFr".
                                 // That is the form --play reads.
                                 s->writer->putEnumerated(*t, FourCC("WvTy"), FourCC("WvTy"), FourCC("OtFr"));
                                 return true;
                             },
                             &result);
        return result;
    };
    const std::string record = dir / "rec.txt";
    EXPECT_EQ(Run({"--record", record, input, output}), kExitDone) << messages;
    const std::vector<uint8_t> text = ReadBytes(record);
    EXPECT_EQ(std::string(text.begin(), text.end()), "Amnt -3\nWvTy OtFr\n");

    // Removed so that a file found after the second run could come from that run alone.
    std::filesystem::remove(record);
    module[selectorStart] = [](FilterParamBlock&) { return int16_t(-108); };
    EXPECT_EQ(Run({"--record", record, input, output}), kExitFilter);
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(RunFixture, InvalidRequestsEndTheRunWithTheirReason) {
    module[selectorStart] = [](FilterParamBlock& b) {
        // The bottom edge of 7 is one past the image's 6 rows. The last plane of 2 is valid for
        // three planes, so the rectangle is the only thing wrong, and the handler itself reports
        // success.
        b.inputRect = HostRect{0, 0, 7, 8};
        b.inputLastPlane = 2;
        return int16_t(0);
    };
    EXPECT_EQ(Run({input, output}), kExitFilter);
    // Here the size is given as rows by columns, 6 x 8, in line with the rectangle's top, left,
    // bottom, right; the selection's message above puts the columns first.
    EXPECT_EQ(messages,
              "wavelle: the filter asked for pixels the image does not have: input rectangle "
              "(0, 0, 7, 8) lies outside the 6 x 8 image\n");
    // The host ended the run, yet the module still gets its Finish call, and gets it last.
    EXPECT_EQ(module.calls.back(), selectorFinish);
}

// The times vary from run to run, so the fixed words around them are searched for instead of the
// whole line.
TEST_F(RunFixture, TimingGoesToStderr) {
    EXPECT_EQ(Run({"--timing", input, output}), kExitDone);
    EXPECT_NE(messages.find("wavelle: read "), std::string::npos) << messages;
    EXPECT_NE(messages.find(" s, filter "), std::string::npos);
    EXPECT_NE(messages.find(" s, write "), std::string::npos);
}

TEST(Failures, MessagesForUserStops) {
    RunOutcome stopped;
    // Result 1 is kept for both expectations, so the changed wording comes from stoppedByUser
    // alone: with the flag the user is named, without it the selector at which the filter stopped.
    stopped.result = 1;
    stopped.selector = selectorContinue;
    stopped.stoppedByUser = true;
    EXPECT_EQ(DescribeFailure(stopped), "stopped by the user (result 1)");
    stopped.stoppedByUser = false;
    EXPECT_EQ(DescribeFailure(stopped), "the filter stopped at Continue (result 1)");
    // A new outcome with no selector set: the text for -108 does not name one.
    RunOutcome memory;
    memory.result = -108;
    EXPECT_EQ(DescribeFailure(memory), "not enough memory for this filter (result -108)");
}

TEST(Failures, ExitStatusOfAFailedRun) {
    struct Case {
        const char* name;
        int16_t result;
        bool stoppedByUser;
        const char* hostError;
        int status;
        // Used only when stoppedByUser is true. The default is Ctrl+C, so the rows that name no
        // signal stand for that.
        int signal = kStopSignalInterrupt;
    };
    // The same result can give different statuses. A -128 from the dialog counts as a Cancel after
    // Ctrl+C, and so as the filter's failure, but after SIGTERM it gives 128 plus the signal, 143.
    // A result of 0 can still be a stop, when the host itself ended the run between tiles.
    const Case cases[] = {
        {"the filter stopped by a stop during the final run", 1, true, "", kExitStopped},
        {"the dialog ended by a SIGTERM", -128, true, "", 128 + kStopSignalTerminate, kStopSignalTerminate},
        {"the filter stopped by a SIGHUP", 1, true, "", 128 + kStopSignalHangUp, kStopSignalHangUp},
        {"the host stopped between tiles", 0, true, "stopped by the user", kExitStopped},
        {"the dialog ended by a stop, as by its Cancel", -128, true, "", kExitFilter},
        {"the dialog cancelled", -128, false, "", kExitFilter},
        {"the filter short of memory", -108, false, "", kExitFilter},
        {"the filter stopped by itself", 1, false, "", kExitFilter},
    };
    for (const Case& c : cases) {
        RunOutcome outcome;
        outcome.result = c.result;
        outcome.selector = selectorContinue;
        outcome.stoppedByUser = c.stoppedByUser;
        outcome.hostError = c.hostError;
        // The outcome says that there was a stop but not which signal caused it; that is kept in
        // the host's stop request, which therefore has to be made before the status is asked for.
        if (c.stoppedByUser) RequestHostStop(c.signal);
        EXPECT_EQ(FailureExitStatus(outcome), c.status) << c.name;
        // The request outlives the case, so it is cleared here; otherwise a later case, or a later
        // test in this process, would start out already stopped.
        ClearHostStop();
    }
}

}  // namespace
