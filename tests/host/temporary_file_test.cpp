// Outputs written through temporary files: the output changes only by the rename
// of a complete file, two writers never share a temporary file, a planted link is
// never followed, permissions carry over, and nothing is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/files/file_system.h"
#include "host/files/write_through_temporary.h"
#include "tests/host/scratch_dir.h"

namespace {

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool Put(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Two runs to the same output each write a file of their own; the output is then
// whole the one committed last, never a mixture.
TEST(TemporaryFiles, TwoWritersOfOneOutputNeverMix) {
    ScratchDir dir;
    const std::string output = dir / "out.png";
    const std::string big(1 << 20, 'a'), small = "the second result";
    TemporaryFile first, second;
    std::string error;
    ASSERT_TRUE(first.Create(output, &error)) << error;
    ASSERT_TRUE(second.Create(output, &error)) << error;
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_NE(first.Path().find("out.png.wavelle-tmp-"), std::string::npos) << first.Path();
    ASSERT_TRUE(Put(first.File(), big));
    ASSERT_TRUE(Put(second.File(), small));
    ASSERT_TRUE(first.Close(&error)) << error;
    ASSERT_TRUE(second.Close(&error)) << error;
    ASSERT_TRUE(first.Commit(&error)) << error;
    EXPECT_EQ(ReadBytes(output), Text(big));
    ASSERT_TRUE(second.Commit(&error)) << error;
    EXPECT_EQ(ReadBytes(output), Text(small));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

// A write that fails leaves the old output as it was and no temporary file; the
// message names the output and the reason.
TEST(TemporaryFiles, AFailedWriteKeepsTheOutput) {
    struct Case {
        const char* name;
        bool (*write)(std::FILE*, std::string*);
        const char* reason;
    };
    const Case kCases[] = {
        {"the writer fails", [](std::FILE* f, std::string* r) { Put(f, "half"); *r = "encoding failed"; return false; },
         "encoding failed"},
        {"the writer is stopped", [](std::FILE* f, std::string* r) { Put(f, "half"); *r = "stopped by the user"; return false; },
         "stopped by the user"},
        {"the writer fails without a reason", [](std::FILE*, std::string*) { return false; }, "write error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteBytes(dir / "out.png", Text("the old output"));
        std::string error;
        EXPECT_FALSE(WriteThroughTemporary(dir / "out.png", c.write, &error));
        EXPECT_EQ(error.rfind("cannot write " + dir / "out.png" + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(dir / "out.png"), Text("the old output"));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
    }
}

TEST(TemporaryFiles, WhatCannotBeWrittenIsRefusedWhole) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "folder.png");
    std::string error;
    const auto write = [](std::FILE* f, std::string*) { return Put(f, "image"); };
    EXPECT_FALSE(WriteThroughTemporary(dir / "folder.png", write, &error));
    EXPECT_NE(error.find("it is a directory"), std::string::npos) << error;
    EXPECT_FALSE(WriteThroughTemporary(dir / "missing/out.png", write, &error));
    EXPECT_NE(error.find("cannot write " + dir / "missing/out.png"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder.png"});

    // An uncommitted temporary file goes with its owner.
    {
        TemporaryFile abandoned;
        ASSERT_TRUE(abandoned.Create(dir / "out.png", &error)) << error;
        ASSERT_TRUE(Put(abandoned.File(), "part"));
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder.png"});
}

TEST(TemporaryFiles, SameFileHoweverSpelled) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "sub");
    WriteBytes(dir / "in.png", Text("x"));
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case kCases[] = {
        {dir / "in.png", dir / "in.png", true},
        {dir / "in.png", dir / "sub/../in.png", true},
        {dir / "in.png", dir / "./in.png", true},
        {dir / "new.txt", dir / "sub/../new.txt", true},
        {dir / "in.png", dir / "new.txt", false},
        {dir / "new.txt", dir / "other.txt", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
}

// A batch's output paths: the input's name without its extension, in the output
// directory. A backslash or a colon is part of a Unix name (the native build, and a
// Unix path under wine), not a separator.
TEST(FileNames, StemsAndPathsInADirectory) {
    struct Case {
        const char* input;
        const char* stem;
        const char* directory;
        const char* output;  // of the stem and ".png"
    };
    const Case kCases[] = {
        {"/pics/a.png", "a", "out", "out/a.png"},
        {"/pics/a.b.png", "a.b", "out/", "out/a.b.png"},
        {"/pics/.png", ".png", "/out", "/out/.png.png"},
        {"rel/b\\s.ppm", "b\\s", "o\\", "o\\/b\\s.png"},
        {"/pics/c:d.bmp", "c:d", "x:", "x:/c:d.png"},
        {"/pics/n*a?m|e.png", "n*a?m|e", "d<i>r", "d<i>r/n*a?m|e.png"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FileStem(c.input), c.stem) << c.input;
        EXPECT_EQ(PathInDirectory(c.directory, FileStem(c.input) + ".png"), c.output) << c.input;
    }
}

#if !defined(_WIN32)
// A link planted where a temporary file might go is never followed: creating a new
// file there fails, and the file it points to is untouched.
TEST(TemporaryFiles, PlantedLinksAreNeverFollowed) {
    ScratchDir dir;
    WriteBytes(dir / "victim.txt", Text("precious"));
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / "out.png.wavelle-tmp").c_str()), 0);
    bool exists = false;
    std::string reason, error;
    EXPECT_EQ(CreateNewFile(dir / "link", "", &exists, &reason), nullptr);
    EXPECT_TRUE(exists) << reason;
    ASSERT_TRUE(WriteThroughTemporary(dir / "out.png", [](std::FILE* f, std::string*) { return Put(f, "image"); },
                                      &error))
        << error;
    EXPECT_EQ(ReadBytes(dir / "victim.txt"), Text("precious"));
    EXPECT_EQ(ReadBytes(dir / "out.png"), Text("image"));
}

// A new output gets the caller's umask; a replaced one keeps its own mode.
TEST(TemporaryFiles, PermissionsAreTheUsersAndKept) {
    struct Case {
        const char* name;
        int existing;  // -1: no output yet
        mode_t umask, expected;
    };
    const Case kCases[] = {
        {"new, umask 022", -1, 022, 0644},
        {"new, umask 077", -1, 077, 0600},
        {"private output", 0600, 022, 0600},
        {"shared output", 0664, 077, 0664},
        {"executable output", 0755, 022, 0755},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string output = dir / "out.ppm";
        if (c.existing >= 0) {
            WriteBytes(output, Text("old"));
            ASSERT_EQ(::chmod(output.c_str(), mode_t(c.existing)), 0);
        }
        const mode_t before = ::umask(c.umask);
        std::string error;
        const bool written =
            WriteThroughTemporary(output, [](std::FILE* f, std::string*) { return Put(f, "new"); }, &error);
        ::umask(before);
        ASSERT_TRUE(written) << error;
        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
}

// An output that is a stream is written into, never replaced: a device, a fifo,
// a descriptor of the process; a block device is refused.
TEST(TemporaryFiles, StreamsAreWrittenIntoAsTheyAre) {
    ScratchDir dir;
    std::string error;
    const auto put = [](std::FILE* f, std::string*) { return Put(f, "image"); };
    ASSERT_TRUE(WriteThroughTemporary("/dev/null", put, &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // A pipe's writing end, by the process's own name for it and through a link
    // to that name, as /dev/stdout is one.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string descriptor = "/proc/self/fd/" + std::to_string(ends[1]);
    ASSERT_EQ(::symlink(descriptor.c_str(), (dir / "stdout").c_str()), 0);
    for (const std::string& output : {descriptor, dir / "stdout"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(WriteThroughTemporary(output, put, &error)) << error;
        char got[6] = {};
        ASSERT_EQ(::read(ends[0], got, 5), 5);
        EXPECT_STREQ(got, "image");
    }
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"stdout"});
    struct stat link {};
    ASSERT_EQ(::lstat((dir / "stdout").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // A block device is no output.
    for (const char* device : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
        if (::stat(device, &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        EXPECT_FALSE(WriteThroughTemporary(device, put, &error));
        EXPECT_NE(error.find("it is a block device"), std::string::npos) << error;
        break;
    }
}
#endif

}  // namespace
