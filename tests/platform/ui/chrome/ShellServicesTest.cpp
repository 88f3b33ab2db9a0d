#include "platform/kernel/LastError.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/chrome/ChangeNotify.h"
#include "platform/ui/chrome/DeviceId.h"
#include "platform/ui/chrome/SingleInstance.h"
#include "tests/platform/ui/UiFixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace plat;
using namespace uitest;

namespace {

std::string Hex(const std::array<std::uint8_t, 32>& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Waits (bounded) for a posted message to a window and hands it over.
bool NextMessage(Hwnd hwnd, UINT message, MSG* out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PeekMessageW(out, hwnd, message, message, PM_REMOVE))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

TEST(DeviceIdTest, HashesMatchTheirPublishedVectors) {
    EXPECT_EQ(Hex(CDeviceId::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(CDeviceId::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // RFC 4231, test case 2, and a key longer than a block (case 6).
    EXPECT_EQ(Hex(CDeviceId::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(Hex(CDeviceId::HmacSha256(std::string(131, '\xaa'),
                                        "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(DeviceIdTest, DerivedFromTheMachineIdNeverTheRawId) {
    testing_support::TempDir dir;
    const std::string raw = "0123456789abcdef0123456789abcdef";
    const auto id = CDeviceId::FromMachineIdFile(dir.Write("machine-id", raw + "\n"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ(id->find(u"0123456789"), std::u16string::npos);
    EXPECT_EQ(CDeviceId::FromMachineIdFile(dir.Write("again", raw)), id) << "stable";
    EXPECT_NE(CDeviceId::FromMachineIdFile(dir.Write("other", "f123456789abcdef0123456789abcdef")), id);

    for (const std::string& bad : {std::string(), std::string("0123"), raw + raw, std::string(32, 'g'),
                                   std::string(32, '0'), std::string(5000, 'a')}) {
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(CDeviceId::FromMachineIdFile(dir.Write("bad", bad)));
    }
    EXPECT_FALSE(CDeviceId::FromMachineIdFile(dir.path() / "missing"));
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(
        dir.path() / "fifo", [&] { EXPECT_FALSE(CDeviceId::FromMachineIdFile(dir.path() / "fifo")); }));

    char16_t small[5];
    if (GetDeviceIdentifier(small, 5))
        EXPECT_EQ(std::u16string(small).size(), 4u); // cut to the buffer
    else
        EXPECT_EQ(small[0], 0);
}

class ShellServicesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
    }
    void TearDown() override {
        CSingleInstance::StopListening();
        UiTest::TearDown();
    }
    testing_support::TempDir dir;
    testing_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    testing_support::ScopedEnv media{"QUILLORA_MEDIA_DIRS", (dir.path() / "media").string()};
};

TEST_F(ShellServicesTest, StorageCardFoldersComingAndGoingReachEveryRegisteredWindow) {
    std::filesystem::create_directories(dir.path() / "media");
    const Hwnd a = TopLevel(0, 0, 10, 10), b = TopLevel(0, 0, 10, 10), other = TopLevel(0, 0, 10, 10);
    const SHCHANGENOTIFYENTRY cards{0x1E0, nullptr, FALSE};
    const SHCHANGENOTIFYENTRY filesOnly{0x1, nullptr, FALSE};
    ASSERT_TRUE(SHChangeNotifyRegister(a, &cards));
    ASSERT_TRUE(SHChangeNotifyRegister(b, &cards));
    ASSERT_TRUE(SHChangeNotifyRegister(other, &filesOnly));

    std::filesystem::create_directory(dir.path() / "media" / "CARD");
    MSG ma, mb;
    ASSERT_TRUE(NextMessage(a, WM_FILECHANGEINFO, &ma));
    ASSERT_TRUE(NextMessage(b, WM_FILECHANGEINFO, &mb));
    auto* na = reinterpret_cast<FILECHANGENOTIFY*>(ma.lParam);
    auto* nb = reinterpret_cast<FILECHANGENOTIFY*>(mb.lParam);
    EXPECT_NE(na, nb) << "each window its own record";
    EXPECT_EQ(na->fci.wEventId, SHCNE_DRIVEADD);
    EXPECT_EQ(na->fci.item, Utf8ToUtf16Lenient((dir.path() / "media" / "CARD").string()));
    EXPECT_TRUE(SHChangeNotifyFree(na));
    EXPECT_FALSE(SHChangeNotifyFree(na)) << "freed once";
    EXPECT_TRUE(SHChangeNotifyFree(nb));

    std::filesystem::remove(dir.path() / "media" / "CARD");
    ASSERT_TRUE(NextMessage(a, WM_FILECHANGEINFO, &ma));
    EXPECT_EQ(reinterpret_cast<FILECHANGENOTIFY*>(ma.lParam)->fci.wEventId, SHCNE_DRIVEREMOVED);
    SHChangeNotifyFree(reinterpret_cast<FILECHANGENOTIFY*>(ma.lParam));
    ASSERT_TRUE(NextMessage(b, WM_FILECHANGEINFO, &mb));
    SHChangeNotifyFree(reinterpret_cast<FILECHANGENOTIFY*>(mb.lParam));

    MSG none;
    EXPECT_FALSE(PeekMessageW(&none, other, WM_FILECHANGEINFO, WM_FILECHANGEINFO, PM_REMOVE));
    EXPECT_TRUE(SHChangeNotifyDeregister(a));
    EXPECT_FALSE(SHChangeNotifyDeregister(a));
    SHChangeNotifyPost(SHCNE_MEDIAINSERTED, u"/x");
    EXPECT_FALSE(PeekMessageW(&none, a, WM_FILECHANGEINFO, WM_FILECHANGEINFO, PM_REMOVE));
    ASSERT_TRUE(NextMessage(b, WM_FILECHANGEINFO, &mb));
    SHChangeNotifyFree(reinterpret_cast<FILECHANGENOTIFY*>(mb.lParam));
    SHChangeNotifyDeregister(b);
    SHChangeNotifyDeregister(other);
    EXPECT_EQ(OutstandingChangeNotices(), 0u);
    FILECHANGENOTIFY forged;
    EXPECT_FALSE(SHChangeNotifyFree(&forged));
}

TEST_F(ShellServicesTest, NamedMutexSaysWhenItAlreadyExists) {
    const HANDLE first = CreateMutexW(nullptr, FALSE, u"HLQuillora");
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    const HANDLE second = CreateMutexW(nullptr, FALSE, u"HLQuillora");
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    const HANDLE third = CreateMutexW(nullptr, FALSE, u"HLQuillora");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "gone with its holder";
    CloseHandle(third);
    EXPECT_FALSE(CreateMutexW(nullptr, FALSE, u"../escape"));
    EXPECT_FALSE(CreateMutexW(nullptr, FALSE, u""));
}

TEST_F(ShellServicesTest, ASecondCopyBringsTheFirstCopysCurrentScreenToTheFront) {
    CSingleInstance::Options options;
    options.sleep = [](DWORD) {};
    const CSingleInstance::Result first = CSingleInstance::Check(options);
    ASSERT_EQ(first.outcome, CSingleInstance::Outcome::OnlyCopy);
    ASSERT_TRUE(CSingleInstance::Listen(u"HLQuillora"));

    WNDCLASSW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"HLQuillora";
    RegisterClassW(&wc); // may already exist from an earlier test
    const Hwnd mainWnd =
        CreateWindowExW(0, u"HLQuillora", u"Quillora", WS_VISIBLE, 0, 0, 0, 0, {}, {}, {}, nullptr);
    const Hwnd screen = TopLevel(0, 26, 240, 268, mainWnd, WS_VISIBLE);
    const Hwnd elsewhere = TopLevel(0, 26, 240, 268, {}, WS_VISIBLE);
    SetActiveWindow(screen);
    SetActiveWindow(elsewhere);
    display->background = true;

    // The second copy runs beside the first one's loop.
    CSingleInstance::Outcome second = CSingleInstance::Outcome::Failed;
    NoteWorkerStarted();
    std::thread copy([&] {
        second = CSingleInstance::Check(options).outcome;
        NoteWorkerEnded();
    });
    backends::PumpUntilIdle();
    MSG msg;
    while (RunningWorkers() > 0 && GetMessageW(&msg, Hwnd(), 0, 0))
        DispatchMessageW(&msg);
    copy.join();
    EXPECT_EQ(second, CSingleInstance::Outcome::OtherCopyActivated);
    EXPECT_EQ(GetActiveWindow(), screen);
    EXPECT_FALSE(display->background);
    CloseHandle(first.mutex);
}

TEST_F(ShellServicesTest, ASecondCopyHandsItsFileOverAndOnlyAWellFormedRequestCounts) {
    CSingleInstance::Options options;
    options.sleep = [](DWORD) {};
    const CSingleInstance::Result first = CSingleInstance::Check(options);
    ASSERT_EQ(first.outcome, CSingleInstance::Outcome::OnlyCopy);
    ASSERT_TRUE(CSingleInstance::Listen(u"HLQuillora"));
    WNDCLASSW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"HLQuillora";
    RegisterClassW(&wc);
    const Hwnd mainWnd =
        CreateWindowExW(0, u"HLQuillora", u"Quillora", WS_VISIBLE, 0, 0, 0, 0, {}, {}, {}, nullptr);
    const Hwnd screen = TopLevel(0, 26, 240, 268, mainWnd, WS_VISIBLE);
    SetActiveWindow(TopLevel(0, 26, 240, 268, {}, WS_VISIBLE));

    // Bytes that end fields or requests, and the escape itself, travel whole.
    const std::u16string path = u"/home/a b/Caf\u00e9\t%41\nHL_x.PDB";
    auto send = [&](std::function<void()> request) {
        NoteWorkerStarted();
        std::thread copy([&] {
            request();
            NoteWorkerEnded();
        });
        MSG msg;
        while (RunningWorkers() > 0 && GetMessageW(&msg, Hwnd(), 0, 0))
            DispatchMessageW(&msg);
        copy.join();
        backends::PumpUntilIdle();
    };
    CSingleInstance::Outcome second = CSingleInstance::Outcome::Failed;
    options.openPath = path;
    send([&] { second = CSingleInstance::Check(options).outcome; });
    EXPECT_EQ(second, CSingleInstance::Outcome::OtherCopyActivated);
    EXPECT_EQ(GetActiveWindow(), screen);
    EXPECT_EQ(CSingleInstance::TakeHandedOverPath(), path);
    EXPECT_EQ(CSingleInstance::TakeHandedOverPath(), std::nullopt);

    // A torn escape, an empty path or a NUL in it hands nothing over.
    send([&] {
        for (const char* bad : {"OPEN\tHLQuillora\tQuillora\t/a%4\n", "OPEN\tHLQuillora\tQuillora\t\n",
                                "OPEN\tHLQuillora\tQuillora\t/a%00b\n", "OPEN\tHLQuillora\tQuillora\n"}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const std::string sock = (dir.path() / "quillora-HLQuillora.sock").string();
            sock.copy(addr.sun_path, sizeof addr.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                [[maybe_unused]] ssize_t n = ::send(fd, bad, std::strlen(bad), MSG_NOSIGNAL);
                char reply = 0;
                EXPECT_EQ(::read(fd, &reply, 1), 0) << bad << ": closed without an answer";
            }
            ::close(fd);
        }
    });
    EXPECT_EQ(CSingleInstance::TakeHandedOverPath(), std::nullopt);
    CloseHandle(first.mutex);
}

TEST_F(ShellServicesTest, ACopyThatNeverFindsTheWindowGivesUpAfterFiveTries) {
    const HANDLE held = CreateMutexW(nullptr, FALSE, u"HLQuillora");
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CSingleInstance::Listen(u"HLQuillora")); // listening, but no window yet
    int pauses = 0;
    CSingleInstance::Options options;
    options.sleep = [&](DWORD ms) {
        EXPECT_EQ(ms, 500u);
        ++pauses;
    };
    CSingleInstance::Result r;
    NoteWorkerStarted();
    std::thread copy([&] {
        r = CSingleInstance::Check(options);
        NoteWorkerEnded();
    });
    MSG msg;
    while (RunningWorkers() > 0 && GetMessageW(&msg, Hwnd(), 0, 0))
        DispatchMessageW(&msg);
    copy.join();
    EXPECT_EQ(r.outcome, CSingleInstance::Outcome::Failed);
    EXPECT_EQ(pauses, 5);

    // The first copy ends meanwhile: the next try starts normally.
    CSingleInstance::StopListening();
    options.sleep = [&](DWORD) { CloseHandle(held); };
    const CSingleInstance::Result later = CSingleInstance::Check(options);
    EXPECT_EQ(later.outcome, CSingleInstance::Outcome::OnlyCopy);
    CloseHandle(later.mutex);
}
