// A horizontal slider for the adjust window; the platform has no trackbar.
// Keys: Left/Right one step, PageUp/PageDown a page, Home/End the ends.
// Mouse: a press on the track jumps there, dragging follows the mouse.
// Each change of position is told to the parent as WM_HSCROLL with the
// action (SB_LINELEFT ... SB_THUMBTRACK) and the new position in wParam and
// the slider's window in lParam.
#pragma once

#include "afx/afxwin.h"

class CAdjustSlider : public CWnd {
public:
    BOOL Create(const RECT& rc, CWnd* pParent, UINT nID);
    void SetRange(int nMin, int nMax);
    void SetPageSize(int nPage) { m_nPage = nPage > 0 ? nPage : 1; }
    // Sets the position without telling the parent.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }

    // The position under client x (the thumb's centre on the track).
    int PosFromX(int x) const;

    static constexpr int kThumbHalfWidth = 5;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void MoveTo(int nPos, int nAction);
    void Paint();
    int XFromPos(int nPos) const;

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nPage = 10;
    bool m_bDragging = false;
};
