// The application object on its own: construction, the error text and the request hooks.
#include <string>

#include "shell_test_support.h"

namespace shell_test {
namespace {

using AppObjectTest = ShellTest;

// The code is held as a DWORD so that the rows can use plain hex values; the test casts it to
// HRESULT for the call. The result field is what SetError itself returns, not the code passed in:
// a row with 0x80004005 still expects S_OK if it has a text.
struct ErrorCase {
    const WCHAR* text;
    DWORD code;
    const WCHAR* stored;
    HRESULT result;
};

TEST_F(AppObjectTest, SetErrorComposesTheStoredText) {
    const ErrorCase cases[] = {
        {nullptr, 0x80004005u, L"Invalid error code description.", E_FAIL},
        {L"Could not open display.", 0x80004005u,
         L"Could not open display.\nError code=0x80004005.", S_OK},
        {L"Could not open display.", 0xC8660120u,
         L"This application requires a 16-bit Pocket PC or Smartphone.", S_OK},
        {L"Could not open display.", 0xC8660130u,
         L"Missing or incorrect file: \"gx.dll\". Please copy this file to the \\windows folder "
         L"on this device.",
         S_OK},
        {L"Plain text", 0, L"Plain text", S_OK},
        {L"Short code", 0x1Au, L"Short code\nError code=0x1a.", S_OK},
        {L"Mixed", 0x00ABCDEFu, L"Mixed\nError code=0xabcdef.", S_OK},
        // A stored text is never a format.
        {L"100%s %x %n%%", 7, L"100%s %x %n%%\nError code=0x7.", S_OK},
    };
    for (const ErrorCase& c : cases) {
        RecordingApp app;
        // With a text already stored, a row passes only if SetError replaces it. The null row
        // shows this too: it returns E_FAIL, yet the fallback description takes the place of the
        // earlier text.
        app.SetError(L"an earlier text", 1);
        EXPECT_EQ(app.SetError(c.text, static_cast<HRESULT>(c.code)), c.result);
        EXPECT_EQ(Text(app.m_szError), c.stored) << "code " << std::hex << c.code;
    }
}

TEST_F(AppObjectTest, LongTextsAreCutToFitTheirBuffers) {
    const std::wstring title(300, L't');
    APPCONFIG config = TestConfig();
    config.pszTitle = title.c_str();
    RecordingApp app(config);
    // The class name is the title and " WndCls", cut to 259 units.
    EXPECT_EQ(Text(app.m_szClassName), title.substr(0, 259));
    // The configuration keeps the caller's pointer instead of a copy, so the title string has to
    // outlive the application object. The pointer also serves as a check that the cut class name
    // did not spill over.
    EXPECT_EQ(app.m_config.pszTitle, title.c_str());

    const std::wstring longText(300, L'e');
    app.SetError(longText.c_str(), 0);
    EXPECT_EQ(Text(app.m_szError), longText.substr(0, 259));

    const std::wstring nearlyFull(250, L'n');
    // The suffix has 23 characters, so 250 + 23 = 273 is cut to 259 and just the first nine of
    // them, up to "Error co", survive.
    app.SetError(nearlyFull.c_str(), E_FAIL);
    EXPECT_EQ(Text(app.m_szError), (nearlyFull + L"\nError code=0x80004005.").substr(0, 259));
    // Neither buffer ran into its neighbour.
    EXPECT_EQ(Text(app.m_szClassName), title.substr(0, 259));
    EXPECT_EQ(app.m_config.pszTitle, title.c_str());
}

TEST_F(AppObjectTest, ConstructionSetsTheStartingState) {
    RecordingApp app;
    EXPECT_EQ(Text(app.m_szClassName), L"Wavecycle WndCls");
    EXPECT_EQ(Text(app.m_szError), L"");
    EXPECT_EQ(app.m_hWnd, nullptr);
    // The object counts as active from construction on, before there is a window or a frame
    // thread.
    EXPECT_EQ(app.m_bActive.load(), 1);
    EXPECT_EQ(app.m_bQuit.load(), 0);
    EXPECT_EQ(app.m_bHiding.load(), 0);
    EXPECT_EQ(app.m_bModeChangePending.load(), 0);
    EXPECT_EQ(app.m_nSkipFrames.load(), 0u);
    EXPECT_EQ(app.m_hFrameThread.load(), nullptr);
    EXPECT_EQ(app.m_config.dwFrameRate, 50u);

    APPCONFIG untitled = TestConfig();
    // Without a title the class name stays empty; it does not become the bare suffix " WndCls".
    untitled.pszTitle = nullptr;
    RecordingApp noTitle(untitled);
    EXPECT_EQ(Text(noTitle.m_szClassName), L"");
}

TEST_F(AppObjectTest, SkipFramesReplacesTheCountAndRefusesZero) {
    RecordingApp app;
    EXPECT_EQ(app.SkipFrames(0), E_FAIL);
    EXPECT_EQ(app.m_nSkipFrames.load(), 0u);
    EXPECT_EQ(app.SkipFrames(3), S_OK);
    // A second request overrides the first, leaving 1 and not 3 + 1 = 4. The refused zero further
    // down leaves that 1 standing, so zero cannot be used to cancel a skip.
    EXPECT_EQ(app.SkipFrames(1), S_OK);
    EXPECT_EQ(app.m_nSkipFrames.load(), 1u);
    EXPECT_EQ(app.SkipFrames(0), E_FAIL);
    EXPECT_EQ(app.m_nSkipFrames.load(), 1u);
}

TEST_F(AppObjectTest, DisplayModeRequestedBeforeTheRunIsOnlyRemembered) {
    RecordingApp app;
    // No frame thread exists yet to carry out a change, so the mode goes into the configuration
    // and no change is marked as pending.
    EXPECT_EQ(app.RequestDisplayMode(2), S_OK);
    EXPECT_EQ(app.m_config.dwDisplayMode, 2u);
    EXPECT_EQ(app.m_bModeChangePending.load(), 0);
}

}  // namespace
}  // namespace shell_test
