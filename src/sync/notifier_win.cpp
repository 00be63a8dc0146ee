// Directory-change notifier on ReadDirectoryChangesW.
//
// Design: one thread per notifier owns every armed watch. Each watch is a folder
// handle opened for overlapped I/O with one read outstanding at a time; the
// thread waits on the reads' events plus a wake event, turns each completed
// buffer into change events, and arms the read again. Folders are armed on the
// notifier thread too (the caller hands them over and waits for the answer), so
// no read ever depends on the life of a caller's thread.
//
// Wine reports changes of a recursive watch only in sub-folders opened after the
// watch was armed, so right after arming, and whenever a new folder appears,
// every folder below is opened once; the files already inside a new folder are
// reported as created. On Windows this costs a few handle opens.
//
// Shutdown: the destructor wakes the thread, which cancels the outstanding reads
// and waits a bounded time for each to finish. A read that does not finish in
// time keeps its buffer alive (leaked on purpose) rather than let the system
// write into freed memory. The channel's sending end goes with the notifier.

#include <windows.h>

#include <cstddef>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/path_join.h"
#include "common/unique_handle.h"
#include "common/utf.h"
#include "common/win_error.h"
#include "core/log.h"
#include "sync/notifier.h"

namespace tolvane {
namespace {

// Large enough for a burst of changes (a game writing every account's files at
// logout); the system's limit for network shares is 64 KiB.
constexpr DWORD BUFFER_BYTES = 64 * 1024;
constexpr DWORD NOTIFY_FILTER = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
// One wait slot is the wake event.
constexpr std::size_t MAX_WATCHES = MAXIMUM_WAIT_OBJECTS - 1;
constexpr DWORD CANCEL_WAIT_MS = 2000;

UniqueFile open_folder(const std::wstring& folder, DWORD flags) {
    return UniqueFile(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool is_plain_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens every folder below root once (links are not followed, so no cycles).
// With found_files, also collects the files met on the way.
void prime_subfolders(const std::wstring& root, std::vector<std::wstring>* found_files) {
    std::vector<std::wstring> stack{root};
    while (!stack.empty()) {
        const std::wstring folder = std::move(stack.back());
        stack.pop_back();
        WIN32_FIND_DATAW entry;
        UniqueFind find(::FindFirstFileExW(join_path(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0));
        if (!find)
            continue;
        do {
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = join_path(folder, name);
            if (!is_plain_folder(entry.dwFileAttributes)) {
                if (found_files != nullptr && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    found_files->push_back(std::move(child));
                continue;
            }
            (void)open_folder(child, 0);
            stack.push_back(std::move(child));
        } while (::FindNextFileW(find.get(), &entry));
    }
}

// A folder that just appeared is opened with everything below it. Under Wine its
// files may have been written before that, unseen, so they are returned to be
// reported as created (on Windows they were reported already: one more event
// for a path changes nothing).
std::vector<std::wstring> prime_new_folder(const std::wstring& path) {
    std::vector<std::wstring> files;
    if (!is_plain_folder(::GetFileAttributesW(path.c_str())))
        return files;
    (void)open_folder(path, 0);
    prime_subfolders(path, &files);
    return files;
}

ChangeKind kind_of(DWORD action) {
    switch (action) {
        case FILE_ACTION_ADDED:
            return ChangeKind::Create;
        case FILE_ACTION_REMOVED:
            return ChangeKind::Remove;
        case FILE_ACTION_MODIFIED:
        case FILE_ACTION_RENAMED_OLD_NAME:
        case FILE_ACTION_RENAMED_NEW_NAME:
            return ChangeKind::Modify;
        default:
            return ChangeKind::Other;
    }
}

struct DirWatch {
    std::wstring folder;
    UniqueFile dir;
    UniqueHandle done;  // manual-reset, signalled when the read completes
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(BUFFER_BYTES / sizeof(DWORD));
    bool pending = false;

    Result<void> arm() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = done.get();
        ::ResetEvent(done.get());
        if (!::ReadDirectoryChangesW(dir.get(), buffer.data(), BUFFER_BYTES, TRUE, NOTIFY_FILTER,
                                     nullptr, &overlapped, nullptr)) {
            return Error{last_error_text()};
        }
        pending = true;
        return {};
    }
};

struct ArmRequest {
    std::unique_ptr<DirWatch> watch;
    std::promise<Result<void>> answer;
};

}  // namespace

struct Notifier::Core {
    explicit Core(ChannelSender<WatchItem> s) : sender(std::move(s)) {}

    ChannelSender<WatchItem> sender;
    UniqueHandle wake;  // auto-reset: new requests or stop
    std::thread thread;

    std::mutex mutex;  // guards requests, stopping and watch_count
    std::vector<ArmRequest> requests;
    bool stopping = false;
    std::size_t watch_count = 0;

    // Owned by the notifier thread alone.
    std::vector<std::unique_ptr<DirWatch>> armed;

    void run() noexcept {
        try {
            loop();
        } catch (const std::exception& e) {
            log_warn(std::string("watch: notifier failed: ") + e.what());
        } catch (...) {
            log_warn("watch: notifier failed");
        }
        shut_down();
    }

    void loop() {
        for (;;) {
            std::vector<HANDLE> waits{wake.get()};
            for (const auto& w : armed)
                waits.push_back(w->done.get());
            const DWORD r = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                     FALSE, INFINITE);
            if (r == WAIT_OBJECT_0) {
                if (!take_requests())
                    return;
                continue;
            }
            if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + waits.size()) {
                complete(r - WAIT_OBJECT_0 - 1);
                continue;
            }
            sender.send(NotifierError{"waiting for folder changes failed: " + last_error_text()});
            return;
        }
    }

    // Arms what callers handed over; false once the notifier is stopping.
    bool take_requests() {
        std::vector<ArmRequest> taken;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return false;
            taken.swap(requests);
        }
        for (ArmRequest& request : taken) {
            Result<void> armed_ok = request.watch->arm();
            if (armed_ok) {
                prime_subfolders(request.watch->folder, nullptr);
                armed.push_back(std::move(request.watch));
            }
            request.answer.set_value(std::move(armed_ok));
        }
        return true;
    }

    void complete(std::size_t index) {
        DirWatch& w = *armed[index];
        w.pending = false;
        DWORD bytes = 0;
        if (!::GetOverlappedResult(w.dir.get(), &w.overlapped, &bytes, FALSE)) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_NOTIFY_ENUM_DIR) {
                sender.send(
                    NotifierError{utf16_to_utf8(w.folder) + ": " + system_error_text(code)});
                drop(index);
                return;
            }
            bytes = 0;
        }
        if (bytes == 0) {
            sender.send(NotifierError{utf16_to_utf8(w.folder) +
                                      ": too many changes at once, some were lost"});
        } else {
            deliver(w, bytes);
        }
        if (Result<void> again = w.arm(); !again) {
            sender.send(NotifierError{utf16_to_utf8(w.folder) + ": " + again.error()});
            drop(index);
        }
    }

    void deliver(const DirWatch& w, DWORD bytes) {
        const auto* base = reinterpret_cast<const std::byte*>(w.buffer.data());
        std::size_t offset = 0;
        for (;;) {
            if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) > bytes)
                return;
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
            if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + info->FileNameLength > bytes)
                return;
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
            std::wstring path = join_path(w.folder, name);
            const bool appeared =
                info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME;
            std::vector<std::wstring> found =
                appeared ? prime_new_folder(path) : std::vector<std::wstring>{};
            sender.send(ChangeEvent{kind_of(info->Action), {std::move(path)}});
            if (!found.empty())
                sender.send(ChangeEvent{ChangeKind::Create, std::move(found)});
            if (info->NextEntryOffset == 0)
                return;
            offset += info->NextEntryOffset;
        }
    }

    void drop(std::size_t index) {
        armed.erase(armed.begin() + static_cast<std::ptrdiff_t>(index));
        std::lock_guard lock(mutex);
        --watch_count;
    }

    void shut_down() {
        for (auto& w : armed) {
            if (!w->pending)
                continue;
            ::CancelIoEx(w->dir.get(), &w->overlapped);
        }
        for (auto& w : armed) {
            if (!w->pending)
                continue;
            if (::WaitForSingleObject(w->done.get(), CANCEL_WAIT_MS) != WAIT_OBJECT_0) {
                log_warn("watch: " + utf16_to_utf8(w->folder) + " did not stop in time");
                (void)w.release();  // the system may still write into its buffer
            }
        }
        armed.clear();
        std::vector<ArmRequest> left;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            left.swap(requests);
        }
        for (ArmRequest& request : left) {
            request.answer.set_value(Error{"the notifier has stopped"});
        }
    }
};

Notifier::Notifier(std::unique_ptr<Core> core) : core_(std::move(core)) {}

Result<std::unique_ptr<Notifier>> Notifier::create(ChannelSender<WatchItem> sender) {
    auto core = std::make_unique<Core>(std::move(sender));
    core->wake.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!core->wake)
        return Error{last_error_text()};
    Core* raw = core.get();
    core->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<Notifier>(new Notifier(std::move(core)));
}

Notifier::~Notifier() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    ::SetEvent(core_->wake.get());
    if (core_->thread.joinable())
        core_->thread.join();
    // core_ goes now, and with it the sending end: the channel closes.
}

Result<void> Notifier::watch(const std::wstring& folder) {
    auto w = std::make_unique<DirWatch>();
    w->folder = folder;
    w->dir = open_folder(folder, FILE_FLAG_OVERLAPPED);
    if (!w->dir)
        return Error{last_error_text()};
    w->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!w->done)
        return Error{last_error_text()};

    std::future<Result<void>> answer;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopping)
            return Error{"the notifier has stopped"};
        if (core_->watch_count >= MAX_WATCHES)
            return Error{"too many folders are watched already"};
        ++core_->watch_count;
        ArmRequest request{std::move(w), {}};
        answer = request.answer.get_future();
        core_->requests.push_back(std::move(request));
    }
    ::SetEvent(core_->wake.get());
    Result<void> result = answer.get();
    if (!result) {
        std::lock_guard lock(core_->mutex);
        --core_->watch_count;
    }
    return result;
}

}  // namespace tolvane
