/*
 * Defines one move-only owner template, parameterized by a traits struct that names the handle
 * type, its empty value, its emptiness test and its release call; each alias pairs the template
 * with one kind of Win32 resource. The destructor, put and move assignment all release the old
 * handle through reset. Ownership therefore passes only by release or by a move.
 */
#pragma once
// One small owning type per kind of Win32 handle: acquired by the constructor,
// released by the destructor, copy deleted, move written out.

#include <windows.h>

#include <utility>

namespace tolvane {

template <class Traits>
class UniqueResource {
  public:
    using Handle = typename Traits::Handle;

    UniqueResource() = default;
    explicit UniqueResource(Handle h) : handle_(h) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    // The moved-from object is left holding Traits::invalid(), so its destructor closes nothing.
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Handle get() const { return handle_; }
    bool valid() const { return !Traits::is_invalid(handle_); }
    explicit operator bool() const { return valid(); }
    Handle release() { return std::exchange(handle_, Traits::invalid()); }
    void reset(Handle h = Traits::invalid()) {
        // The new handle is stored before the old one is closed, so the object never holds a
        // handle that has already been closed.
        Handle old = std::exchange(handle_, h);
        if (!Traits::is_invalid(old))
            Traits::close(old);
    }
    // For out-parameters of Win32 calls: releases the current handle first.
    Handle* put() {
        reset();
        return &handle_;
    }

  private:
    Handle handle_ = Traits::invalid();
};

struct FileHandleTraits {  // CreateFileW and friends: INVALID_HANDLE_VALUE when empty
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    // Both null and INVALID_HANDLE_VALUE count as empty, so neither is ever passed to CloseHandle.
    static bool is_invalid(Handle h) { return h == INVALID_HANDLE_VALUE || h == nullptr; }
    static void close(Handle h) { ::CloseHandle(h); }
};
using UniqueFile = UniqueResource<FileHandleTraits>;

struct KernelHandleTraits {  // events, threads, processes: nullptr when empty
    using Handle = HANDLE;
    static Handle invalid() { return nullptr; }
    // INVALID_HANDLE_VALUE also counts as empty here. The current-process pseudo-handle from
    // GetCurrentProcess has that value, so it is never closed either.
    static bool is_invalid(Handle h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
    static void close(Handle h) { ::CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

struct FindHandleTraits {  // FindFirstFileExW
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    // Only INVALID_HANDLE_VALUE is empty here, because FindFirstFileExW signals failure with it.
    static bool is_invalid(Handle h) { return h == INVALID_HANDLE_VALUE; }
    static void close(Handle h) { ::FindClose(h); }
};
using UniqueFind = UniqueResource<FindHandleTraits>;

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::RegCloseKey(h); }
};
using UniqueRegKey = UniqueResource<RegKeyTraits>;

struct LocalMemoryTraits {  // memory the system hands out with LocalAlloc
    using Handle = void*;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::LocalFree(h); }
};
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;

struct EnvironmentStringsTraits {  // GetEnvironmentStringsW
    using Handle = wchar_t*;
    static Handle invalid() { return nullptr; }
    static bool is_invalid(Handle h) { return h == nullptr; }
    static void close(Handle h) { ::FreeEnvironmentStringsW(h); }
};
using UniqueEnvironmentStrings = UniqueResource<EnvironmentStringsTraits>;

}  // namespace tolvane
