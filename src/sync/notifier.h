#pragma once
// The directory-change notifier: recursive watches on folders, every change and
// every error delivered into one channel from a thread of the notifier's own.
// Releasing the notifier stops that thread (bounded) and closes the channel.

#include <memory>
#include <string>

#include "common/result.h"
#include "sync/channel.h"
#include "sync/watch_event.h"

namespace tolvane {

class Notifier {
  public:
    // Kinds delivered: a new name is Create, a removed name Remove, a content or
    // attribute change Modify, and a rename two Modify events (old name, then
    // new). Never Access. Lost changes (an overflow) arrive as a NotifierError.
    static Result<std::unique_ptr<Notifier>> create(ChannelSender<WatchItem> sender);

    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Watches the folder and its whole subtree; the error text says why not.
    Result<void> watch(const std::wstring& folder);

    struct Core;  // the Win32 side, in notifier_win.cpp

  private:
    explicit Notifier(std::unique_ptr<Core> core);
    std::unique_ptr<Core> core_;
};

}  // namespace tolvane
