// The chart program: the application object with its date set, images and hit rectangles,
// and the hooks that draw the chart screen and the date picker and handle the taps and keys.
//
// The date set, EditIndex and the rectangles stored while drawing are shared by the frame
// thread (DrawFrame) and the main thread (OnPenDown, OnKeyPress) under one lock, the chart
// state lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/curve_trace.h"
#include "gfx/gd.h"
#include "model/biorhythm.h"
#include "platform/coredll.h"
#include "settings/settings.h"
#include "shell/full_screen_app.h"

class CRhythmApp : public CFullScreenApp {
  public:
    static constexpr int kEntries = kDateSetEntries;  // the chart date and three persons
    static constexpr int kMaxMonthDays = 31;

    explicit CRhythmApp(const APPCONFIG& config);

    HRESULT OnStart() override;
    HRESULT OnStop() override;
    HRESULT LoadAssets(CGapiDisplay& display, HINSTANCE instance) override;
    HRESULT DrawFrame(CGapiSurface& backBuffer, DWORD frameFlags) override;
    HRESULT OnKeyPress(DWORD virtualKey, const _GDKEYLIST& keyList) override;
    HRESULT OnKeyRelease(DWORD virtualKey, const _GDKEYLIST& keyList) override;
    HRESULT OnPenDown(LONG x, LONG y) override;
    HRESULT OnPenUp(LONG x, LONG y) override;
    HRESULT OnPenDoubleTap(LONG x, LONG y) override;
    HRESULT OnPenMove(LONG x, LONG y) override;
    ~CRhythmApp() override;
    // Reads the date set from the settings store; called once, by the constructor.
    virtual HRESULT LoadSettings();

    // Whether the last object's save at its destruction failed (said on stderr then): the
    // program then ends with status 1.
    static bool SaveFailed();

  protected:
    // Steps of DrawFrame, with the chart state lock held.
    HRESULT DrawChartScreen(CGapiSurface& backBuffer);
    HRESULT DrawChart(CGapiSurface& backBuffer, int person, LONG top, LONG bottom,
                      const std::int64_t (&startDays)[3]);
    void DrawDatePicker(CGapiSurface& backBuffer);
    // Steps of OnPenDown, with the chart state lock held.
    void TapChartScreen(LONG x, LONG y);
    void TapDatePicker(LONG x, LONG y);

    std::mutex m_chartStateLock;

    std::atomic<bool> ExitPending{false};
    CGapiSurface BackgroundSurface;
    CGapiSurface PickerSurface;
    CGapiSurface IconSurface;
    RECT DayCellRect[kMaxMonthDays]{};
    RECT MonthPrevRect{};
    RECT MonthNextRect{};
    RECT YearPrevRect{};
    RECT YearNextRect{};
    RECT DateRowRect[kEntries]{};
    RECT OkButtonRect{};
    RECT NowButtonRect{};
    RECT PanelSrcRect{};
    RECT MarkerSrcRect{};
    CGapiBitmapFont LargeFont;
    CGapiBitmapFont SmallFont;
    RECT ExitIconRect{};
    RECT ToggleRect[kEntries - 1]{};
    RECT MinusIconSrcRect{};
    RECT PlusIconSrcRect{};
    RECT ExitIconSrcRect{};
    EntryValues Month{};
    EntryValues Day{};
    EntryValues Year{};
    EntryValues Shown{};
    LONG EditIndex = -1;

  private:
    // What a frame is drawn from besides the surfaces. Two frames with equal inputs, drawn from
    // and onto surfaces nobody wrote meanwhile, are the same pixels; nothing drawn depends on
    // the clock.
    struct FrameInputs {
        std::array<LONG, kEntries> month{}, day{}, year{}, shown{};
        LONG editIndex = -1;
        std::array<std::array<LONG, 4>, 5> sourceRects{};
        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs CurrentInputs() const;
    // The change stamps of the five images and of the target, in that order.
    using SurfaceStamps = std::array<std::uint64_t, 6>;
    SurfaceStamps StampsOf(const CGapiSurface& target) const;

    // The last frame DrawFrame finished: what it was drawn from, the surfaces' stamps after it,
    // and the surface and the library's change stamp it was last known to stand at. Cleared by
    // anything that may leave the target holding something else.
    bool m_lastFrameValid = false;
    FrameInputs m_lastFrame;
    SurfaceStamps m_lastFrameStamps{};
    const CGapiSurface* m_lastFrameTarget = nullptr;
    std::uint64_t m_lastLibraryStamp = 0;
    // The curves' sines and each person's curves, kept across frames (chart state lock).
    CurveRowCache m_curveRows;
    CurveTrace m_curveTraces[kEntries - 1][3];
};
