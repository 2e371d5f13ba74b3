#pragma once

#include "ui/CGUICallback.h"
#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"

// A horizontal slider: a background picture and a thumb that moves between two x positions
// (relative to the slider's left edge). Its value is the thumb's place in that range, 0 to 1.
//
// A press on an opaque pixel of the thumb starts a drag; a press anywhere else on the slider centres
// the thumb under the cursor. While dragging, the thumb follows the cursor, and returns to where the
// drag began when the cursor strays more than DRAG_RANGE pixels from the slider. The listeners hear
// every move the user makes; the release only clamps the thumb, silently. The hover handlers are
// told on every mouse move (not during a drag) whether the cursor is over the slider.
//
// A handler may destroy the slider: it stays alive until its call of the handlers returns.
class CGUISliderWindow : public CGUIWindow
{
public:
    static constexpr int32_t DRAG_RANGE = 100;

    // Called with the slider and its new value.
    using Listeners = CGUICallbackList<CGUISliderWindow*, float>;
    // Called with the slider and whether the cursor is over it.
    using HoverHandlers = CGUICallbackList<CGUISliderWindow*, bool>;

    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& background,
                const CSprite& thumb, int32_t nMinX, int32_t nMaxX);

    // The thumb's place in the range, 0 when the range is empty or reversed.
    float GetValue() const;
    // Clamped to 0..1 (not a number counts as 0); moves the thumb to the nearest pixel and calls the
    // listeners.
    void SetValue(float fValue);
    int32_t GetThumbX() const { return m_nThumbX; }
    bool IsDragging() const { return m_bDragging; }

    // A handler without an object or a method is not added.
    template <typename TObject>
    void AddListener(TObject* pObject, void (TObject::*pMethod)(CGUISliderWindow*, float))
    {
        m_Listeners.Add(pObject, pMethod);
    }
    // True when a listener bound to both was removed.
    template <typename TObject>
    bool RemoveListener(const TObject* pObject, void (TObject::*pMethod)(CGUISliderWindow*, float))
    {
        return m_Listeners.Remove(pObject, pMethod);
    }
    template <typename TObject>
    void AddHoverHandler(TObject* pObject, void (TObject::*pMethod)(CGUISliderWindow*, bool))
    {
        m_HoverHandlers.Add(pObject, pMethod);
    }
    template <typename TObject>
    bool RemoveHoverHandler(const TObject* pObject, void (TObject::*pMethod)(CGUISliderWindow*, bool))
    {
        return m_HoverHandlers.Remove(pObject, pMethod);
    }
    Listeners& GetListeners() { return m_Listeners; }
    HoverHandlers& GetHoverHandlers() { return m_HoverHandlers; }

    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_SLIDER; }

    CSprite m_Background;
    CSprite m_Thumb;
    int32_t m_nMinX = 0;
    int32_t m_nMaxX = 0;

private:
    // The thumb's x held within the range (a reversed range holds it at the minimum).
    int32_t ClampThumbX(int64_t nX) const;
    // Whether the screen point counts as over the slider: on an opaque pixel of the background,
    // on no visible child that takes the mouse, and not covered by another window.
    bool IsCursorOver(int32_t nX, int32_t nY);
    void CallListeners();
    void CallHoverHandlers(bool bOver);

    int32_t m_nThumbX = 0;
    int32_t m_nDragStartX = 0;
    int32_t m_nGrabOffset = 0;
    bool m_bDragging = false;
    Listeners m_Listeners;
    HoverHandlers m_HoverHandlers;
};
