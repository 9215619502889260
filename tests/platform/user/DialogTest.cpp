// Dialogs from in-memory templates and resources, their modal loops and
// keyboard handling, and message boxes, on the headless backend.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include <resscript.h>

#include "backend/headless.h"

namespace {

namespace hl = qvlt::headless;
using qvlt::user::DialogTemplate;

// These ids stay clear of IDOK (1) and IDCANCEL (2), the two commands on which Proc ends the
// dialog.
constexpr int kEdit = 100;
constexpr int kLabel = 101;

// What Proc saw during one run. Proc is a plain callback and cannot capture a test's locals, so
// the two sides share this through g_run, which SetUp resets before each test.
struct RunLog {
    // Holds WM_INITDIALOG and the ids of the ending commands in one list, so comparing it with
    // {WM_INITDIALOG, IDOK} checks the order as well as the absence of a second command.
    std::vector<UINT> seen;
    std::u16string textAtOk;
    HWND dialog = nullptr;
    HWND owner = nullptr;
    // Starts as true so that a run in which Proc never sampled the owner fails the EXPECT_FALSE
    // checks.
    bool ownerEnabledInside = true;
    // Called inside WM_INITDIALOG, when the controls already exist. It may end the dialog itself.
    std::function<void(HWND)> onInit;
};
RunLog g_run;

// Records the run in g_run and ends the dialog on OK or Cancel. Other messages and commands get
// FALSE, which leaves them to the default dialog handling.
INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        g_run.seen.push_back(msg);
        g_run.dialog = hwnd;
        // The parameter given at creation arrives in lp, so callers whose dialog gets this far
        // must pass 1234.
        EXPECT_EQ(1234, lp);
        SetDlgItemTextW(hwnd, kLabel, u"ready");
        if (g_run.onInit) g_run.onInit(hwnd);
        // TRUE asks the dialog manager to set the focus itself, which puts it on the first tab
        // stop.
        return TRUE;
    case WM_COMMAND:
        // The low word of wp is the control id. The edit control's notifications also arrive as
        // WM_COMMAND and must not end the dialog.
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            g_run.seen.push_back(LOWORD(wp));
            char16_t buf[64] = {};
            GetDlgItemTextW(hwnd, kEdit, buf, 64);
            g_run.textAtOk = buf;
            // Sampled before EndDialog, because ending the dialog enables the owner again.
            if (g_run.owner) g_run.ownerEnabledInside = IsWindowEnabled(g_run.owner) != FALSE;
            // 11 and 22 differ from the button ids 1 and 2, so a result of 11 can only have come
            // through this call and not from a button id passed on.
            EndDialog(hwnd, LOWORD(wp) == IDOK ? 11 : 22);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The tab order is the order of adding: edit, OK, Cancel. The label has no WS_TABSTOP and is
// skipped. Positions and sizes are in dialog units, not pixels.
DialogTemplate Sample() {
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 200, 80, u"Sample",
                     u"MS Shell Dlg", 8);
    t.Add(u"STATIC", kLabel, u"label", SS_LEFT, 7, 7, 100, 8)
        .Add(u"EDIT", kEdit, u"start", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 20, 120, 12)
        .Add(u"BUTTON", IDOK, u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 60, 50, 14)
        .Add(u"BUTTON", IDCANCEL, u"Cancel", WS_TABSTOP, 145, 60, 50, 14);
    return t;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        g_run = RunLog{};
        owner_ = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, owner_);
        g_run.owner = owner_;
    }
    void TearDown() override {
        // Steps and responders may capture locals of the test body, which no longer exist here.
        // The hooks are therefore emptied before the queue is pumped.
        hl::SetIdleHook({});
        qvlt::user::SetMessageBoxResponder({});
        DestroyWindow(owner_);
        // Pumping after the owner is destroyed drains what is still queued, so that it does not
        // reach the next test.
        hl::PumpUntilIdle();
    }
    // Runs steps one per idle turn of the modal loop.
    void Script(std::vector<std::function<void()>> steps) { hl::SetIdleSteps(std::move(steps)); }
    HWND owner_ = nullptr;
};

TEST_F(Dialogs, AModalDialogTakesTypedTextAndEndsOnReturnWithItsOwnerDisabledMeanwhile) {
    DialogTemplate t = Sample();
    // The script is set up first because DialogBoxIndirectParamW does not return until the dialog
    // has ended. The steps run inside its modal loop and look up g_run.dialog then, since the
    // handle does not exist yet at this point.
    Script({[] {
                HWND edit = GetDlgItem(g_run.dialog, kEdit);
                EXPECT_EQ(edit, GetFocus()); // the first tab stop, its text selected
                // The selected "start" is replaced by the typed text, so the result is "typed" and
                // not "starttyped".
                hl::Text(u"typed");
            },
            [] { hl::PressKey(VK_RETURN); }});
    INT_PTR r = DialogBoxIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234);
    EXPECT_EQ(11, r);
    EXPECT_EQ((std::vector<UINT>{WM_INITDIALOG, IDOK}), g_run.seen);
    EXPECT_EQ(u"typed", g_run.textAtOk);
    EXPECT_FALSE(g_run.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_FALSE(IsWindow(g_run.dialog));
}

TEST_F(Dialogs, EscapeCancelsAndTabMovesBetweenControls) {
    DialogTemplate t = Sample();
    std::vector<int> focusIds;
    // Each later step records the focus that the previous Tab led to and then presses the next
    // key. From the edit control the path is OK, Cancel and back to the edit control, with the
    // label passed over.
    Script({[&] { hl::PressKey(VK_TAB); },
            [&] {
                focusIds.push_back(GetDlgCtrlID(GetFocus()));
                hl::PressKey(VK_TAB);
            },
            [&] {
                focusIds.push_back(GetDlgCtrlID(GetFocus()));
                hl::PressKey(VK_TAB);
            },
            [&] {
                focusIds.push_back(GetDlgCtrlID(GetFocus()));
                hl::PressKey(VK_ESCAPE);
            }});
    EXPECT_EQ(22, DialogBoxIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234));
    EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL, kEdit}), focusIds);
    // Proc reads the text on Cancel too. It is unchanged, so none of the Tab keys went into the
    // edit control as a character.
    EXPECT_EQ(u"start", g_run.textAtOk);
}

struct Closer {
    const char* name;
    // The closure reads g_run.dialog when it runs, not when the case is built. Parameter values
    // are made long before any dialog exists.
    std::function<void()> close; // run once the modal loop is idle
    UINT command;                // the command the dialog procedure sees
    INT_PTR result;              // what the procedure ends the dialog with
};

// Found by googletest through the argument's namespace. It prints the case's name where the
// default would dump the bytes of the struct.
void PrintTo(const Closer& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the Dialogs fixture, so the owner window, the reset of g_run and Script
// work here as they do in the plain tests.
class DialogClosers : public Dialogs, public ::testing::WithParamInterface<Closer> {};

// The desktop's close and Escape are a cancel, Return an OK, each reaching the
// procedure as the button's command.
TEST_P(DialogClosers, reachTheProcedureAsTheirButtonsCommand) {
    DialogTemplate t = Sample();
    Script({GetParam().close});
    EXPECT_EQ(GetParam().result, DialogBoxIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234));
    // The list has exactly two entries: WM_CLOSE and the keys arrive as one button command each,
    // not as a message of their own or a repeated command.
    EXPECT_EQ((std::vector<UINT>{WM_INITDIALOG, GetParam().command}), g_run.seen);
    EXPECT_FALSE(IsWindow(g_run.dialog));
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogClosers,
    ::testing::Values(
        // The backends post WM_CLOSE when the desktop closes a window.
        Closer{"DesktopClose", [] { PostMessageW(g_run.dialog, WM_CLOSE, 0, 0); }, IDCANCEL, 22},
        Closer{"Escape", [] { hl::PressKey(VK_ESCAPE); }, IDCANCEL, 22},
        Closer{"Return", [] { hl::PressKey(VK_RETURN); }, IDOK, 11}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog's WM_ACTIVATE codes: 0 inactive, 1 active.
constexpr WPARAM kInactive = 0, kActive = 1;

TEST_F(Dialogs, AReactivatedDialogGivesTheFocusBackToTheControlThatHadIt) {
    DialogTemplate t = Sample();
    // A modeless dialog returns from creation at once, so the test drives it by direct calls and
    // needs no script. It must also destroy the dialog itself.
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234);
    ASSERT_NE(nullptr, dialog);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    SetFocus(cancel);
    // Deactivation is the moment the dialog remembers its focused control. It has to come before
    // the focus moves to the owner, or there would be nothing of the dialog's own to remember.
    SendMessageW(dialog, WM_ACTIVATE, kInactive, 0);
    SetFocus(owner_);
    SendMessageW(dialog, WM_ACTIVATE, kActive, 0);
    EXPECT_EQ(cancel, GetFocus());
    // A control destroyed meanwhile is not given the focus: the first tab stop is.
    SendMessageW(dialog, WM_ACTIVATE, kInactive, 0);
    // Destroyed after the deactivation has remembered it, so the next activation finds a handle
    // that is no longer a window.
    DestroyWindow(cancel);
    SendMessageW(dialog, WM_ACTIVATE, kActive, 0);
    EXPECT_EQ(GetDlgItem(dialog, kEdit), GetFocus());
    DestroyWindow(dialog);
}

// A message box over a dialog hands the activation back to the dialog when it
// goes, and the dialog its focus to the control that had it: the keys reach
// the dialog again.
TEST_F(Dialogs, AMessageBoxGivesTheActivationAndTheFocusBackWhenItGoes) {
    DialogTemplate t = Sample();
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234);
    ASSERT_NE(nullptr, dialog);
    ShowWindow(dialog, SW_SHOW);
    // The dialog has to be active, with the focus on Cancel, before the box opens. Otherwise there
    // would be no earlier state to return to.
    SetActiveWindow(dialog);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    SetFocus(cancel);
    HWND box = nullptr;
    Script({[&] {
        // MessageBoxW does not hand out its window, so the handle is taken while the box is the
        // active window.
        box = GetActiveWindow();
        hl::PressKey(VK_RETURN);
    }});
    EXPECT_EQ(IDOK, MessageBoxW(dialog, u"Sure?", u"Ask", MB_OKCANCEL));
    // Shows that the step really saw the box. Had the dialog stayed active, the checks on its
    // activation and focus below would prove nothing.
    EXPECT_NE(dialog, box);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(dialog, GetActiveWindow());
    EXPECT_EQ(cancel, GetFocus());
    DestroyWindow(dialog);
}

// A modal dialog owned through a child window disables that child's top-level
// window, the one the user could otherwise still reach.
TEST_F(Dialogs, AModalDialogOwnedByAChildDisablesItsTopLevelWindow) {
    HWND child = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, owner_,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, child);
    DialogTemplate t = Sample();
    Script({[] { hl::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(22, DialogBoxIndirectParamW(nullptr, t.Get(), child, Proc, 1234));
    // g_run.owner is still the top-level window set in SetUp, not the child passed as owner, so
    // this is about the window above the child.
    EXPECT_FALSE(g_run.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(IsWindowEnabled(child));
}

// DS_CENTER places the dialog in the middle of the work area; otherwise its
// template position counts from the owner's client area.
TEST_F(Dialogs, ADialogIsPlacedInTheWorkAreaOrAtItsOwnersClientPosition) {
    // The work area is shared by the whole process, so it is saved here and put back at the end of
    // the test.
    RECT saved{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0);
    // The centre of this area is ((100 + 900) / 2, (40 + 640) / 2) = (500, 340). An area that
    // starts away from zero tells centring in the work area from centring by its size alone.
    hl::SetWorkArea({100, 40, 900, 640});
    // Moves the owner off the screen origin, so that a position counted from its client area
    // differs from one counted from the screen.
    SetWindowPos(owner_, nullptr, 30, 20, 300, 200, SWP_NOZORDER);
    for (const bool centered : {true, false}) {
        DialogTemplate t(WS_POPUP | WS_CAPTION | (centered ? DS_CENTER : 0), 10, 6, 200, 80,
                         u"Placed", u"MS Shell Dlg", 8);
        // This template has no items, so the SetDlgItemTextW in Proc finds no label and changes
        // nothing.
        HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234);
        ASSERT_NE(nullptr, dialog);
        RECT r{};
        GetWindowRect(dialog, &r);
        if (centered) {
            // One pixel of tolerance covers the halving of an odd width or height.
            EXPECT_NEAR(500, (r.left + r.right) / 2, 1);
            EXPECT_NEAR(340, (r.top + r.bottom) / 2, 1);
        } else {
            // The template position 10, 6 is converted by the dialog itself, so the expected
            // pixels follow its font and are not fixed numbers.
            RECT units{10, 6, 0, 0};
            MapDialogRect(dialog, &units);
            POINT origin{0, 0};
            ClientToScreen(owner_, &origin);
            EXPECT_EQ(origin.x + units.left, r.left);
            EXPECT_EQ(origin.y + units.top, r.top);
            // With a client origin of 0 the two checks above could not tell owner-relative from
            // screen-relative placement.
            EXPECT_GT(origin.x, 0);
        }
        DestroyWindow(dialog);
    }
    hl::SetWorkArea(saved);
}

TEST_F(Dialogs, DialogUnitsFollowTheAverageCharacterSizeOfTheTemplateFont) {
    DialogTemplate t = Sample();
    // Runs from WM_INITDIALOG, where the font is set and the controls are already laid out, so the
    // measured rectangles are the ones the template produced.
    g_run.onInit = [](HWND hwnd) {
        // Base units measured the way the system does, independently here.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
        ASSERT_NE(nullptr, font);
        HDC hdc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(hdc, font);
        SIZE sz{};
        GetTextExtentPoint32W(hdc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &sz);
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        SelectObject(hdc, old);
        ReleaseDC(hwnd, hdc);
        // The 52 letters' width divided by 26 is twice the average width, and adding 1 before
        // halving rounds it to the nearest pixel. A width of 312 gives 12 and then 6; 338 gives 13
        // and then 7. The vertical base unit is the full text height.
        int bx = (sz.cx / 26 + 1) / 2, by = tm.tmHeight;
        // A base unit near zero would make the scaled values below collapse and agree by accident.
        EXPECT_GT(bx, 2);
        RECT r;
        GetWindowRect(GetDlgItem(hwnd, kEdit), &r);
        // GetWindowRect answers in screen coordinates, while the template counts from the dialog's
        // client area. The RECT is mapped as two points, its top left and bottom right corners.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height. MulDiv rounds to nearest: with bx = 6, 7 units are 10.5 and become 11
        // pixels, and 120 units become 180.
        EXPECT_EQ(MulDiv(7, bx, 4), r.left);
        EXPECT_EQ(MulDiv(20, by, 8), r.top);
        EXPECT_EQ(MulDiv(120, bx, 4), r.right - r.left);
        RECT client;
        GetClientRect(hwnd, &client);
        // The template's size is that of the client area; caption and frame come on top. A client
        // rectangle starts at 0, 0, so right and bottom are its width and height.
        EXPECT_EQ(MulDiv(200, bx, 4), client.right);
        EXPECT_EQ(MulDiv(80, by, 8), client.bottom);
        // The edit control's rectangle as edges: 7 + 120 = 127 and 20 + 12 = 32. With a base width
        // of 6 the right edge is 190.5, rounded to 191, the same as 11 + 180.
        RECT mapped{7, 20, 127, 32};
        MapDialogRect(hwnd, &mapped);
        EXPECT_EQ(r.left, mapped.left);
        EXPECT_EQ(r.right, mapped.right);
        char16_t label[32] = {};
        // The count leaves out the terminator. "label" has five letters too, so it is the
        // comparison below that shows Proc's text replaced the template's.
        EXPECT_EQ(5u, GetDlgItemTextW(hwnd, kLabel, label, 32));
        EXPECT_EQ(u"ready", std::u16string(label));
        // Ending the dialog during WM_INITDIALOG makes the modal call return without a key or
        // command, so this test needs no script.
        EndDialog(hwnd, 5);
    };
    EXPECT_EQ(5, DialogBoxIndirectParamW(nullptr, t.Get(), owner_, Proc, 1234));
}

// Filled by CommandProc, which cannot capture a local. It is not part of g_run, so SetUp does not
// reset it and each test that uses it clears it first.
std::vector<int> g_commands;

// Unlike Proc, it records the id of each command and not just OK and Cancel, so a test can see
// which button a key or click reached.
INT_PTR CALLBACK CommandProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND) {
        g_commands.push_back(LOWORD(wp));
        if (LOWORD(wp) == IDCANCEL) EndDialog(hwnd, 3);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager, which the test of
    // hidden and disabled items relies on.
    return msg == WM_INITDIALOG;
}

// Return goes to the push button that has the focus, else to the default
// button, and does nothing when that one is disabled.
struct ReturnCase {
    const char* name;
    int focusId;               // the control that has the focus
    int defaultId;             // DM_SETDEFID before the key, 0 for none
    int disabledId;            // a control disabled before the key, 0 for none
    std::vector<int> commands; // the commands the procedure sees
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kOwnerDrawn = 102, kOther = 103;

// Runs each case on a modeless dialog with CommandProc, so the dialog can be prepared step by step
// before the key is handed to it.
class ReturnKey : public Dialogs, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnKey, pressesTheFocusedPushButtonElseTheDefaultOne) {
    DialogTemplate t = Sample();
    // The two buttons come after those of Sample, so OK remains the default button unless a case
    // changes it.
    t.Add(u"BUTTON", kOwnerDrawn, u"Drawn", WS_TABSTOP | BS_OWNERDRAW, 7, 40, 50, 14)
        .Add(u"BUTTON", kOther, u"Other", WS_TABSTOP, 60, 40, 50, 14);
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), owner_, CommandProc, 0);
    ASSERT_NE(nullptr, dialog);
    const ReturnCase& c = GetParam();
    if (c.defaultId) SendMessageW(dialog, DM_SETDEFID, c.defaultId, 0);
    // Disabled before the key is sent. If the id is the default button's, Return then finds a
    // default it may not press.
    if (c.disabledId) EnableWindow(GetDlgItem(dialog, c.disabledId), FALSE);
    HWND focus = GetDlgItem(dialog, c.focusId);
    SetFocus(focus);
    // Cleared after the preparation, so that a command caused by moving the focus or changing the
    // default is not counted.
    g_commands.clear();
    MSG key{focus, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // The key counts as handled in all cases, even when the default button is disabled and no
    // command results.
    EXPECT_TRUE(IsDialogMessageW(dialog, &key));
    EXPECT_EQ(c.commands, g_commands);
    DestroyWindow(dialog);
}

// An owner-drawn button does not count as a push button here, so Return passes it by and reaches
// OK. The last case expects an empty list: with OK disabled, no other button stands in for it.
INSTANTIATE_TEST_SUITE_P(
    Focus, ReturnKey,
    ::testing::Values(ReturnCase{"EditGivesOk", kEdit, 0, 0, {IDOK}},
                      ReturnCase{"FocusedPushButton", 0 + IDCANCEL, 0, 0, {IDCANCEL}},
                      ReturnCase{"OwnerDrawnIsNoPushButton", kOwnerDrawn, 0, 0, {IDOK}},
                      ReturnCase{"DefaultSetByTheDialog", kEdit, kOther, 0, {kOther}},
                      ReturnCase{"DisabledDefaultDoesNothing", kEdit, 0, IDOK, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, ItemsKeepTheirStylesAsWrittenHiddenAndDisabledAlike) {
    constexpr int kHidden = 200, kDisabled = 201, kHiddenDisabled = 202, kShown = 203;
    // WS_VISIBLE on the dialog matters: IsWindowVisible also looks at the parents, so inside a
    // hidden dialog even the shown items would be reported as invisible.
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 80, u"Items", u"MS Shell Dlg",
                     8);
    // The items cover the four combinations of visible and enabled. AddAsWritten takes the style
    // as given, while the last item goes through Add and is expected to be visible although its
    // style does not say so.
    t.AddAsWritten(u"BUTTON", kHidden, u"hidden", WS_TABSTOP, 5, 5, 40, 14)
        .AddAsWritten(u"BUTTON", kDisabled, u"disabled", WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 50,
                      5, 40, 14)
        .AddAsWritten(u"BUTTON", kHiddenDisabled, u"both", WS_TABSTOP | WS_DISABLED | BS_OWNERDRAW,
                      95, 5, 40, 14)
        .Add(u"BUTTON", kShown, u"shown", WS_TABSTOP, 140, 5, 40, 14);
    g_commands.clear();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), owner_, CommandProc, 0);
    ASSERT_NE(nullptr, dlg);
    struct Expect {
        int id;
        bool visible, enabled;
    };
    for (Expect e : {Expect{kHidden, false, true}, Expect{kDisabled, true, false},
                     Expect{kHiddenDisabled, false, false}, Expect{kShown, true, true}}) {
        HWND item = GetDlgItem(dlg, e.id);
        ASSERT_NE(nullptr, item) << e.id;
        EXPECT_EQ(e.visible, IsWindowVisible(item) != FALSE) << e.id;
        EXPECT_EQ(e.enabled, IsWindowEnabled(item) != FALSE) << e.id;
    }
    // The first tab stop is the one item that is visible and enabled.
    EXPECT_EQ(GetDlgItem(dlg, kShown), GetFocus());
    // Clicks on hidden or disabled items do not command anything.
    for (int id : {kHidden, kDisabled, kHiddenDisabled, kShown})
        hl::Click(GetDlgItem(dlg, id), 4, 4);
    // The clicks are handled from the queue, so it has to be drained before the commands are
    // compared.
    hl::PumpUntilIdle();
    EXPECT_EQ((std::vector<int>{kShown}), g_commands);
    // Shown later, a disabled item stays disabled.
    ShowWindow(GetDlgItem(dlg, kHiddenDisabled), SW_SHOW);
    // ShowWindow changes visibility alone. Enabling is a separate state, which the next line
    // checks.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kHiddenDisabled)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kHiddenDisabled)));
    DestroyWindow(dlg);
}

TEST_F(Dialogs, ADialogRegisteredAsAResourceIsFoundByItsNumber) {
    // Static storage lies inside the module's image, so the template's address can be used to look
    // up the module. It also keeps the template alive after the test ends.
    static DialogTemplate t = Sample();
    HMODULE self = QvltModuleFromAddress(&t);
    ASSERT_TRUE(
        QvltRegisterResource(self, RT_DIALOG, MAKEINTRESOURCE(6000), t.Get(), DWORD(t.Size())));
    Script({[] { hl::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(22, DialogBoxParamW(self, MAKEINTRESOURCEW(6000), owner_, Proc, 1234));
    // No resource has this number, so no dialog opens. The -1 marks the failure to create one and
    // differs from the values Proc ends a dialog with.
    EXPECT_EQ(-1, DialogBoxParamW(self, MAKEINTRESOURCEW(6001), owner_, Proc, 1234));
}

TEST_F(Dialogs, ATruncatedResourceTemplateIsRefused) {
    static DialogTemplate t = Sample();
    HMODULE self = QvltModuleFromAddress(&t);
    // Three places to cut: inside the fixed header, in the middle, and two bytes before the end,
    // where just the last 16-bit word is missing. Each size must be noticed before the data is
    // read past it.
    for (DWORD size : {DWORD(4), DWORD(t.Size() / 2), DWORD(t.Size() - 2)}) {
        ASSERT_TRUE(QvltRegisterResource(self, RT_DIALOG, MAKEINTRESOURCE(6002), t.Get(), size));
        // The parameter is 0, so if a dialog were created after all, the check for 1234 in Proc
        // would fail as well.
        EXPECT_EQ(nullptr, CreateDialogParamW(self, MAKEINTRESOURCEW(6002), owner_, Proc, 0));
    }
}

TEST_F(Dialogs, TheResponderAnswersMessageBoxesAndSeesTextAndCaption) {
    std::vector<std::u16string> seen;
    // With a responder set, its return value is the answer and no key has to be scripted. The
    // lambda refers to a local list, and TearDown removes it.
    qvlt::user::SetMessageBoxResponder(
        [&](const std::u16string& text, const std::u16string& caption, UINT type) {
            seen.push_back(caption + u"|" + text);
            return type == MB_OKCANCEL ? IDCANCEL : IDOK;
        });
    EXPECT_EQ(IDCANCEL, MessageBoxW(owner_, u"Really?", u"Ask", MB_OKCANCEL));
    // The narrow call reaches the same responder with its strings converted to UTF-16. Its type
    // also has an icon flag, so it is not equal to MB_OKCANCEL and gets IDOK.
    EXPECT_EQ(IDOK, MessageBoxA(owner_, "Done", "Note", MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ((std::vector<std::u16string>{u"Ask|Really?", u"Note|Done"}), seen);
}

// The box type, the key pressed in it and the button id the call must return.
struct BoxCase {
    UINT type;
    UINT key;
    int result;
};

class MessageBoxes : public Dialogs, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxes, ARealBoxIsModalAndAnswersItsKeys) {
    std::u16string caption, ownerState;
    int buttons = 0;
    // The state is read while the box is open and checked after it closes, because the box and its
    // buttons no longer exist once MessageBoxW returns.
    Script({[&] {
        // The focus is on one of the box's buttons, so its parent is the box.
        HWND box = GetParent(GetFocus());
        char16_t buf[64] = {};
        GetWindowTextW(box, buf, 64);
        caption = buf;
        ownerState = IsWindowEnabled(owner_) ? u"enabled" : u"disabled";
        // GetDlgItem returns null for a button the box does not have, so each one present adds 1.
        for (int id : {IDOK, IDCANCEL})
            buttons += GetDlgItem(box, id) != nullptr;
        hl::PressKey(GetParam().key);
    }});
    EXPECT_EQ(GetParam().result, MessageBoxW(owner_, u"Disk full", u"Warning", GetParam().type));
    EXPECT_EQ(u"Warning", caption);
    EXPECT_EQ(u"disabled", ownerState);
    // The mask drops the icon flags. MB_OK with an icon still counts as a box with one button.
    EXPECT_EQ((GetParam().type & MB_TYPEMASK) == MB_OKCANCEL ? 2 : 1, buttons);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

// Escape answers Cancel where there is such a button. A box with OK alone returns IDOK for Escape
// as well.
INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxes,
                         ::testing::Values(BoxCase{MB_OK, VK_RETURN, IDOK},
                                           BoxCase{MB_OK | MB_ICONEXCLAMATION, VK_ESCAPE, IDOK},
                                           BoxCase{MB_OKCANCEL, VK_RETURN, IDOK},
                                           BoxCase{MB_OKCANCEL, VK_ESCAPE, IDCANCEL}));

} // namespace
