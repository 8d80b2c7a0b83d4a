// Keys and the date sets they leave, each sequence typed on the scripted host into the running
// program (so Control reaches it as the desktop sends it), and the dates saved when a key ends
// the run.
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "model/calendar.h"

namespace app_test {
namespace {

using namespace std::chrono_literals;

struct Press {
    std::uint32_t key;
    bool control = false;
};

struct KeyCase {
    const char* name;
    std::function<void(TestApp&)> arrange;
    std::vector<Press> presses;
    std::string expected;  // Summary, then " exit" when the keys ended the run
};

void Defaults(TestApp&) {}

bool EndsTheRun(const KeyCase& c) {
    return c.expected.ends_with(" exit");
}

// Counts the key presses handled, so that a test knows when its keys have all been taken.
class KeyCountingApp : public TestApp {
  public:
    using CRhythmApp::m_chartStateLock;
    using TestApp::TestApp;

    HRESULT OnKeyPress(DWORD virtualKey, const _GDKEYLIST& keyList) override {
        const HRESULT result = TestApp::OnKeyPress(virtualKey, keyList);
        presses.fetch_add(1);
        return result;
    }
    // The first start's date set, picker closed.
    void Restart() {
        for (int i = 0; i < 4; ++i) {
            SetEntry(i, 26, 7, 1975);
            Shown[i] = i < 2 ? 1 : 0;
        }
        EditIndex = -1;
    }

    std::atomic<int> presses{0};
};

class KeyInputTest : public AppTest {
  protected:
    // Types the presses on the desktop side; returns how many key presses the program gets.
    int Type(const std::vector<Press>& presses) {
        int count = 0;
        for (const Press& p : presses) {
            if (p.control) {
                Host().InjectKey(VK_CONTROL, true);
                ++count;
            }
            Host().InjectKey(p.key, true);
            Host().InjectKey(p.key, false);
            ++count;
            if (p.control) {
                Host().InjectKey(VK_CONTROL, false);
            }
        }
        return count;
    }

    // Each run on a device and host of its own, as a new process would have them.
    void NewDevice(const SYSTEMTIME& localTime) {
        auto scripted = std::make_unique<host::ScriptedHost>();
        m_host = scripted.get();
        host::InstallHost(std::move(scripted));
        platform::testing::ResetDevice();
        platform::testing::FixLocalTime(&localTime);
    }
};

std::function<void(TestApp&)> ChartDate(LONG day, LONG month, LONG year) {
    return [=](TestApp& app) { app.SetEntry(0, day, month, year); };
}

std::function<void(TestApp&)> PickerOn(int entry) {
    return [=](TestApp& app) { app.EditIndex = entry; };
}

constexpr Press kLeft{VK_LEFT}, kRight{VK_RIGHT}, kPageUp{VK_PRIOR}, kPageDown{VK_NEXT};
constexpr Press kHome{VK_HOME}, kEscape{VK_ESCAPE}, kEnter{VK_RETURN};
constexpr Press kCtrlQ{'Q', true}, kCtrlW{'W', true};

const std::string kPersons = "26/7/1975:1 26/7/1975:0 26/7/1975:0 ";  // untouched
const std::string kMax = std::to_string(INT_MAX);

std::string Chart(const std::string& date) {
    return date + ":1 " + kPersons + "e-1";
}

TEST_F(KeyInputTest, KeySequencesAndTheDateSetsTheyLeave) {
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 10, 30, 0, 0};
    // clang-format off
    const KeyCase cases[] = {
        // A day at a time, across the ends of months and years.
        {"right, right, left", Defaults, {kRight, kRight, kLeft}, Chart("27/7/1975")},
        {"end of January", ChartDate(31, 1, 2003), {kRight}, Chart("1/2/2003")},
        {"start of March, common year", ChartDate(1, 3, 2003), {kLeft}, Chart("28/2/2003")},
        {"into leap day and out", ChartDate(28, 2, 2004), {kRight, kRight}, Chart("1/3/2004")},
        {"back onto leap day", ChartDate(1, 3, 2004), {kLeft}, Chart("29/2/2004")},
        {"1900 has no leap day", ChartDate(28, 2, 1900), {kRight}, Chart("1/3/1900")},
        {"2000 has one", ChartDate(28, 2, 2000), {kRight}, Chart("29/2/2000")},
        {"end of the year", ChartDate(31, 12, 1999), {kRight}, Chart("1/1/2000")},
        {"start of the year", ChartDate(1, 1, 2000), {kLeft}, Chart("31/12/1999")},
        // A stored day past the month's end steps from the day it counts as: 31 February 2003
        // is 3 March, 30 February 2004 is 1 March, day 0 of March 2003 is 28 February.
        {"31 February forward", ChartDate(31, 2, 2003), {kRight}, Chart("4/3/2003")},
        {"31 February back", ChartDate(31, 2, 2003), {kLeft}, Chart("2/3/2003")},
        {"30 February 2004 back", ChartDate(30, 2, 2004), {kLeft}, Chart("29/2/2004")},
        {"day 0 forward", ChartDate(0, 3, 2003), {kRight}, Chart("1/3/2003")},
        // The years 0 to the largest, as the picker's year arrows keep them.
        {"no day before 1 January 0", ChartDate(1, 1, 0), {kLeft}, Chart("1/1/0")},
        {"no day after the largest year", ChartDate(30, 12, INT_MAX), {kRight, kRight},
         Chart("31/12/" + kMax)},
        {"a day past the end of the largest year", ChartDate(40, 12, INT_MAX), {kLeft},
         Chart("31/12/" + kMax)},
        {"a negative year steps to 1 January 0", ChartDate(5, 3, -7), {kRight}, Chart("1/1/0")},
        // A month outside 1 to 12 counts into the neighbouring years: 13 of 2003 is January
        // 2004, 0 of 2003 December 2002, 20 of 1975 August 1976.
        {"month 13 forward a day", ChartDate(5, 13, 2003), {kRight}, Chart("6/1/2004")},
        {"month 0 back a day", ChartDate(1, 0, 2003), {kLeft}, Chart("30/11/2002")},
        {"month 13 back a month", ChartDate(5, 13, 2003), {kPageUp}, Chart("5/12/2003")},
        {"month 0 forward a month", ChartDate(5, 0, 2003), {kPageDown}, Chart("5/1/2003")},
        {"month 20 forward a month", ChartDate(26, 20, 1975), {kPageDown}, Chart("26/9/1976")},
        {"month INT_MIN forward a month", ChartDate(26, INT_MIN, 1975), {kPageDown}, Chart("26/1/0")},
        // A month at a time, the day kept within the new month's length.
        {"page down, up, up", Defaults, {kPageDown, kPageUp, kPageUp}, Chart("26/6/1975")},
        {"31 January to February", ChartDate(31, 1, 2003), {kPageDown}, Chart("28/2/2003")},
        {"31 January to leap February", ChartDate(31, 1, 2004), {kPageDown}, Chart("29/2/2004")},
        {"31 March back to February", ChartDate(31, 3, 2003), {kPageUp}, Chart("28/2/2003")},
        {"31 May to June", ChartDate(31, 5, 2003), {kPageDown}, Chart("30/6/2003")},
        {"December to January", ChartDate(31, 12, 2003), {kPageDown}, Chart("31/1/2004")},
        {"January to December", ChartDate(15, 1, 2004), {kPageUp}, Chart("15/12/2003")},
        {"31 February to March keeps 31", ChartDate(31, 2, 2003), {kPageDown}, Chart("31/3/2003")},
        {"day 0 to the 1st", ChartDate(0, 5, 2003), {kPageDown}, Chart("1/6/2003")},
        {"January 0 stays", ChartDate(15, 1, 0), {kPageUp}, Chart("15/1/0")},
        {"December of the largest year stays", ChartDate(31, 12, INT_MAX), {kPageDown},
         Chart("31/12/" + kMax)},
        {"a negative year goes to January 0", ChartDate(31, 3, -1), {kPageUp}, Chart("31/1/0")},
        // Home: today, as NOW gives it.
        {"home", ChartDate(3, 4, 1980), {kHome}, Chart("29/2/2024")},
        // The picker: Escape and Enter close it, nothing else does anything there.
        {"picker ignores the other keys", PickerOn(2),
         {kLeft, kRight, kPageUp, kPageDown, kHome, {VK_UP}, {VK_DOWN}, {'Q'}, {VK_SPACE}},
         "26/7/1975:1 " + kPersons + "e2"},
        {"escape closes the picker", PickerOn(2), {kEscape, kRight}, Chart("27/7/1975")},
        {"enter closes the picker", PickerOn(0), {kEnter, kLeft}, Chart("25/7/1975")},
        {"escape and enter on the chart do nothing", Defaults, {kEscape, kEnter}, Chart("26/7/1975")},
        // Ctrl+Q and Ctrl+W end the run as the exit icon does; Q and W alone do nothing.
        {"ctrl+q", Defaults, {kRight, kCtrlQ}, Chart("27/7/1975") + " exit"},
        {"ctrl+w with the picker open", PickerOn(3), {kCtrlW},
         "26/7/1975:1 " + kPersons + "e3 exit"},
        {"q and w alone", Defaults, {{'Q'}, {'W'}, kRight}, Chart("27/7/1975")},
        {"control alone", Defaults, {{VK_CONTROL}, kLeft}, Chart("25/7/1975")},
    };
    // clang-format on
    // The cases that leave the program running share one run, so the keys also meet the
    // frames of changing dates; each that ends it has a run of its own.
    std::vector<std::string> shared;
    {
        NewDevice(leapDay);
        KeyCountingApp app(ProgramConfig(200));
        std::thread driver([&] {
            Host().WaitForFrameCount(1, 5s);  // the window is up and takes the keys
            for (const KeyCase& c : cases) {
                if (EndsTheRun(c)) {
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(app.m_chartStateLock);
                    app.Restart();
                    c.arrange(app);
                }
                const int before = app.presses.load();
                const int until = before + Type(c.presses);
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                while (app.presses.load() < until && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(1ms);
                }
                std::lock_guard<std::mutex> lock(app.m_chartStateLock);
                shared.push_back(Summary(app) + (app.ExitPending.load() ? " exit" : ""));
            }
            Host().InjectClose();
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
    }
    std::size_t next = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!EndsTheRun(c)) {
            ASSERT_LT(next, shared.size());
            EXPECT_EQ(shared[next++], c.expected);
            continue;
        }
        NewDevice(leapDay);
        std::filesystem::remove(StoreFile());
        std::string summary;
        {
            KeyCountingApp app(ProgramConfig(200));
            c.arrange(app);
            std::thread driver([&] {
                Host().WaitForFrameCount(1, 5s);
                Type(c.presses);
                // Should the keys not end the run, the close request does, late.
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                while (Host().WindowOpen() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(2ms);
                }
                if (Host().WindowOpen()) {
                    Host().InjectClose();
                }
            });
            EXPECT_EQ(app.Run(), S_OK);
            driver.join();
            summary = Summary(app) + (app.ExitPending.load() ? " exit" : "");
        }
        EXPECT_EQ(summary, c.expected);
        // The chart date as saved.
        const std::string saved = "\"Day_0\"=\"" + summary.substr(0, summary.find(':')) + "\"\n";
        EXPECT_NE(ReadStore().find(saved), std::string::npos) << ReadStore();
    }
}

TEST_F(KeyInputTest, AfterTheExitIconKeysChangeNothing) {
    auto app = LoadedApp();
    ASSERT_EQ(Draw(*app), S_OK);
    app->OnPenDown(10, 310);
    ASSERT_TRUE(app->ExitPending.load());
    app->EditIndex = 1;  // as though the picker had been open
    const _GDKEYLIST none{};
    for (DWORD key : {VK_RIGHT, VK_NEXT, VK_HOME, VK_ESCAPE, VK_RETURN}) {
        app->OnKeyPress(key, none);
    }
    EXPECT_EQ(Summary(*app), "26/7/1975:1 " + kPersons + "e1");
}

// Any stored date, stepped by every key: a real date from 1 January 0 to the end of the largest
// year (UBSan checks that nothing overflows on the way).
TEST_F(KeyInputTest, EveryKeyOnExtremeStoredDatesGivesARealDate) {
    constexpr LONG kExtremes[] = {INT_MIN, -1, 0, 1, 2, 12, 13, 29, 31, 32, INT_MAX - 1, INT_MAX};
    auto app = LoadedApp();
    const _GDKEYLIST none{};
    for (LONG day : kExtremes) {
        for (LONG month : kExtremes) {
            for (LONG year : kExtremes) {
                for (DWORD key : {VK_LEFT, VK_RIGHT, VK_PRIOR, VK_NEXT}) {
                    app->SetEntry(0, day, month, year);
                    app->OnKeyPress(key, none);
                    SCOPED_TRACE(std::to_string(day) + "/" + std::to_string(month) + "/" +
                                 std::to_string(year) + " key " + std::to_string(key));
                    ASSERT_GE(app->Year[0], 0);
                    ASSERT_GE(app->Month[0], 1);
                    ASSERT_LE(app->Month[0], 12);
                    ASSERT_GE(app->Day[0], 1);
                    ASSERT_LE(app->Day[0], MonthLength(app->Month[0], app->Year[0]));
                }
            }
        }
    }
}

}  // namespace
}  // namespace app_test
