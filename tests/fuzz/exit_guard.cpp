#include <setjmp.h>

#include "fuzz_support.h"

namespace {

jmp_buf* exitTarget = nullptr;
int exitStatus = -1;

}  // namespace

extern "C" {
[[noreturn]] void __real_exit(int status);

// exit is declared noexcept, so the way back to the target is a jump.
[[noreturn]] void __wrap_exit(int status) {
    if (exitTarget) {
        exitStatus = status;
        longjmp(*exitTarget, 1);
    }
    __real_exit(status);
}
}

int exitGuarded(void (*body)(void*), void* context) {
    jmp_buf here;
    volatile long since = openSerial();  // read after the jump back
    exitStatus = -1;
    if (setjmp(here) == 0) {
        exitTarget = &here;
        body(context);
    } else {
        closeOpenedSince(since);
    }
    exitTarget = nullptr;
    return exitStatus;
}
