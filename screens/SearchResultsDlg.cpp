#include "screens/SearchResultsDlg.h"

#include "app/ViewerApp.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Messages.h"
#include "platform/ui/chrome/MenuBar.h"
#include "resources/StringTable.h"
#include "screens/SearchDlg.h"

#include <algorithm>

using namespace plat;

namespace {

// How often hits after a search's first reach the list: once a frame.
constexpr std::chrono::milliseconds kListInterval(16);

BOOL PostStatus(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, message, wParam, lParam);
}

} // namespace

CSearchResultsDlg::CSearchResultsDlg() : CBaseDlg(res::IDD_SEARCH_RESULTS) {
    menuBarId = res::IDR_MENUBAR_SEARCH_RESULTS;
}

CSearchResultsDlg::~CSearchResultsDlg() = default;

// A word in most entries hits every few microseconds: a message to the
// list for each would cost the worker more than its scan. A search that is
// observed (and may be held at a hit) shows every hit.
void CSearchResultsDlg::HitNotifier::TellList() {
    const auto now = std::chrono::steady_clock::now();
    if (told && now - lastTold < kListInterval && !screen.hitObserver)
        return;
    told = true;
    untold = false;
    lastTold = now;
    screen.resultsList.ItemCountChanged();
}

void CSearchResultsDlg::HitNotifier::ItemCountChanged() {
    untold = true;
    TellList();
    if (screen.hitObserver)
        screen.hitObserver(*screen.search);
}

void CSearchResultsDlg::OnInitDialog() {
    resultsList.Attach(GetDlgItem(m_hWnd, res::IDC_RESULTS_LIST));
    status = GetDlgItem(m_hWnd, res::IDC_RESULTS_STATUS);
    InitDialog();
    search.emplace(GetApp(), m_hWnd, &PostStatus);
    search->SetItemCountListener(&notifier);

    SetWindowTextW(status, res::LoadString(res::IDS_NO_RESULTS));
    FitStatusHeight();
    PrepareList(resultsList, kPageSize);
    PostMessageW(m_hWnd, WM_COMMAND, res::ID_NEW_SEARCH, 0);
}

// The template gives the status line the height of the device's font; the
// faces that stand in for it here are taller, and would lose their
// descenders. The line takes its font's height, never reaching the list.
void CSearchResultsDlg::FitStatusHeight() {
    const Hgdiobj font(std::uint32_t(SendMessageW(status, WM_GETFONT, 0, 0)));
    const Hdc dc = GetDC(status);
    if (!dc)
        return;
    const Hgdiobj old = font ? SelectObject(dc, font) : Hgdiobj();
    TEXTMETRICW metrics;
    const bool measured = GetTextMetricsW(dc, &metrics);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(status, dc);
    const RECT line = ChildRect(status);
    const int height = std::min<int>(metrics.tmHeight, ChildRect(resultsList.m_hWnd).top - line.top);
    if (measured && height > line.bottom - line.top)
        MoveWindow(status, line.left, line.top, line.right - line.left, height, TRUE);
}

// The worker has ended when StopSearch returns; its last status, still in
// the queue, will find no window.
void CSearchResultsDlg::OnDestroy() {
    if (search)
        search->StopSearch();
    for (; unreported > 0; --unreported)
        NoteWorkerEnded();
}

void CSearchResultsDlg::StopSearch() {
    if (search)
        search->StopSearch();
}

void CSearchResultsDlg::NewSearch() {
    const Hwnd self = m_hWnd;
    CSearchDlg input;
    const LONG_PTR answer = input.DoModal(m_hWnd);
    // A database change while the dialog was open destroys this screen, and
    // the object with it.
    if (!IsWindow(self) || !search)
        return;
    if (answer != IDOK || input.searchText.empty())
        return;
    search->StopSearch();
    search->ClearResults();
    resultsList.SetItems(&search->Results(), &search->ResultsLock());
    searchText = input.searchText;
    matchCase = input.matchCase != 0;
    search->searchText = searchText;
    search->matchCase = matchCase;
    notifier.Reset();
    if (!search->StartSearch(GetApp().settings.ValueOf(u"MaxSearchItems").AsInteger())) {
        // No worker: nothing will report, so the screen says it itself.
        OnStatus(SearchCancelled);
        return;
    }
    ++unreported;
    NoteWorkerStarted();
}

void CSearchResultsDlg::SwitchSecondButton(UINT from, UINT to, UINT label) {
    if (!menuBar)
        return;
    std::u16string text(res::LoadString(label));
    TBBUTTONINFOW info;
    info.cbSize = sizeof info;
    info.dwMask = TBIF_COMMAND | TBIF_TEXT;
    info.idCommand = int(to);
    info.pszText = text.data();
    SendMessageW(menuBar, TB_SETBUTTONINFO, from, LPARAM(&info));
}

void CSearchResultsDlg::OnStatus(WPARAM code) {
    static constexpr UINT kTexts[] = {res::IDS_SEARCHING, res::IDS_SEARCH_COMPLETE, res::IDS_SEARCH_CANCELLED,
                                      res::IDS_SEARCH_LIMIT};
    if (code > SearchLimitReached)
        return;
    SetWindowTextW(status, res::LoadString(kTexts[code]));
    if (code == SearchStarted) {
        SwitchSecondButton(res::ID_NEW_SEARCH, res::ID_STOP_SEARCH, res::IDS_STOP_SEARCH);
        return;
    }
    SwitchSecondButton(res::ID_STOP_SEARCH, res::ID_NEW_SEARCH, res::IDS_NEW_SEARCH);
    resultsList.ItemCountChanged();
    if (unreported > 0) {
        --unreported;
        NoteWorkerEnded();
    }
}

void CSearchResultsDlg::OpenResult() {
    if (!search)
        return;
    const int position = resultsList.GetSelection();
    if (position < 0)
        return;
    std::uint32_t record = 0;
    {
        CriticalSectionLock lock(search->ResultsLock());
        const auto& results = search->Results();
        if (std::size_t(position) >= results.size())
            return;
        record = results[std::size_t(position)];
    }
    GetApp().ShowSearchHit(record);
}

void CSearchResultsDlg::Describe(std::string& out) {
    out += ",\"status\":";
    AppendDescribeString(out, GetWindowTextW(status));
    char16_t text[64] = {};
    TBBUTTONINFOW info;
    info.cbSize = sizeof info;
    info.dwMask = TBIF_COMMAND | TBIF_TEXT;
    info.pszText = text;
    info.cchText = int(std::size(text));
    for (const UINT command : {res::ID_NEW_SEARCH, res::ID_STOP_SEARCH}) {
        if (menuBar && SendMessageW(menuBar, TB_GETBUTTONINFO, command, LPARAM(&info)) >= 0) {
            out += ",\"secondButton\":{\"text\":";
            AppendDescribeString(out, text);
            out += ",\"id\":" + std::to_string(info.idCommand) + "}";
            break;
        }
    }
    out += ",\"searching\":";
    out += Searching() ? "true" : "false";
    out += ",\"hits\":" + std::to_string(search ? search->CopyResults().size() : 0);
}

BOOL CSearchResultsDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            MoveChild(resultsList.m_hWnd, 0, 0, sizeDelta.width, sizeDelta.height);
        return Handled(result);
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SEARCH_STATUS:
        OnStatus(wParam);
        return Handled(result);
    case WM_PLAT_DESCRIBE:
        if (lParam)
            Describe(*reinterpret_cast<std::string*>(lParam));
        return Handled(result);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case res::ID_NEW_SEARCH:
            NewSearch();
            return Handled(result);
        case res::ID_STOP_SEARCH:
            StopSearch();
            return Handled(result);
        case IDOK:
        case IDCANCEL:
        case res::ID_BACK:
            GetApp().SearchBack();
            return Handled(result);
        case res::ID_HOME:
            GetApp().SearchHome();
            return Handled(result);
        case res::ID_INDEX:
            GetApp().ShowIndex();
            return Handled(result);
        default:
            break;
        }
        break;
    case WM_NOTIFY:
        if (IsClickFrom(lParam, res::IDC_RESULTS_LIST)) {
            OpenResult();
            return Handled(result);
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
