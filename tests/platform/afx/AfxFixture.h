// What the MFC-layer tests share: a log of what handlers saw, dialog
// templates registered as resources of the test program, and scripted
// steps run one per idle turn of a modal loop (headless backend).
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include <resscript.h>

#include "afx/afxwin.h"
#include "backend/headless.h"

namespace afxtest {

namespace hl = qvlt::headless;

// Entries such as "dialog:BN_CLICKED 100" in the order they happened.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Registers `t` as dialog `id` of the test program; the template lives on.
inline void RegisterDialog(int id, const qvlt::user::DialogTemplate& t) {
    // Resources are not copied: the templates stay reachable to the end, so the
    // leak checker (which also runs at test discovery) sees no leak.
    static std::vector<std::unique_ptr<qvlt::user::DialogTemplate>> templates;
    templates.push_back(std::make_unique<qvlt::user::DialogTemplate>(t));
    auto* kept = templates.back().get();
    ASSERT_TRUE(QvltRegisterResource(AfxGetResourceHandle(), RT_DIALOG, MAKEINTRESOURCE(id),
                                     kept->Get(), DWORD(kept->Size())));
}

class AfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        owner_ = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, owner_);
        ownerWnd_.Attach(owner_);
    }
    void TearDown() override {
        hl::SetIdleHook({});
        ownerWnd_.Detach();
        DestroyWindow(owner_);
        hl::PumpUntilIdle();
        CWnd::DeleteTempMap();
    }
    // Runs the steps one per idle turn of the message loop.
    static void Script(std::vector<std::function<void()>> steps) {
        hl::SetIdleSteps(std::move(steps));
    }
    // Compares logs and prints both when they differ.
    static void ExpectLog(const std::vector<std::string>& expected) {
        EXPECT_EQ(expected, Log()) << Dump("expected", expected) << Dump("actual", Log());
    }
    static std::string Dump(const char* name, const std::vector<std::string>& v) {
        std::string s = std::string("\n") + name + ":";
        for (const auto& e : v)
            s += "\n  " + e;
        return s;
    }

    HWND owner_ = nullptr;
    CWnd ownerWnd_;
};

} // namespace afxtest
