#include "tools/ShotScript.h"

#include "app/HeadlessSession.h"
#include "app/ViewerApp.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/desktop/Launcher.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBoxWindow.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/Shell.h"
#include "platform/ui/controls/ListView.h"
#include "screens/SearchResultsDlg.h"
#include "tools/Demo.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace tools {

namespace {

using namespace plat;
using Json = nlohmann::ordered_json;

// A `wait` gives up after this long, and a `sleep` is at most this long: a
// worker or an animation that never ends must not hang the tool.
constexpr auto kWaitLimit = std::chrono::seconds(60);
// The most notches one `wheel` turns: their distance fits the message.
constexpr int kMaxNotches = 32767 / WHEEL_DELTA;

std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::optional<int> ParseInt(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The worker's side of `hold`: at the N-th hit it waits until released or
// until the search is asked to stop.
struct SearchHold {
    explicit SearchHold(std::size_t n) : at(n) {}
    void Pass(SearchEngine& search) {
        if (++hits != at)
            return;
        held = true;
        while (!released && !search.StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::size_t at;
    std::atomic<std::size_t> hits{0};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

CSearchResultsDlg* OpenSearchResults() {
    return HasApp() ? dynamic_cast<CSearchResultsDlg*>(GetApp().searchResults) : nullptr;
}

std::optional<int> AnswerByName(const std::string& name) {
    static const std::pair<const char*, int> kAnswers[] = {
        {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
        {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
    for (const auto& [n, id] : kAnswers) {
        if (Lower(name) == n)
            return id;
    }
    return std::nullopt;
}

// A key name of the script as virtual keys: the key itself and, for
// Ctrl+X, the modifier held around it; pad-* are arrows of a directional pad.
struct KeyStroke {
    UINT vk = 0;
    bool control = false;
    bool pad = false;
};

std::optional<KeyStroke> KeyByName(const std::string& name) {
    static const std::pair<const char*, UINT> kKeys[] = {
        {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"back", VK_TBACK},   {"left", VK_LEFT},
        {"right", VK_RIGHT},  {"up", VK_UP},         {"down", VK_DOWN},    {"tab", VK_TAB},
        {"space", VK_SPACE},  {"*", VK_F8},          {"#", VK_F9},         {"backspace", VK_BACK},
        {"home", VK_HOME},    {"end", VK_END},       {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}};
    std::string key = name;
    KeyStroke stroke;
    if (Lower(key).rfind("ctrl+", 0) == 0) {
        stroke.control = true;
        key = key.substr(5);
    }
    static const std::pair<const char*, UINT> kPad[] = {
        {"pad-up", VK_UP}, {"pad-down", VK_DOWN}, {"pad-left", VK_LEFT}, {"pad-right", VK_RIGHT}};
    for (const auto& [n, vk] : kKeys) {
        if (Lower(key) == n) {
            stroke.vk = vk;
            return stroke;
        }
    }
    for (const auto& [n, vk] : kPad) {
        if (Lower(key) == n) {
            stroke.vk = vk;
            stroke.pad = true;
            return stroke;
        }
    }
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        stroke.vk = UINT(std::toupper(static_cast<unsigned char>(key[0])));
        return stroke;
    }
    // Any key by its virtual-key number, 1 to 254.
    if (Lower(key).rfind("vk:", 0) == 0) {
        if (const std::optional<int> vk = ParseInt(std::string_view(key).substr(3));
            vk && *vk >= 1 && *vk <= 254) {
            stroke.vk = UINT(*vk);
            return stroke;
        }
    }
    return std::nullopt;
}

// Children of `parent` front first, then theirs.
void Descendants(Hwnd parent, std::vector<Hwnd>& out) {
    for (Hwnd c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        out.push_back(c);
        Descendants(c, out);
    }
}

class ShotRunner {
public:
    ShotRunner(std::string_view script, std::ostream& out, std::ostream& err) : out(out), err(err) {
        std::size_t start = 0;
        while (start <= script.size()) {
            std::size_t end = script.find('\n', start);
            if (end == std::string_view::npos)
                end = script.size();
            lines.emplace_back(script.substr(start, end - start));
            start = end + 1;
        }
    }

    bool Failed() const { return failed; }
    int LinesRun() const { return linesRun; }
    bool HasMore() const { return !failed && next < lines.size(); }

    // Runs the next line; false when nothing is left (the loops may end).
    bool Step() {
        if (waitingForHold) {
            if ((hold && hold->held) || RunningWorkers() == 0) {
                waitingForHold = false;
                return true;
            }
            if (std::chrono::steady_clock::now() - waitStart > kWaitLimit)
                return Fail("wait held: the search neither paused nor ended in 60 seconds");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        }
        if (sleeping) {
            // What is posted meanwhile (a worker, a file's watch) is handled.
            if (std::chrono::steady_clock::now() < sleepUntil) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return true;
            }
            sleeping = false;
        }
        if (waiting) {
            if (RunningWorkers() == 0 && RunningAnimations() == 0) {
                waiting = false;
                return true; // what the workers posted is dispatched first
            }
            if (std::chrono::steady_clock::now() - waitStart > kWaitLimit)
                return Fail("wait: a worker or an animation is still running after 60 seconds");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        }
        while (HasMore()) {
            const std::string line = Trim(lines[next]);
            ++next;
            if (line.empty() || line[0] == '#')
                continue;
            ++linesRun;
            Run(line);
            return true;
        }
        ReleaseHold(); // a held search would keep the loops waiting for it
        return false;
    }

    // Message boxes: shown by the window system's modal box, answered by
    // the script.
    int Present(const MessageBoxRequest& request) {
        OpenBox box;
        box.buttons = MessageBoxButtons(request.flags);
        const UINT def = (request.flags & MB_DEFMASK) >> 8;
        box.hot = int(std::min<std::size_t>(def, box.buttons.size() - 1));
        boxes.push_back(&box);
        if (!pendingAnswers.empty()) {
            const int answer = pendingAnswers.front();
            pendingAnswers.pop_front();
            if (auto* headless = backends::Headless())
                headless->Then([this, answer] { AnswerOpenBox(answer); });
        }
        const int answer = ShowModalMessageBox(request);
        boxes.pop_back();
        Json line;
        line["messageBox"] = {{"caption", Utf16ToUtf8(request.caption)},
                              {"text", Utf16ToUtf8(request.text)},
                              {"flags", request.flags},
                              {"answer", answer}};
        Print(line);
        return answer;
    }

    int Launch(const std::vector<std::string>& argv) {
        Print(Json{{"launch", argv}});
        return 0;
    }

private:
    struct OpenBox {
        std::vector<int> buttons;
        int hot = 0;
        bool answered = false;
    };

    void Print(const Json& j) {
        out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out.flush();
    }

    bool Fail(const std::string& message) {
        err << "line " << next << ": " << message << '\n';
        failed = true;
        waiting = false;
        waitingForHold = false;
        sleeping = false;
        return false;
    }

    void TapAt(POINT p) {
        pointer = p;
        backends::Tap(p.x, p.y);
    }

    void Run(const std::string& line) {
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
        const std::vector<std::string> args = Words(rest);
        if (command == "tap" || command == "drag") {
            const std::size_t want = command == "tap" ? 2 : 4;
            std::vector<int> v;
            for (const std::string& a : args) {
                if (auto n = ParseInt(a))
                    v.push_back(*n);
            }
            if (args.size() != want || v.size() != want) {
                Fail(command + ": expected " + std::to_string(want) + " whole numbers");
                return;
            }
            if (command == "tap") {
                TapAt(POINT{v[0], v[1]});
            } else {
                pointer = POINT{v[2], v[3]};
                backends::Drag(v[0], v[1], v[2], v[3]);
            }
        } else if (command == "wheel") {
            Wheel(args);
        } else if (command == "resize") {
            const auto w = args.size() == 2 ? ParseInt(args[0]) : std::nullopt;
            const auto h = args.size() == 2 ? ParseInt(args[1]) : std::nullopt;
            if (!w || !h || *w < 1 || *h < 1 || *w > 16384 || *h > 16384) {
                Fail("resize: expected a width and a height in device pixels, 1 to 16384");
                return;
            }
            InputEvent in;
            in.kind = InputEvent::Kind::ScreenSize;
            in.pt = POINT{*w, *h};
            PushInput(in);
        } else if (command == "tapid") {
            TapId(rest);
        } else if (command == "choose") {
            Choose(rest);
        } else if (command == "key") {
            PressKey(rest);
        } else if (command == "type") {
            backends::Type(Widen(rest));
        } else if (command == "hold") {
            Hold(rest);
        } else if (command == "release") {
            ReleaseHold();
        } else if (command == "answer") {
            const std::optional<int> answer = AnswerByName(rest);
            if (!answer) {
                Fail("answer: unknown button \"" + rest + "\" (ok, cancel, yes, no, retry, abort, ignore)");
                return;
            }
            if (!boxes.empty() && !boxes.back()->answered)
                AnswerOpenBox(*answer);
            else
                pendingAnswers.push_back(*answer);
        } else if (command == "wait") {
            if (rest == "held")
                waitingForHold = true;
            else if (!rest.empty())
                Fail("wait: expected nothing or \"held\"");
            else
                waiting = true;
            waitStart = std::chrono::steady_clock::now();
        } else if (command == "sleep") {
            const std::optional<int> ms = ParseInt(rest);
            if (!ms || *ms < 0 || *ms > 60000) {
                Fail("sleep: expected milliseconds, 0 to 60000");
                return;
            }
            sleeping = true;
            sleepUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
        } else if (command == "shot") {
            if (rest.empty())
                Fail("shot: a file name is needed");
            else if (!backends::SaveFrame(rest))
                Fail("shot: cannot write " + rest);
        } else if (command == "dump") {
            Json doc = Json::parse(DescribeScreen(), nullptr, false);
            // Stepping aside for the desktop leaves every window as it was.
            const backends::HeadlessDisplay* headless = backends::Headless();
            doc["background"] = headless && headless->background;
            Print(doc);
        } else {
            Fail("unknown command \"" + command + "\"");
        }
    }

    // `wheel N [X Y]`: N notches, positive away from the user, at X Y or
    // where the pointer was left.
    void Wheel(const std::vector<std::string>& args) {
        std::vector<int> v;
        for (const std::string& a : args) {
            if (auto n = ParseInt(a))
                v.push_back(*n);
        }
        if ((args.size() != 1 && args.size() != 3) || v.size() != args.size()) {
            Fail("wheel: expected notches, then optionally X Y, as whole numbers");
            return;
        }
        if (v[0] == 0 || v[0] < -kMaxNotches || v[0] > kMaxNotches) {
            Fail("wheel: notches must be between -" + std::to_string(kMaxNotches) + " and " +
                 std::to_string(kMaxNotches) + ", not 0");
            return;
        }
        if (args.size() == 3)
            pointer = POINT{v[1], v[2]};
        backends::Wheel(pointer.x, pointer.y, v[0] * WHEEL_DELTA);
    }

    // Presses the box's button by keys, as a person with a keypad would:
    // right steps from the highlighted button, then Enter.
    void AnswerOpenBox(int answer) {
        if (boxes.empty())
            return;
        OpenBox& box = *boxes.back();
        const auto it = std::find(box.buttons.begin(), box.buttons.end(), answer);
        box.answered = true;
        if (it == box.buttons.end()) {
            Fail("answer: the message box has no such button");
            backends::Key(VK_ESCAPE);
            return;
        }
        const int n = int(box.buttons.size());
        const int target = int(it - box.buttons.begin());
        for (int steps = (target - box.hot + n) % n; steps > 0; --steps)
            backends::Key(VK_RIGHT);
        box.hot = target;
        backends::Key(VK_RETURN);
    }

    void PressKey(const std::string& name) {
        const std::optional<KeyStroke> stroke = KeyByName(name);
        if (!stroke) {
            Fail("key: unknown key \"" + name + "\"");
            return;
        }
        if (!boxes.empty()) {
            OpenBox& box = *boxes.back();
            const int n = int(box.buttons.size());
            if (stroke->vk == VK_LEFT || stroke->vk == VK_UP)
                box.hot = (box.hot + n - 1) % n;
            else if (stroke->vk == VK_RIGHT || stroke->vk == VK_DOWN || stroke->vk == VK_TAB)
                box.hot = (box.hot + 1) % n;
        }
        // All in one go: a screen that looks ahead from the key sees what
        // follows it (the pad's mark) waiting.
        if (stroke->control)
            backends::KeyDown(VK_CONTROL);
        if (stroke->pad)
            backends::PadKey(stroke->vk);
        else
            backends::Key(stroke->vk);
        if (stroke->control)
            backends::KeyUp(VK_CONTROL);
    }

    // A point inside the rectangle: its centre, or the middle of the named
    // half (an up-down's arrows).
    static std::optional<POINT> PointIn(const RECT& r, const std::string& side) {
        const POINT c = Centre(r);
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        if (side.empty())
            return c;
        if (side == "left")
            return POINT{r.left + w / 4, c.y};
        if (side == "right")
            return POINT{r.right - 1 - w / 4, c.y};
        if (side == "top")
            return POINT{c.x, r.top + h / 4};
        if (side == "bottom")
            return POINT{c.x, r.bottom - 1 - h / 4};
        return std::nullopt;
    }

    // An item of the open pop-up menu by its command id.
    bool TapMenuItem(UINT id) {
        const Hmenu menu = GetTrackedMenu();
        if (!menu)
            return false;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            RECT r;
            if (GetMenuItemID(menu, i) == id && GetTrackedItemRect(i, &r)) {
                TapAt(Centre(r));
                return true;
            }
        }
        return false;
    }

    void TapId(const std::string& line) {
        const std::vector<std::string> words = Words(line);
        const std::string target = words.empty() ? std::string() : words[0];
        const std::string side = words.size() > 1 ? Lower(words[1]) : std::string();
        if (words.size() > 2 || !PointIn(RECT{}, side)) {
            Fail("tapid: expected an id, ok or close, and optionally left, right, top or bottom");
            return;
        }
        if (target == "ok" || target == "close") {
            RECT r;
            const TitleButton kind = GetTitleBarButton(&r);
            const TitleButton want = target == "ok" ? TitleButton::Ok : TitleButton::Close;
            if (kind != want) {
                Fail("tapid " + target + ": the title bar shows no " + target + " button");
                return;
            }
            TapAt(Centre(r));
            return;
        }
        const std::optional<int> id = ParseInt(target);
        if (!id) {
            Fail("tapid: expected a control id, ok or close");
            return;
        }
        if (side.empty() && TapMenuItem(UINT(*id)))
            return;
        const Hwnd active = GetActiveWindow();
        if (active) {
            std::vector<Hwnd> all;
            Descendants(active, all);
            for (const Hwnd w : all) {
                if (GetDlgCtrlID(w) == *id && IsWindowVisible(w)) {
                    RECT r;
                    GetWindowRect(w, &r);
                    TapAt(*PointIn(r, side));
                    return;
                }
            }
        }
        for (const Hwnd screen : {active ? GetAncestorRoot(active) : Hwnd(), ShellCurrentScreen()}) {
            RECT r;
            const Hwnd bar = screen ? SHFindMenuBar(screen) : Hwnd();
            if (bar && GetMenuBarButtonRect(bar, UINT(*id), &r)) {
                TapAt(Centre(r));
                return;
            }
        }
        Fail("tapid " + target + ": no visible control or menu bar button with that id");
    }

    void Choose(const std::string& text) {
        if (text.empty()) {
            Fail("choose: a text is needed");
            return;
        }
        const std::u16string wanted = Widen(text);
        if (const Hmenu menu = GetTrackedMenu()) {
            const int count = GetMenuItemCount(menu);
            for (int i = 0; i < count; ++i) {
                const std::u16string item = GetMenuStringW(menu, UINT(i), MF_BYPOSITION);
                RECT r;
                if (Widen(Trim(Utf16ToUtf8(item))) == wanted && GetTrackedItemRect(i, &r)) {
                    TapAt(Centre(r));
                    return;
                }
            }
            Fail("choose: the open menu has no item \"" + text + "\"");
            return;
        }
        std::vector<Hwnd> all;
        const Hwnd active = GetActiveWindow();
        if (active)
            all.push_back(active);
        Descendants(active, all);
        for (const Hwnd w : all) {
            if (GetClassNameW(w) == u"SysListView32" && IsWindowVisible(w) && ChooseRow(w, text))
                return;
        }
        Fail("choose: no visible list row or open menu item \"" + text + "\"");
    }

    bool ChooseRow(Hwnd list, const std::string& text) {
        const Json entry = Json::parse(DescribeWindow(list), nullptr, false);
        if (entry.is_discarded() || !entry.contains("rows") || !entry["rows"].is_array())
            return false;
        const int top = int(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
        RECT client;
        GetClientRect(list, &client);
        int row = top;
        for (const Json& cells : entry["rows"]) {
            const bool match =
                cells.is_array() && std::any_of(cells.begin(), cells.end(), [&](const Json& c) {
                    return c.is_string() && Trim(c.get<std::string>()) == text;
                });
            RECT r{LVIR_BOUNDS, 0, 0, 0};
            if (match && SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(&r))) {
                POINT c = Centre(r);
                if (c.y >= client.top && c.y < client.bottom) {
                    ClientToScreen(list, &c);
                    TapAt(c);
                    return true;
                }
            }
            ++row;
        }
        return false;
    }

    void ReleaseHold() {
        if (hold)
            hold->released = true;
        hold.reset();
    }

    void Hold(const std::string& count) {
        const std::optional<int> n = ParseInt(count);
        if (!n || *n < 1) {
            Fail("hold: expected a number of hits from 1 on");
            return;
        }
        CSearchResultsDlg* screen = OpenSearchResults();
        if (!screen) {
            Fail("hold: the search results screen is not open");
            return;
        }
        if (screen->Searching()) {
            Fail("hold: a search is running");
            return;
        }
        auto next = std::make_shared<SearchHold>(std::size_t(*n));
        screen->SetHitObserver([next](SearchEngine& search) { next->Pass(search); });
        ReleaseHold();
        hold = std::move(next);
    }

    std::vector<std::string> lines;
    std::shared_ptr<SearchHold> hold;
    bool waitingForHold = false;
    std::size_t next = 0;
    int linesRun = 0;
    bool failed = false;
    bool waiting = false;
    std::chrono::steady_clock::time_point waitStart;
    bool sleeping = false;
    std::chrono::steady_clock::time_point sleepUntil;
    std::deque<int> pendingAnswers;
    std::vector<OpenBox*> boxes;
    // Where the last tap or drag left the pen: the wheel turns there.
    POINT pointer{GetScreenProfile().width / 2, GetScreenProfile().height / 2};
    std::ostream& out;
    std::ostream& err;
};

} // namespace

ShotResult RunShotScript(std::string_view script, std::ostream& out, std::ostream& err,
                         const std::string& finalPng, ShotTarget target) {
    ResetWindowSystem();
    ResetShell();
    backends::HeadlessDisplay& display = backends::InstallHeadless();
    display.SetStarveLimit(100);
    ShotRunner runner(script, out, err);
    MessageBoxPresenter previousPresenter =
        SetMessageBoxPresenter([&runner](const MessageBoxRequest& r) { return runner.Present(r); });
    LaunchFunction previousLaunch =
        SetLaunchFunction([&runner](const std::vector<std::string>& argv) { return runner.Launch(argv); });

    ShotResult result;
    {
        CMessageLoop loop;
        std::optional<CHeadlessSession> program;
        bool started = false;
        if (target == ShotTarget::Demo) {
            started = bool(OpenDemo(loop));
        } else {
            program.emplace(loop);
            started = program->Started();
        }
        if (!started) {
            err << (target == ShotTarget::Demo ? "the demonstration cannot be opened\n"
                                               : "the program cannot be started\n");
            result.exitCode = 1;
        } else {
            display.SetIdleSource([&runner] { return runner.Step(); });
            loop.Run();
            // The screen closed before the script ended: the rest still runs
            // (a dump after "tapid ok" shows what is left).
            while (runner.HasMore()) {
                runner.Step();
                backends::PumpUntilIdle();
            }
            display.SetIdleSource(nullptr);
            if (!finalPng.empty() && !backends::SaveFrame(finalPng)) {
                err << "cannot write " << finalPng << '\n';
                result.exitCode = 1;
            }
        }
        // Windows first: the shell forgets its screens, which must by then
        // have had their last messages.
        ResetWindowSystem();
        ResetShell();
    }
    SetLaunchFunction(std::move(previousLaunch));
    SetMessageBoxPresenter(std::move(previousPresenter));
    if (runner.Failed())
        result.exitCode = 1;
    result.linesRun = runner.LinesRun();
    return result;
}

} // namespace tools
