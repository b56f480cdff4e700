#include "control/control_resources.h"

#include "control/string_table.h"

#include "platform/gdi/gdi_object.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"

#include <QImage>
#include <QPainter>

namespace vodid::control {

namespace {

using vodid::ui::ctext;
using vodid::ui::defPushButton;
using vodid::ui::DialogTemplate;

const DialogTemplate kAboutBox{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               0,
                               0,
                               0,
                               217,
                               55,
                               u"About VODID Control",
                               8,
                               u"MS Sans Serif",
                               {ctext(u"VODID Control", IDC_STATIC, 10, 10, 140, 8),
                                ctext(kVodidVersionText, IDC_STATIC, 10, 24, 140, 8),
                                defPushButton(u"OK", IDOK, 160, 10, 50, 14)}};

// The toolbox image: a small black chart with a grid and a rising yellow pen, 16 x 15 like every
// toolbox bitmap.
QImage makeToolboxBitmap() {
    QImage image(16, 15, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 0));
    QPainter p(&image);
    p.setPen(QColor(128, 128, 128));
    for (int x = 4; x < 16; x += 4)
        p.drawLine(x, 0, x, 14);
    for (int y = 4; y < 15; y += 4)
        p.drawLine(0, y, 15, y);
    p.setPen(QColor(255, 255, 255));
    p.drawRect(0, 0, 15, 14);
    p.setPen(QColor(255, 255, 0));
    p.drawPolyline(QPolygon({QPoint(1, 12), QPoint(5, 8), QPoint(8, 10), QPoint(14, 3)}));
    return image;
}

// The English texts are the module's entries in the layer's string table (verb names, the class's type
// name, LoadString); LoadModuleString reads the other languages from the module's own table.
const bool kStringsRegistered = [] {
    forEachEnglishString([](UINT id, const char16_t* text) { vodid::ui::registerString(id, text); });
    return true;
}();

const vodid::ui::DialogResource kAboutBoxResource(kAboutBoxTemplate, kAboutBox);
const vodid::ui::BitmapResource kToolboxBitmapResource(kToolboxBitmap, makeToolboxBitmap);

} // namespace

void registerControlResources() {
    (void)kStringsRegistered;
    vodid::ui::registerDialogTemplate(kAboutBoxTemplate, &kAboutBox);
}

} // namespace vodid::control
