// The loader of optional parts' libraries: what it says when one is missing
// or is not the version expected, and that a table once loaded calls through.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct MathApi {
    double (*cos)(double);
    double (*sqrt)(double);
};

bool bindMath(SharedLibrary& l, MathApi& a) {
    return l.bind(a.cos, "cos") && l.bind(a.sqrt, "sqrt");
}

TEST(SharedLibrary, AMissingLibraryNamesThePartAndThePackage) {
    const LibrarySpec spec{"A test part (TRACKTEST)",
                           "libtestpart9",
                           {"libcallhound-absent.so.9", "libcallhound-absent.so"}};
    const LoadedLibrary<MathApi> loaded(spec, bindMath);
    std::string error;
    EXPECT_EQ(loaded.get(error), nullptr);
    EXPECT_NE(error.find("A test part (TRACKTEST) needs the package libtestpart9"),
              std::string::npos)
        << error;
    // The loader's own reason for the first name, for whoever installs it.
    EXPECT_NE(error.find("libcallhound-absent.so.9"), std::string::npos) << error;
}

TEST(SharedLibrary, ALaterNameIsTriedAndTheTableCallsThrough) {
    const LibrarySpec spec{"Maths", "libc6", {"libcallhound-absent.so.9", "libm.so.6"}};
    const LoadedLibrary<MathApi> loaded(spec, bindMath);
    std::string error;
    const MathApi* m = loaded.get(error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_DOUBLE_EQ(m->sqrt(6.25), 2.5);
    EXPECT_DOUBLE_EQ(m->cos(0), 1.0);
}

TEST(SharedLibrary, ALibraryWithoutAFunctionNamesTheFunction) {
    struct Api {
        double (*sqrt)(double);
        void (*missing)();
    };
    const LibrarySpec spec{"Maths", "libc6", {"libm.so.6"}};
    const LoadedLibrary<Api> loaded(spec, [](SharedLibrary& l, Api& a) {
        return l.bind(a.sqrt, "sqrt") && l.bind(a.missing, "callhound_no_such_function");
    });
    std::string error;
    EXPECT_EQ(loaded.get(error), nullptr);
    EXPECT_NE(error.find("has no callhound_no_such_function"), std::string::npos) << error;
    EXPECT_NE(error.find("libc6"), std::string::npos) << error;
}

// A table made from one list of the library's functions: each field reaches
// the function of its own name.
#define LIBC_FUNCTIONS(X) X(atoi) X(atol) X(strlen)
struct ListedLibc {
    LIBC_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

TEST(SharedLibrary, AListedTableBindsEachFunctionByItsNameAndStopsAtAMissingOne) {
    const LibrarySpec spec{"C", "libc6", {"libc.so.6"}};
    const LoadedLibrary<ListedLibc> loaded(spec, [](SharedLibrary& l, ListedLibc& a) {
        return bindAll(l LIBC_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
    });
    std::string error;
    const ListedLibc* c = loaded.get(error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_EQ(c->atoi("42"), 42);
    EXPECT_EQ(c->atol("-7000000000"), -7000000000L);
    EXPECT_EQ(c->strlen("five5"), 5u);

    SharedLibrary l;
    ASSERT_TRUE(l.open(spec, error)) << error;
    ListedLibc a{};
    void (*missing)() = nullptr;
    EXPECT_FALSE(bindAll(l, a.atoi, "atoi", missing, "callhound_no_such_function", a.atol, "atol"));
    EXPECT_EQ(l.missing(), "callhound_no_such_function");
    EXPECT_NE(a.atoi, nullptr);
    EXPECT_EQ(a.atol, nullptr);  // not reached after the missing one
}

}  // namespace
