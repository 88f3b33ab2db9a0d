#include "platform/ui/AppModule.h"

namespace plat {

void CAppModule::Init(Hinstance inst) {
    std::lock_guard guard(lock);
    instance = inst;
    uiThread = std::this_thread::get_id();
    loops.clear();
}

void CAppModule::Term() {
    std::lock_guard guard(lock);
    loops.clear();
}

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
    std::lock_guard guard(lock);
    return loops.emplace(std::this_thread::get_id(), loop).second ? TRUE : FALSE;
}

BOOL CAppModule::RemoveMessageLoop() {
    std::lock_guard guard(lock);
    return loops.erase(std::this_thread::get_id()) ? TRUE : FALSE;
}

CMessageLoop* CAppModule::GetMessageLoop() const {
    std::lock_guard guard(lock);
    auto it = loops.find(std::this_thread::get_id());
    return it == loops.end() ? nullptr : it->second;
}

CAppModule& Module() {
    static CAppModule module;
    return module;
}

} // namespace plat
