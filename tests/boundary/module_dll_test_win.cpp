// The built module, Wavelle.dll, through the Windows loader: its entry point by
// name, the record in the host's slot, the dispatch, and the version flags it sets
// at load under each kind of system (wine reports the version its registry says).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "boundary/entry.h"
#include "boundary/filter_globals.h"
#include "boundary/support.h"

namespace {

typedef void (*EntryProc)(int16_t, void*, intptr_t*, int16_t*);

std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    return program.substr(0, program.find_last_of("\\/") + 1);
}

class ModuleDll : public testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA((ProgramDirectory() + "Wavelle.dll").c_str());
        ASSERT_NE(module_, nullptr);
        entry_ = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module_, "ENTRYPOINT1")));
        ASSERT_NE(entry_, nullptr);
        block_.hostCapability = 1;
    }
    void TearDown() override {
        SupportFailAllocation(0);
        DisposePtr(reinterpret_cast<Ptr>(slot_));
        DisposeHandle(block_.paramHandle);
        if (module_) FreeLibrary(module_);
    }
    int16_t Call(int16_t selector) {
        int16_t result = 12345;
        entry_(selector, &block_, &slot_, &result);
        return result;
    }

    HMODULE module_ = nullptr;
    EntryProc entry_ = nullptr;
    FilterParamBlock block_{};
    intptr_t slot_ = 0;
};

TEST_F(ModuleDll, ExportsTheEntryPointAndKeepsItsRecordInTheSlot) {
    const int32_t before = SupportLiveBlocks();  // the module shares this PLUGIN.dll
    EXPECT_EQ(Call(selectorPrepare), resultOK);
    ASSERT_NE(slot_, 0);
    EXPECT_EQ(SupportLiveBlocks(), before + 2);  // the record and the parameter block
    const intptr_t first = slot_;
    EXPECT_EQ(Call(selectorFinish), resultOK);
    EXPECT_EQ(slot_, first);
}

TEST_F(ModuleDll, AFailedFirstAllocationIsOutOfMemoryAndTheNextCallTriesAgain) {
    SupportFailAllocation(1);
    EXPECT_EQ(Call(selectorPrepare), resultOutOfMemory);
    EXPECT_EQ(slot_, 0);
    EXPECT_EQ(Call(selectorPrepare), resultOK);
    EXPECT_NE(slot_, 0);
}

TEST_F(ModuleDll, SelectorsOutsideZeroToFiveAreRefused) {
    for (int16_t selector : {int16_t(6), int16_t(-1), int16_t(32767)}) {
        EXPECT_EQ(Call(selector), resultBadSelector) << selector;
        EXPECT_EQ(Call(selectorFinish), resultOK);
    }
}

// The flags a copy of this program reports when wine tells it it runs on `version`.
struct SystemCase {
    const char* version;  // wine's name of the system
    int32_t windows95, win32s, version4;
};

const SystemCase kSystems[] = {
    {"win7", 0, 0, 1},   // NT, major 6
    {"nt351", 0, 0, 0},  // NT, major 3
    {"win95", 1, 0, 1},  // non-NT, major 4
    {"win31", 0, 1, 0},  // non-NT, major 3 (32-bit programs on the old system)
};

bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Exit code of the child: the three flags as bits.
int ReportFlags() {
    CheckWindowsVersion();
    return (windows95Family ? 1 : 0) | (win32sHost ? 2 : 0) | (version4Shell ? 4 : 0);
}

int RunCopyAs(const SystemCase& system) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string name = std::string("version_flags_") + system.version + ".exe";
    const std::string copy = ProgramDirectory() + name;
    if (!CopyFileA(self, copy.c_str(), FALSE)) return -1;

    const std::string key = "Software\\Wine\\AppDefaults\\" + name;
    HKEY handle;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return -1;
    RegSetValueExA(handle, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(system.version),
                   DWORD(strlen(system.version) + 1));
    RegCloseKey(handle);

    std::string command = "\"" + copy + "\" --report-version-flags";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileA(copy.c_str());
    return int(code);
}

TEST(VersionFlags, FollowTheSystemTheModuleLoadsOn) {
    if (!RunningUnderWine()) GTEST_SKIP() << "the system's version is set through wine's registry";
    for (const SystemCase& system : kSystems) {
        const int flags = RunCopyAs(system);
        ASSERT_GE(flags, 0) << system.version;
        EXPECT_EQ(flags & 1, system.windows95) << system.version;
        EXPECT_EQ((flags >> 1) & 1, system.win32s) << system.version;
        EXPECT_EQ((flags >> 2) & 1, system.version4) << system.version;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--report-version-flags") return ReportFlags();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
