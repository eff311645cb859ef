#include <cstdio>

int main() {
    std::puts("callhound: not yet assembled");
    return 1;
}
