/*
 * Carries property calls on an axis wrapper through to the engine axis it derives from, converting
 * between automation types and engine types on the way. Apart from the font, no value is stored
 * here: the holder keeps the OLE font while the engine receives its GDI form. Line colour, style
 * and width go through the engine's line info object. The template bodies are compiled here for
 * two engine axes.
 */
#include "control/axis_wrapper.h"

#include "control/ole_color.h"
#include "engine/graph/time_series_x_axis.h"
#include "engine/graph/time_series_y_axis.h"
#include "platform/base/bstr.h"
#include "platform/gdi/font.h"

template <class Engine> const FONTDESC& CAxisWrapper<Engine>::DefaultFontDesc() {
    // CY counts in ten-thousandths, so 10 * 10000 is 10 points. The name member is not const,
    // hence the cast; nothing may write through it, since it points at a literal.
    static const FONTDESC desc{sizeof(FONTDESC),
                               const_cast<LPOLESTR>(u"Arial"),
                               CY{.int64 = 10 * 10000},
                               FW_BOLD,
                               DEFAULT_CHARSET,
                               FALSE,
                               FALSE,
                               FALSE};
    return desc;
}

// The base class depends on Engine, so inherited engine members need this-> to be found when the
// template is instantiated.
template <class Engine> BOOL CAxisWrapper<Engine>::GetShowLabel() {
    return this->getShowLabel();
}
template <class Engine> void CAxisWrapper<Engine>::SetShowLabel(BOOL value) {
    // Any non-zero BOOL counts as true, so automation's -1 becomes plain true.
    this->setShowLabel(value != 0);
}
template <class Engine> BSTR CAxisWrapper<Engine>::GetLabel() {
    // AllocSysString makes a new BSTR, which the caller must free.
    return this->getLabel(false).AllocSysString();
}
template <class Engine> void CAxisWrapper<Engine>::SetLabel(LPCTSTR value) {
    this->setLabel(value ? CString(value) : CString());
}

template <class Engine> LPDISPATCH CAxisWrapper<Engine>::GetFont() {
    return m_fontHolder.GetFontDispatch();
}
template <class Engine> void CAxisWrapper<Engine>::SetFont(LPDISPATCH value) {
    // The holder must be set first, as the handle comes from it. With no handle the axis keeps its
    // earlier font.
    m_fontHolder.InitializeFont(&DefaultFontDesc(), value);
    if (HFONT handle = m_fontHolder.GetFontHandle()) this->setFont(*CFont::FromHandle(handle));
}

template <class Engine> BOOL CAxisWrapper<Engine>::GetShowMajorInterval() {
    return this->getShowMajorInterval();
}
template <class Engine> void CAxisWrapper<Engine>::SetShowMajorInterval(BOOL value) {
    this->setShowMajorInterval(value != 0);
}
template <class Engine> BOOL CAxisWrapper<Engine>::GetShowMinorInterval() {
    return this->getShowMinorInterval();
}
template <class Engine> void CAxisWrapper<Engine>::SetShowMinorInterval(BOOL value) {
    this->setShowMinorInterval(value != 0);
}
template <class Engine> short CAxisWrapper<Engine>::GetPosition() {
    return static_cast<short>(this->getPosition());
}
template <class Engine> void CAxisWrapper<Engine>::SetPosition(short value) {
    this->setPosition(value);
}

template <class Engine> LONG CAxisWrapper<Engine>::GetLineColor() {
    // Gives the colour after translation, which can differ from the OLE_COLOR that was put.
    return static_cast<LONG>(this->getLineInfo().getColor().getColor());
}
template <class Engine> void CAxisWrapper<Engine>::SetLineColor(LONG value) {
    this->getLineInfo().setColor(QCTranslateColor(value));
}
template <class Engine> short CAxisWrapper<Engine>::GetLineStyle() {
    return static_cast<short>(this->getLineInfo().getStyle());
}
template <class Engine> void CAxisWrapper<Engine>::SetLineStyle(short value) {
    this->getLineInfo().setStyle(value);
}
template <class Engine> short CAxisWrapper<Engine>::GetLineWidth() {
    return this->getLineInfo().getWidth();
}
template <class Engine> void CAxisWrapper<Engine>::SetLineWidth(short value) {
    this->getLineInfo().setWidth(value);
}
template <class Engine> short CAxisWrapper<Engine>::GetMinorTickCount() {
    return this->getMinorTickMarks();
}
template <class Engine> void CAxisWrapper<Engine>::SetMinorTickCount(short value) {
    this->setMinorTickMarks(value);
}
template <class Engine> short CAxisWrapper<Engine>::GetMajorTickCount() {
    return this->getMajorTickMarks();
}
template <class Engine> void CAxisWrapper<Engine>::SetMajorTickCount(short value) {
    this->setMajorTickMarks(value);
}

template <class Engine> short CAxisWrapper<Engine>::GetDecimalPlaces() {
    return this->getDecimalPlaces();
}
template <class Engine> void CAxisWrapper<Engine>::SetDecimalPlaces(short value) {
    this->setDecimalPlaces(value);
}
template <class Engine> BOOL CAxisWrapper<Engine>::GetTrailingZeroes() {
    return this->getTrailingZeroes();
}
template <class Engine> void CAxisWrapper<Engine>::SetTrailingZeroes(BOOL value) {
    this->setTrailingZeroes(value != 0);
}

// A further engine axis needs its own line here, or calls to these members will not link.
template class CAxisWrapper<CQCTimeSeriesXAxis>;
template class CAxisWrapper<CQCTimeSeriesYAxis>;
