// A library that is not a filter module: no property list, no entry point.
extern "C" __declspec(dllexport) int SomethingElse() { return 1; }
