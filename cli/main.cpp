// Placeholder until the command line lands.
#include <cstdio>

int main() {
    std::fprintf(stderr, "zentavo-shrink: not implemented yet\n");
    return 2;
}
