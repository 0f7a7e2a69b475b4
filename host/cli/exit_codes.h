// Exit statuses of the host program, shared by all its commands.
#pragma once

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;   // a usage or file error
constexpr int kExitFilter = 2;  // the module reported a failure
constexpr int kExitStopped = 130;  // stopped by Ctrl+C: nothing written (a signal N: 128 + N)
