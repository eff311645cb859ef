// The libraries of optional parts (a rig through Hamlib, SDR devices, MQTT),
// opened at run time when a setting asks for the part, never at start: each
// library linked in costs memory in every run, most of all those that use
// none of them. A part reaches its library through a table of the library's
// functions, filled once by LoadedLibrary (see scanner/hamlib_api.h for one).
//
// A library with C functions `foo` and `bar` lists them once, and the table
// and its binding are made from the list:
//
//   #define FOO_FUNCTIONS(X) X(foo) X(bar)
//   struct FooApi {
//       FOO_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
//   };
//   const FooApi* fooApi(std::string& error) {
//       static const LoadedLibrary<FooApi> loaded(kFooLibrary, [](SharedLibrary& l, FooApi& a) {
//           return bindAll(l FOO_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
//       });
//       return loaded.get(error);
//   }
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Where a part's library is found and what to say when it is not.
struct LibrarySpec {
    const char* part;                // "MQTT (TRACKMQTT)"
    const char* package;             // the Debian package that installs it: "libmosquitto1"
    std::vector<const char*> names;  // sonames to try, in order: "libmosquitto.so.1"
};

class SharedLibrary {
  public:
    // Opens the first of spec.names that loads, for the rest of the run (a
    // library with threads of its own must never be unloaded). False with
    // `error`: "MQTT (TRACKMQTT) needs the package libmosquitto1 (...)".
    bool open(const LibrarySpec& spec, std::string& error);

    // Points `function` at the library's `name`; false, with the name kept
    // for the error, when the library has no such function.
    template <typename F>
    bool bind(F& function, const char* name) {
        void* p = lookup(name);
        static_assert(sizeof(F) == sizeof(void*));
        std::memcpy(&function, &p, sizeof p);
        if (p == nullptr) missing_ = name;
        return p != nullptr;
    }
    const std::string& missing() const { return missing_; }

  private:
    void* lookup(const char* name) const;
    void* handle_ = nullptr;
    std::string missing_;
};

// The table's field for the library's function `name`, of its own type.
#define CALLHOUND_LIBRARY_FIELD(name) decltype(&::name) name;
// The field `name` of the binder's table `a`, and the function's name, for bindAll.
#define CALLHOUND_LIBRARY_ENTRY(name) , a.name, #name

// Points each field at the library's function named after it; false at the
// first one missing (its name kept for the error).
inline bool bindAll(SharedLibrary&) {
    return true;
}
template <typename F, typename... More>
bool bindAll(SharedLibrary& library, F& field, const char* name, More&&... more) {
    return library.bind(field, name) && bindAll(library, std::forward<More>(more)...);
}

// A library's table of functions, loaded by the constructor (made a
// function's static, it is loaded once, on first use, from any thread).
template <typename Api>
class LoadedLibrary {
  public:
    using Binder = bool (*)(SharedLibrary&, Api&);
    LoadedLibrary(const LibrarySpec& spec, Binder bind) {
        SharedLibrary library;
        std::string error;
        if (library.open(spec, error)) {
            ok_ = bind(library, api_);
            if (!ok_)
                error = std::string(spec.part) + ": the installed " + spec.names.front() +
                        " has no " + library.missing() + "; install the package " + spec.package +
                        " of this system's release";
        }
        if (!ok_) std::snprintf(error_, sizeof error_, "%s", error.c_str());
    }

    // The table, or null with `error` saying which package to install.
    const Api* get(std::string& error) const {
        if (!ok_) error = error_;
        return ok_ ? &api_ : nullptr;
    }

  private:
    // Nothing here owns memory, so the exit's destructors leave it whole: a
    // thread still at work while the program ends (an upload asking for its
    // encoder) reads the same table or reason.
    Api api_{};
    bool ok_ = false;
    char error_[512] = {};
};
