// The base of every chart graph: the parts every graph has, the header texts, colours and fonts, the
// rectangles of the layout, the value range and point count of the scaling, and the drawing of
// everything that does not depend on the kind of data.
#pragma once

#include "engine/core/color.h"
#include "engine/core/drawable.h"
#include "engine/core/line_info.h"
#include "engine/core/ml_strings.h"
#include "engine/core/persistable.h"
#include "engine/core/ref.h"
#include "engine/graph/annotations.h"
#include "engine/graph/font.h"
#include "engine/graph/footnotes.h"
#include "engine/graph/grid.h"
#include "engine/graph/legend.h"
#include "engine/graph/statistics_box.h"
#include "engine/graph/toolbar.h"
#include "engine/graph/windows_handler.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"

class CDC;
class CQCGraphManager;

// The drawable bounds are the chart area: what remains of the frame after the header band,
// footnotes, statistics box (the layout sets them). The graph manager calls doGraphLayout with the
// graph's cell, then preDraw, draw and postDraw (or print for a printer).
class CQCGraph : public CQCDrawable, public CQCPersistable, public CQCRef {
public:
    CQCGraph();
    explicit CQCGraph(const RECT& bounds);
    CQCGraph(const CQCGraph&) = delete;
    CQCGraph& operator=(const CQCGraph&) = delete;
    // Deletes the windows handler and the legend, releases the counted parts.
    ~CQCGraph() override;

    // Creates statistics box, footnotes, toolbar, annotations and legend through the graph class
    // factory, empties the plot rectangle and computes the scales. Overrides call it first.
    virtual void init();
    // Origins, drawing and background modes; on a printer the anisotropic mapping that stretches the
    // screen-sized layout over the page.
    virtual void prepareDC(CDC* dc);
    virtual void print(CDC* dc) { draw(dc); }
    virtual void zoomToRect(const RECT& /*selection*/) {}
    virtual CString getDataTipText(POINT /*point*/) { return CString(); }
    virtual void showProperties() {}
    virtual void calcDataExtents() = 0;
    virtual void calcScaleFactors() = 0;
    virtual void doGraphLayout(CDC* dc, const RECT& area) = 0;
    virtual void showStatistics() {}
    // Also the legend's and the footnotes' text colour.
    virtual void setTextColor(COLORREF color);
    // Also the font of the footnotes, the statistics box and the legend.
    virtual void setTextFont(const CFont& font);

    // Background, header, footnotes, statistics box, border, toolbar, annotations, tracker, legend;
    // leaves the chart area (grown by 3) as the clipping region when clipping is on.
    void draw(CDC* dc) override;

    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // Colours.
    COLORREF getBackColor() const { return m_backColor.getColor(); }
    void setBackColor(COLORREF color) { m_backColor.setColor(color); }
    COLORREF getTextColor() const { return m_textColor.getColor(); }
    COLORREF getBorderColor() const { return m_borderColor.getColor(); }
    void setBorderColor(COLORREF color) { m_borderColor.setColor(color); }
    COLORREF getCaptionColor() const { return m_captionColor.getColor(); }
    void setCaptionColor(COLORREF color) { m_captionColor.setColor(color); }
    COLORREF getDSTMarkerColor() const { return m_dstMarkerColor.getColor(); }
    void setDSTMarkerColor(COLORREF color) { m_dstMarkerColor.setColor(color); }

    // Texts. Raw: the stored caption (a text, or "{GraphCaption}" with multi-language texts on);
    // otherwise its translation for the current locale and role.
    CString getCaption(bool raw);
    void setCaption(const CString& text);
    const CString& getUnits() const { return m_units; }
    void setUnits(const CString& units) { m_units = units; }
    const CString& getGraphName() const { return m_graphName; }
    void setGraphName(const CString& name) { m_graphName = name; }
    CQCMLStrings* getMLStrings() { return &m_mlStrings; }

    // Fonts.
    CQCFont& getCaptionFont() { return m_captionFont; }
    void setCaptionFont(const CFont& font) { m_captionFont.copyFrom(font); }
    CQCFont& getTextFont() { return m_textFont; }

    // Flags.
    bool getRedraw() const { return m_redraw; }
    void setRedraw(bool value) { m_redraw = value; }
    bool getShowCaption() const { return m_showCaption; }
    void setShowCaption(bool value) { m_showCaption = value; }
    bool getShowUnits() const { return m_showUnits; }
    void setShowUnits(bool value) { m_showUnits = value; }
    bool getShowFootnotes() const { return m_showFootnotes; }
    void setShowFootnotes(bool value) { m_showFootnotes = value; }
    bool getShowToolbar() const { return m_showToolbar; }
    void setShowToolbar(bool value) { m_showToolbar = value; }
    bool getShowGraphName() const { return m_showGraphName; }
    void setShowGraphName(bool value) { m_showGraphName = value; }
    bool getDrawBorder() const { return m_drawBorder; }
    void setDrawBorder(bool value) { m_drawBorder = value; }
    bool getShowStatBox() const { return m_showStatBox; }
    void setShowStatBox(bool value) { m_showStatBox = value; }
    bool getShowGrid() const { return m_showGrid; }
    void setShowGrid(bool value) { m_showGrid = value; }
    bool getShowLegend() const { return m_showLegend; }
    void setShowLegend(bool value) { m_showLegend = value; }
    bool getUseSingleAxis() const { return m_useSingleAxis; }
    void setUseSingleAxis(bool value) { m_useSingleAxis = value; }
    bool getShowXAxis() const { return m_showXAxis; }
    void setShowXAxis(bool value) { m_showXAxis = value; }
    bool getShowYAxis() const { return m_showYAxis; }
    void setShowYAxis(bool value) { m_showYAxis = value; }
    bool getClipping() const { return m_clipping; }
    void setClipping(bool value) { m_clipping = value; }
    bool getAutoXScale() const { return m_autoXScale; }
    void setAutoXScale(bool value) { m_autoXScale = value; }
    bool getAutoYScale() const { return m_autoYScale; }
    void setAutoYScale(bool value) { m_autoYScale = value; }
    bool isFocused() const { return m_focused; }
    void setFocused(bool value) { m_focused = value; }
    bool getShowFocusMarker() const { return m_showFocusMarker; }
    void setShowFocusMarker(bool value) { m_showFocusMarker = value; }
    // Raised by a series whose real-time window advanced during drawing.
    bool isWindowAdvanced() const { return m_windowAdvanced; }
    void setPendingFlag(bool value) { m_windowAdvanced = value; }
    bool getShowDSTChanges() const { return m_showDSTChanges; }
    void setShowDSTChanges(bool value) { m_showDSTChanges = value; }

    // Scaling.
    double getPlotMin() const { return m_plotMin; }
    void setPlotMin(double value) { m_plotMin = value; }
    double getPlotMax() const { return m_plotMax; }
    void setPlotMax(double value) { m_plotMax = value; }
    LONG getMaxPointCount() const { return m_maxPointCount; }
    void setMaxPointCount(LONG value) { m_maxPointCount = value; }
    double getHorizontalScale() const { return m_horizontalScale; }
    void setHorizontalScale(double value) { m_horizontalScale = value; }
    double getVerticalScale() const { return m_verticalScale; }
    void setVerticalScale(double value) { m_verticalScale = value; }

    // Rectangles, read and written in place by the layout.
    CRect& getFrameRect() { return m_frameRect; }
    void setFrameRect(const RECT& rect) { m_frameRect = rect; }
    CRect& getPlotRect() { return m_plotRect; }
    void setPlotRect(const RECT& rect) { m_plotRect = rect; }
    const CRect& getAnnotationRect() const { return m_annotationRect; }
    CQCLineInfo& getBorderLine() { return m_borderLine; }

    // Parts. The counted setters release the old part and take a reference of the new one.
    CQCAnnotations* getAnnotations() const { return m_annotations.get(); }
    void setAnnotations(CQCAnnotations* annotations) { m_annotations = annotations; }
    CQCFootnotes* getFootnotes() const { return m_footnotes.get(); }
    void setFootnotes(CQCFootnotes* footnotes) { m_footnotes = footnotes; }
    CQCStatBox* getStatBox() const { return m_statBox.get(); }
    void setStatBox(CQCStatBox* statBox) { m_statBox = statBox; }
    CQCToolbar* getToolbar() const { return m_toolbar.get(); }
    void setToolbar(CQCToolbar* toolbar) { m_toolbar = toolbar; }
    // Once the control's window exists: the toolbar's window inside it, with this graph's windows
    // handler. False without a toolbar or when its window cannot be made.
    bool createToolbar();
    CQCLegend* getLegend() const { return m_legend; }
    // Deletes the old legend when the new one differs.
    virtual void setLegend(CQCLegend* legend);
    CQCGrid& getGrid() { return m_grid; }
    CQCWindowsHandler* getWindowsHandler() const { return m_windowsHandler; }
    // Deletes the installed handler when it differs, stores the new one and gives it this graph.
    void setWindowsHandler(CQCWindowsHandler* handler);
    CQCGraphManager* getGraphManager() const { return m_graphManager; }
    void setGraphManager(CQCGraphManager* manager) { m_graphManager = manager; }

    // Sets an annotation's position (and, for a shape, its size) from a rectangle in device units.
    void placeAnnotation(CQCAnnotation* annotation, const RECT& rect);
    // Asks the control to repaint itself wholly.
    void invalidate();

    // The chart-file extension of the module ("qct" once the control set it).
    static CString getChartFileExtension();
    static void setChartFileExtension(const CString& extension);

protected:
    // Caption, units, focus marker and graph name along the top of the frame.
    void drawHeader(CDC* dc);

private:
    CQCMLStrings m_mlStrings{CString(u"{}")};
    CString m_translatedCaption;
    CQCColor m_backColor{0};
    CQCColor m_textColor{0};
    CQCColor m_borderColor{0};
    CQCColor m_captionColor{0};
    CQCColor m_dstMarkerColor{0};
    CString m_caption;
    CString m_units;
    CString m_graphName;
    CQCFont m_captionFont;
    CQCFont m_textFont;
    CQCWindowsHandler* m_windowsHandler = nullptr;
    CRect m_frameRect{0, 0, 0, 0};
    CRect m_plotRect{0, 0, 0, 0};
    CRect m_annotationRect{0, 0, 0, 0};
    CQCLineInfo m_borderLine{1, CQCLineInfo::Solid, 0};
    CQCGrid m_grid;
    CQCLegend* m_legend = nullptr;
    CQCGraphManager* m_graphManager = nullptr;
    bool m_redraw = true;
    bool m_showCaption = true;
    bool m_showUnits = true;
    bool m_showFootnotes = false;
    bool m_showToolbar = false;
    bool m_showGraphName = true;
    bool m_drawBorder = true;
    bool m_showStatBox = false;
    bool m_showGrid = true;
    bool m_showLegend = true;
    bool m_useSingleAxis = true;
    bool m_showXAxis = true;
    bool m_showYAxis = true;
    bool m_clipping = true;
    bool m_autoXScale = true;
    bool m_autoYScale = true;
    bool m_focused = false;
    bool m_showFocusMarker = true;
    bool m_windowAdvanced = false;
    bool m_showDSTChanges = false;
    double m_horizontalScale = 0.0;
    double m_verticalScale = 0.0;
    double m_plotMin = 0.0;
    double m_plotMax = 0.0;
    LONG m_maxPointCount = 0;
    CQCRefPtr<CQCAnnotations> m_annotations;
    CQCRefPtr<CQCFootnotes> m_footnotes;
    CQCRefPtr<CQCStatBox> m_statBox;
    CQCRefPtr<CQCToolbar> m_toolbar;
};
