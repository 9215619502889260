// The control bar's handlers, the volume pop-up and the worker's poll.

#include <algorithm>
#include <windowsx.h>

#include "module/player/Media.h"
#include "module/player/MediaControls.h"
#include "module/toolkit/SkinButton.h"

namespace {

// The position the previous poll saw.
int64_t g_llLastPollPos = 0;

// Call this exactly once per message: it frees the record, so a second call would read released
// memory. The message's own lParam survives only through the optional value argument, which is
// filled before the record goes.
CMedia* TakeContext(LPARAM lParam, LPARAM* value = nullptr) {
    auto* record = reinterpret_cast<HandlerRecord*>(lParam);
    auto* self = static_cast<CMedia*>(record->context);
    if (value) *value = record->value;
    delete record;
    return self;
}

// A name that is not registered is skipped, so callers need not know whether the control exists at
// the moment.
void ShowControl(const char* name, bool show) {
    if (CSkinButton* button = FindMediaControl(name))
        ShowWindow(button->GetHwnd(), show ? SW_SHOW : SW_HIDE);
}

void SetControlState(const char* name, int state) {
    if (CSkinButton* button = FindMediaControl(name)) button->SetState(state);
}

// x held to the rail; the rail's start while the bar is too narrow for one.
int ClampToRail(int x, int barWidth) {
    // On a narrow bar the upper limit falls below the start, and std::clamp is undefined for such
    // limits. Taking the minimum first and the maximum second lets the rail's start win.
    return std::max(kRailStart, std::min(x, barWidth - kRailEnd));
}

// Tested before an x is turned into a position, as a rail without length has none to offer. A bar
// of 81 pixels is the narrowest that passes, with a rail of 1.
bool RailHasLength(int barWidth) {
    return barWidth - kRailStart - kRailEnd > 0;
}

} // namespace

int CMedia::OnPlayerSize(HWND, UINT, WPARAM, LPARAM lParam) {
    LPARAM size = 0;
    CMedia* self = TakeContext(lParam, &size);
    const int w = LOWORD(size);
    // A player lower than the bar gives the video area a height of 0 instead of a negative one.
    const int h = std::max(0, int(HIWORD(size)) - kBarHeight);
    HWND bar = self->m_wndBar.GetHwnd();
    if (self->m_bShowPicture) {
        // Moving the video area raises OnVideoSize, which fits the graph's own video window and
        // redraws a held frame.
        if (HWND video = self->m_wndVideo.GetHwnd()) MoveWindow(video, 0, 0, w, h, TRUE);
        if (bar) MoveWindow(bar, 0, h, w, kBarHeight, TRUE);
        self->m_nBarWidth = w;
    } else if (bar) {
        MoveWindow(bar, 0, 0, self->m_nBarWidth, kBarHeight, TRUE);
    }
    // Back and Next keep their distance from the right edge, so they are placed after m_nBarWidth
    // is updated: a width of 320 puts them at 288 and 303.
    if (CSkinButton* back = FindMediaControl("Back")) back->MoveX(self->m_nBarWidth - 32);
    if (CSkinButton* next = FindMediaControl("Next")) next->MoveX(self->m_nBarWidth - 17);
    if (bar) InvalidateRect(bar, nullptr, FALSE);
    return 0;
}

int CMedia::OnBarPaint(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    CMedia* self = TakeContext(lParam);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        const int B = self->m_nBarWidth;
        // The stretched middle is drawn first and the end pieces cover its ends. At a width of 320
        // the middle spans 0 to 299, the left piece 0 to 38 and the right piece 282 to 319, so no
        // gap shows.
        self->m_bmpRail.DrawStretched(hdc, 0, 0, B - 20, kBarHeight);
        self->m_bmpRailLeft.DrawStretched(hdc, 0, 0, 39, kBarHeight);
        self->m_bmpRailRight.DrawStretched(hdc, B - 38, 0, 38, kBarHeight);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

int CMedia::OnVolumePaint(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    CMedia* self = TakeContext(lParam);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        // The rail's 109 rows and the bottom piece's 11 add up to the pop-up's height of 120; the
        // top piece is drawn over the rail's first rows.
        self->m_bmpVolumeRail.DrawStretched(hdc, 0, 0, 19, 109);
        self->m_bmpVolumeRailTop.DrawStretched(hdc, 0, 0, 19, 11);
        self->m_bmpVolumeRailBottom.DrawStretched(hdc, 0, 109, 19, 11);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

int CMedia::OnVolumeDestroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The pop-up has a parent, but the tool window's own WM_DESTROY handling
    // must not see it either way.
    throw long(DefWindowProcW(hwnd, msg, wParam, lParam));
}

int CMedia::OnBarCommand(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
    CMedia* self = TakeContext(lParam);
    switch (LOWORD(wParam)) {
    case IDC_MEDIA_PLAY: {
        ShowControl("Play", false);
        ShowControl("Stop", true);
        // Set before SeekFrame, which reads it to let the graph run on to the end.
        self->m_bPlaying = 1;
        const int64_t pos = self->GetCurrentPos();
        // Play at the end of the medium starts again from the beginning; elsewhere it goes on from
        // the current position.
        self->SeekFrame(pos >= self->m_llDuration ? 0 : pos);
        break;
    }
    case IDC_MEDIA_STOP:
        ShowControl("Play", true);
        ShowControl("Stop", false);
        // With the flag cleared first, the seek to the current position holds that frame. Stop
        // thus works as a pause, and a later Play continues from here.
        self->m_bPlaying = 0;
        self->SeekFrame(self->GetCurrentPos());
        break;
    case IDC_MEDIA_BACK:
    case IDC_MEDIA_NEXT: {
        const bool back = LOWORD(wParam) == IDC_MEDIA_BACK;
        // The press landed on a button, but the capture sends the release to the bar, where
        // OnBarButtonUp ends the hold.
        SetCapture(hwnd);
        // The count is reset before the held flag goes up, so the worker cannot start the new hold
        // with the count of the last one.
        self->m_nHoldCount = 0;
        (back ? self->m_bBackHeld : self->m_bNextHeld) = 1;
        SetControlState(back ? "Back" : "Next", 2);
        ShowControl("Play", true);
        ShowControl("Stop", false);
        self->m_bPlaying = 0;
        // One step is made at once, and PollPlayback repeats it if the button stays down.
        // SeekFrame clamps the target, so a step near either end is harmless.
        self->SeekFrame(self->GetCurrentPos() + (back ? -kMediaStep : kMediaStep));
        break;
    }
    case IDC_MEDIA_VOLUME:
        self->OpenVolumePopup();
        break;
    case IDC_MEDIA_THUMB:
        SetCapture(hwnd);
        // While this is set, mouse moves seek and the worker leaves the thumb where the user drags
        // it.
        self->m_bDragThumb = 1;
        break;
    default:
        break;
    }
    return 0;
}

void CMedia::OpenVolumePopup() {
    HWND bar = m_wndBar.GetHwnd();
    // The bar takes the mouse for the whole drag, so OnBarMouseMove moves the volume thumb and
    // OnBarButtonUp closes the pop-up.
    SetCapture(bar);
    m_bVolumeOpen = 1;
    RECT R{};
    GetWindowRect(bar, &R);
    m_wndVolume.AddHandler(WM_PAINT, &OnVolumePaint, this);
    m_wndVolume.AddHandler(WM_DESTROY, &OnVolumeDestroy, nullptr);
    m_wndVolume.SetStyle(WS_POPUP);
    m_wndVolume.SetBackground(1);
    // The pop-up stands directly left of the bar with its top level with the bar's. A y in the
    // bar's client coordinates is therefore also a y in the pop-up, which OnBarMouseMove relies
    // on.
    m_wndVolume.SetPosition(R.left - 20, R.top);
    m_wndVolume.SetSize(20, 120);
    m_wndVolume.CreateUnique(m_hInstance, bar, 1);
    HWND popup = m_wndVolume.GetHwnd();
    // m_bVolumeOpen stays set here, so the release of the button still runs CloseVolumePopup,
    // which copes with a null window and takes the handlers off.
    if (!popup) return;

    const MediaButtonDef& row = g_VolumeThumbButton;
    auto* thumb = new CSkinButton;
    RegisterMediaControl(row.name, thumb);
    thumb->SetPosition(row.x, row.y);
    thumb->SetSize(row.width, row.height);
    thumb->SetStyle(std::string(row.style));
    thumb->CreateUnique(m_hInstance, popup, row.id);
    thumb->GetBitmap()->LoadFromResource(m_hResModule, row.bitmap);
    thumb->SetState(1);

    const int volume = std::clamp(LoadVolumeSetting(), 0, 100);
    RECT P{};
    GetWindowRect(popup, &P);
    // Full volume is at the top. With a height of 120 the travel is 102, so a volume of 100 gives
    // y = 0, 75 gives 25 (25.5 cut off) and 0 gives 102.
    const int travel = P.bottom - P.top - 18;
    const int y = int(travel * (100 - volume) / 100.0);
    thumb->MoveY(y);
    SetVolume(volume);
    // The pointer goes onto the thumb, so that the drag starts from it.
    SetCursorPos(P.right - 2, P.top + 9 + y);
}

void CMedia::CloseVolumePopup() {
    // The window goes while its handlers are still registered, so that OnVolumeDestroy sees its
    // WM_DESTROY. The handlers come off afterwards because OpenVolumePopup adds them anew each
    // time.
    if (HWND popup = m_wndVolume.GetHwnd(); popup && IsWindow(popup)) DestroyWindow(popup);
    m_wndVolume.Cleanup();
    m_wndVolume.RemoveHandler(WM_PAINT, &OnVolumePaint);
    m_wndVolume.RemoveHandler(WM_DESTROY, &OnVolumeDestroy);
    DeleteMediaControl(g_VolumeThumbButton.name);
}

int CMedia::OnBarButtonDown(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    LPARAM point = 0;
    CMedia* self = TakeContext(lParam, &point);
    const int x = GET_X_LPARAM(point);
    const int y = GET_Y_LPARAM(point);
    const int B = self->m_nBarWidth;
    RECT client{};
    GetClientRect(hwnd, &client);
    // Only presses around the rail count: on a bar of 320 pixels, x from 34 to 285. The point is
    // then clamped to the rail itself, so a press just beside it seeks to its start or end.
    if (y < client.top || y >= client.bottom || x < 34 || x > B - 35) return 0;
    SetCapture(hwnd);
    self->m_bDragThumb = 1;
    SetControlState("Thumb", 2);
    const int railX = ClampToRail(x, B);
    if (CSkinButton* thumb = FindMediaControl("Thumb")) thumb->MoveX(railX - 6);
    // A bar of 80 pixels or less has no rail to seek along.
    if (self->m_bOpened && RailHasLength(B))
        self->SeekFrame(RailPositionFromX(railX, self->m_llDuration, B));
    return 0;
}

int CMedia::OnBarMouseMove(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    LPARAM point = 0;
    CMedia* self = TakeContext(lParam, &point);
    const int B = self->m_nBarWidth;
    if (self->m_bDragThumb) {
        // Under capture the pointer may be left of the bar, where x is negative. GET_X_LPARAM
        // keeps the sign, so the clamp yields the rail's start.
        const int railX = ClampToRail(GET_X_LPARAM(point), B);
        if (CSkinButton* thumb = FindMediaControl("Thumb")) thumb->MoveX(railX - 6);
        UpdateWindow(hwnd);
        if (self->m_bOpened && self->m_llDuration != 0 && RailHasLength(B))
            self->SeekFrame(RailPositionFromX(railX, self->m_llDuration, B));
    }
    if (self->m_bVolumeOpen) {
        // The pointer may leave the pop-up while captured, so y is held to its usable part: 130
        // becomes 109 and puts the thumb at 103.
        const int y = std::clamp(int(GET_Y_LPARAM(point)), 10, 109);
        if (CSkinButton* thumb = FindMediaControl(g_VolumeThumbButton.name)) thumb->MoveY(y - 6);
        if (HWND popup = self->m_wndVolume.GetHwnd()) UpdateWindow(popup);
        // The change is heard during the drag but is stored only when the button is released.
        self->SetVolume(VolumeFromSliderY(y));
    }
    return 0;
}

int CMedia::OnBarButtonUp(HWND, UINT, WPARAM, LPARAM lParam) {
    CMedia* self = TakeContext(lParam);
    // The capture makes this the common end of the four kinds of hold, each with its own flag.
    if (self->m_bDragThumb) {
        ReleaseCapture();
        self->m_bDragThumb = 0;
        SetControlState("Thumb", 1);
    }
    if (self->m_bVolumeOpen) {
        ReleaseCapture();
        self->m_bVolumeOpen = 0;
        SetControlState("Volume", 1);
        self->CloseVolumePopup();
    }
    // Playback stays stopped after a hold of Back or Next, since OnBarCommand cleared m_bPlaying
    // when it began.
    if (self->m_bBackHeld) {
        ReleaseCapture();
        self->m_bBackHeld = 0;
        SetControlState("Back", 1);
    }
    if (self->m_bNextHeld) {
        ReleaseCapture();
        self->m_bNextHeld = 0;
        SetControlState("Next", 1);
    }
    self->SaveVolumeSetting(self->GetVolume());
    return 0;
}

void CMedia::PollPlayback(void* player) {
    auto* self = static_cast<CMedia*>(player);
    if (!self || !self->m_pMediaSeeking) return;
    if (self->m_bOpened && self->m_bBackHeld) {
        // The first ten polls only count. With 50 ms of sleep in each, stepping starts after
        // roughly half a second, so a short click makes a single step.
        if (++self->m_nHoldCount > 10) self->SeekFrame(self->GetCurrentPos() - kMediaStep);
    }
    if (self->m_bOpened && self->m_bNextHeld) {
        if (++self->m_nHoldCount > 10) self->SeekFrame(self->GetCurrentPos() + kMediaStep);
    }
    if (self->m_bOpened && !self->m_bDragThumb) {
        const int64_t pos = self->GetCurrentPos();
        // An unchanged position is skipped, which spares the bar needless moves and repaints while
        // a frame is held.
        if (pos != g_llLastPollPos) {
            const int B = self->m_nBarWidth;
            const int64_t duration = self->m_llDuration;
            HWND bar = self->m_wndBar.GetHwnd();
            int x = kRailStart;
            if (duration != 0 && pos <= duration) x = RailXFromPosition(pos, duration, B);
            CSkinButton* thumb = FindMediaControl("Thumb");
            if (x >= kRailStart && x <= B - kRailEnd && thumb) {
                thumb->MoveX(x - 6);
                if (bar) UpdateWindow(bar);
            }
            if (pos >= duration) {
                if (thumb) thumb->MoveX(B - 46);
                if (bar) {
                    // SendMessage runs OnBarCommand on the bar's own thread, and the worker waits
                    // until it has finished.
                    SendMessageW(bar, WM_COMMAND, IDC_MEDIA_STOP, 0);
                    UpdateWindow(bar);
                }
            }
            // Remembering the position also keeps the end from being handled again: while the
            // medium rests there, later polls see no change and send no further Stop.
            g_llLastPollPos = pos;
        }
    }
    // The pause sets the pace of the polling, and with it the repeat rate of a held Back or Next.
    Sleep(50);
}
