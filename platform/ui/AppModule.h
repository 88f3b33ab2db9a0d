// The program module: its instance, the user-interface thread and the map
// from thread to message loop, guarded by the module's own lock because any
// thread may ask for its loop.
#pragma once

#include "platform/ui/MessageLoop.h"

#include <map>
#include <mutex>
#include <thread>

namespace plat {

class CAppModule {
public:
    void Init(Hinstance instance);
    void Term();
    BOOL AddMessageLoop(CMessageLoop* loop);
    BOOL RemoveMessageLoop();
    // The loop of the calling thread, or null.
    CMessageLoop* GetMessageLoop() const;
    Hinstance GetInstance() const { return instance; }
    std::thread::id UiThread() const { return uiThread; }

private:
    Hinstance instance;
    std::thread::id uiThread;
    mutable std::mutex lock;
    std::map<std::thread::id, CMessageLoop*> loops;
};

// The process's module.
CAppModule& Module();

} // namespace plat
