// The program started on the installed display for a caller that runs the
// message loop itself and wants it all gone afterwards (the tool's `shot`,
// tests): the steps of start-up without the single-instance check, and an
// application object of the session's own, destroyed with it after every
// window. The environment decides the folders, settings and screen.
#pragma once

#include "app/MainWnd.h"
#include "platform/ui/MessageLoop.h"

#include <memory>
#include <optional>
#include <string>

class CViewerApp;

class CHeadlessSession {
public:
    // With a file, it is opened as the viewer's FILE argument is.
    explicit CHeadlessSession(plat::CMessageLoop& loop,
                              const std::optional<std::u16string>& file = std::nullopt);
    ~CHeadlessSession();
    CHeadlessSession(const CHeadlessSession&) = delete;
    CHeadlessSession& operator=(const CHeadlessSession&) = delete;

    // False when the main window could not be made (nothing was opened).
    bool Started() const { return started; }
    CViewerApp& App() { return *app; }

private:
    CMainWnd mainWnd;
    std::unique_ptr<CViewerApp> app;
    bool started = false;
};
