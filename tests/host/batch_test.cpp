// `run INPUT... --out-dir DIR`: every file written under its own name, the
// parameter block kept from file to file, failed files named while the others go
// on, refused batches writing nothing, and Ctrl+C ending the batch after the
// file in progress without a half-written output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "boundary/support.h"
#include "host/cli/exit_codes.h"
#include "host/images/image_io.h"
#include "host/cli/options.h"
#include "host/cli/run_command.h"
#include "tests/common/pictures.h"
#include "tests/host/fake_run.h"
#include "tests/host/scratch_dir.h"

namespace {

using fake::Module;

// The names of the files in `path`, sorted; none when it does not exist.
std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(path, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct BatchFixture : testing::Test {
    ScratchDir dir;
    Module module;
    std::string messages;
    std::vector<Handle> handles;  // the parameter handle each Prepare saw
    int handlesMade = 0;          // by the module, finding none

    BatchFixture() {
        std::string error;
        for (const char* name : {"a.png", "b.bmp", "c.ppm"})
            EXPECT_TRUE(WriteImage(dir / name, PatternImage(6, 8, 3, 0), OutputFormatForPath(name), &error));
        module[selectorPrepare] = [this](FilterParamBlock& b) {
            if (!b.paramHandle) {
                b.paramHandle = NewHandle(8);
                ++handlesMade;
            }
            handles.push_back(b.paramHandle);
            return int16_t(0);
        };
        fake::FillWholeImage(module, 0x42);
    }
    ~BatchFixture() override { ClearHostStop(); }

    int Run(std::vector<std::string> args) { return fake::Run(std::move(args), &messages); }

    bool Filtered(const std::string& path) {
        HostImage image;
        std::string error;
        return ReadImage(path, &image, &error) && image.PixelAt(5, 7)[1] == 0x42;
    }

    int Count(int16_t selector) const {
        int n = 0;
        for (int16_t s : module.calls) n += s == selector;
        return n;
    }
};

TEST_F(BatchFixture, EachFileUnderItsOwnNameWithTheParameterBlockKept) {
    struct Case {
        const char* name;
        std::vector<std::string> format;
        const char* extension;
    };
    const Case cases[] = {{"PNG by default", {}, ".png"}, {"BMP", {"--format", "bmp"}, ".bmp"},
                          {"PPM", {"--format", "ppm"}, ".ppm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handles.clear();
        handlesMade = 0;
        const std::string out = dir / (std::string("out-") + (c.extension + 1));
        std::vector<std::string> args = {dir / "a.png", dir / "b.bmp", dir / "c.ppm", "--out-dir", out};
        args.insert(args.end(), c.format.begin(), c.format.end());
        EXPECT_EQ(Run(args), kExitDone) << messages;
        for (const char* stem : {"/a", "/b", "/c"}) EXPECT_TRUE(Filtered(out + stem + c.extension)) << stem;
        // One line per file, in order.
        EXPECT_NE(messages.find("wavelle: [1/3] " + dir / "a.png" + " -> " + out + "/a" + c.extension),
                  std::string::npos)
            << messages;
        EXPECT_NE(messages.find("wavelle: [3/3] " + dir / "c.ppm"), std::string::npos) << messages;
        // The first file's Prepare made the handle; the others found it.
        EXPECT_EQ(handlesMade, 1);
        ASSERT_EQ(handles.size(), 3u);
        EXPECT_NE(handles[0], nullptr);
        EXPECT_EQ(handles[1], handles[0]);
        EXPECT_EQ(handles[2], handles[0]);
    }
}

TEST_F(BatchFixture, OnlyTheFirstFileShowsTheDialog) {
    EXPECT_EQ(Run({"--dialog", dir / "a.png", dir / "b.bmp", dir / "c.ppm", "--out-dir", dir / "out"}), kExitDone)
        << messages;
    EXPECT_EQ(Count(selectorParameters), 1);
    EXPECT_EQ(Count(selectorPrepare), 3);
}

TEST_F(BatchFixture, AFailedFileIsNamedAndTheOthersGoOn) {
    WriteBytes(dir / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_TRUE(WriteImage(dir / "tall.png", PatternImage(9, 8, 3, 0), ImageFormat::PNG, &messages));
    // The module refuses the 9-row image.
    auto prepare = module[selectorPrepare];
    module[selectorPrepare] = [prepare](FilterParamBlock& b) {
        prepare(b);
        return int16_t(b.imageRows == 9 ? resultOutOfMemory : 0);
    };
    const std::string out = dir / "out";
    EXPECT_EQ(Run({dir / "a.png", dir / "missing.png", dir / "broken.png", dir / "tall.png", dir / "c.ppm",
                   "--out-dir", out}),
              kExitUsage);
    EXPECT_TRUE(Filtered(out + "/a.png"));
    EXPECT_TRUE(Filtered(out + "/c.png"));
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_NE(messages.find("[2/5] " + dir / "missing.png" + ": cannot read"), std::string::npos) << messages;
    EXPECT_NE(messages.find("[4/5] " + dir / "tall.png" + ": not enough memory for this filter"), std::string::npos)
        << messages;
    // The summary names one file a line.
    EXPECT_NE(messages.find("wavelle: 3 of 5 files failed:\nwavelle:   " + dir / "missing.png" + "\nwavelle:   " +
                            dir / "broken.png" + "\nwavelle:   " + dir / "tall.png" + "\n"),
              std::string::npos)
        << messages;
}

// What makes one file fail is found before its input is read, or is that file's
// alone: an output that is a directory, an input whose sizes overflow 32-bit
// arithmetic (a 16-bit PPM whose sample count times two wraps to 50 bytes).
TEST_F(BatchFixture, OneFilesTroubleEndsThatFileOnly) {
    std::filesystem::create_directories(dir / "out/b.png");
    const std::string wrapping = "P6 23307 30713 65535\n" + std::string(114, '\x7f');
    WriteBytes(dir / "wrap.ppm", std::vector<uint8_t>(wrapping.begin(), wrapping.end()));
    // With --rect the host reads sides up to its own limit, and the filter checks the area.
    EXPECT_EQ(Run({"--rect", "0,0,6,8", dir / "a.png", dir / "b.bmp", dir / "wrap.ppm", dir / "c.ppm", "--out-dir",
                   dir / "out"}),
              kExitUsage);
    EXPECT_NE(messages.find("[2/4] " + dir / "b.bmp" + ": cannot write " + dir / "out/b.png" + ": it is a directory"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("[3/4] " + dir / "wrap.ppm" + ": " + dir / "wrap.ppm" + ": it is truncated"),
              std::string::npos)
        << messages;
    EXPECT_EQ(Count(selectorPrepare), 2);  // a.png and c.ppm only
    EXPECT_TRUE(Filtered(dir / "out/c.png"));
}

TEST_F(BatchFixture, RefusedBatchesWriteNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const std::string a = dir / "a.png";
    const Case cases[] = {
        {"two inputs of one name", {a, dir / "sub/a.bmp", "--out-dir", dir / "out"}, "would both be written to"},
#if defined(_WIN32)
        // Windows file names are one without regard to case (POSIX ones are two).
        {"names differing in case only", {a, dir / "A.ppm", "--out-dir", dir / "out"}, "would both be written to"},
#endif
        {"an output over its input", {a, "--out-dir", dir / ""}, "would replace its own input"},
        // The mask is read for every file: the first output must not replace it.
        {"an output over the selection", {"--selection", dir / "out/a.png", a, "--out-dir", dir / "out"},
         "would replace the selection"},
        {"an output directory that is a file", {a, "--out-dir", a}, "cannot make the output directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.calls.clear();
        EXPECT_EQ(Run(c.args), kExitUsage);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_TRUE(module.calls.empty());
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.png", "b.bmp", "c.ppm"}));
    }
}

TEST_F(BatchFixture, CtrlCEndsTheBatchAfterTheFileInProgress) {
    struct Case {
        const char* name;
        int presses;                       // during the first file's Continue
        int signal;                        // of each request
        std::vector<std::string> written;  // in the output directory
        std::string message;
    };
    const std::string stoppedAtFirst = "stopped by the user after 0 of 3 files; 3 not filtered:\nwavelle:   " +
                                       dir / "a.png" + "\nwavelle:   " + dir / "b.bmp" + "\nwavelle:   " +
                                       dir / "c.ppm" + "\n";
    const Case cases[] = {
        {"once: the first file is finished", 1, kStopSignalInterrupt, {"a.png"},
         "stopped by the user after 1 of 3 files; 2 not filtered:\nwavelle:   " + dir / "b.bmp" + "\nwavelle:   " +
             dir / "c.ppm" + "\n"},
        // The stopped file is one of those not filtered, not a failed one.
        {"twice: the first file stops too", 2, kStopSignalInterrupt, {}, stoppedAtFirst},
        {"SIGTERM: the first file stops too, named as the cause", 1, kStopSignalTerminate, {},
         "stopped by SIGTERM after 0 of 3 files; 3 not filtered:\nwavelle:   " + dir / "a.png" + "\nwavelle:   " +
             dir / "b.bmp" + "\nwavelle:   " + dir / "c.ppm" + "\n"},
        {"SIGHUP: the first file stops too", 1, kStopSignalHangUp, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / ("out" + std::to_string(c.presses) + "-" + std::to_string(c.signal));
        auto proceed = module[selectorContinue];
        module[selectorContinue] = [&, proceed](FilterParamBlock& b) {
            for (int i = 0; i < c.presses; ++i) RequestHostStop(c.signal);
            // The module's abort test, as the real one makes it once per row.
            if (b.abortProc()) return int16_t(resultStopped);
            return proceed(b);
        };
        EXPECT_EQ(Run({dir / "a.png", dir / "b.bmp", dir / "c.ppm", "--out-dir", out}), 128 + c.signal);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(messages.find("failed"), std::string::npos) << messages;
        EXPECT_EQ(NamesIn(out), c.written);
        module[selectorContinue] = proceed;
        ClearHostStop();
    }
}

// A stop that comes once the last file is written finds nothing left to stop:
// every file is whole, and the batch succeeded.
int filesEnded = 0;
void StopAfterTheThirdFile() {
    if (++filesEnded == 3) RequestHostStop(kStopSignalTerminate);
}

TEST_F(BatchFixture, AStopAfterTheLastFileIsWrittenLeavesTheBatchDone) {
    Platform platform;
    platform.progressEnd = StopAfterTheThirdFile;  // called once each file is done
    filesEnded = 0;
    const std::string out = dir / "out";
    EXPECT_EQ(fake::Run({dir / "a.png", dir / "b.bmp", dir / "c.ppm", "--out-dir", out}, &messages, platform),
              kExitDone)
        << messages;
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(messages.find("stopped"), std::string::npos) << messages;
}

}  // namespace
