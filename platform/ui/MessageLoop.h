// The message loop of a user-interface thread, with the program's message
// filters: each queued message is offered to the filters, the most recently
// added first, and translated and dispatched only when none consumes it.
// Modal loops (dialogs, message boxes, pop-up menus) run their own loops
// and do not offer messages to these filters.
#pragma once

#include "platform/ui/Messages.h"

#include <vector>

namespace plat {

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // TRUE when the message was consumed.
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
public:
    virtual ~CIdleHandler() = default;
    // FALSE when there is no further idle work until the next message.
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
public:
    void AddMessageFilter(CMessageFilter* filter);
    BOOL RemoveMessageFilter(CMessageFilter* filter);
    void AddIdleHandler(CIdleHandler* handler);
    BOOL RemoveIdleHandler(CIdleHandler* handler);

    // Runs until WM_QUIT; returns its code.
    int Run();

    BOOL PreTranslateMessage(MSG* msg);
    BOOL OnIdle();
    // Mouse moves, paints and the system timer do not make idle work due.
    static bool IsIdleMessage(const MSG* msg);

private:
    std::vector<CMessageFilter*> filters;
    std::vector<CIdleHandler*> idleHandlers;
};

} // namespace plat
