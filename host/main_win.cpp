// PLACEHOLDER: the reference host's program, until it is built.
#include <cstdio>
int main() { std::puts("wavelle host: not built yet"); return 1; }
