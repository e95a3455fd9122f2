/*
 * Draws the small pictures that stand for the style toolbars and hooks those toolbars into the
 * designer's start-up. The start-up function queues one register procedure per toolbar and
 * installs a factory for each toolbar's form, so that a form can be made with a parent before its
 * toolbar is registered.
 */
#include "designer/tools/style_toolbars/style_toolbars.h"

#include "designer/core/designer_forms.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/tools/style_toolbars/color_toolbar.h"
#include "designer/tools/style_toolbars/fill_toolbar.h"
#include "designer/tools/style_toolbars/font_toolbar.h"
#include "designer/tools/style_toolbars/line_toolbar.h"
#include "runtime/model/zefa_class.h"

#include <QtGui/QPainter>

namespace zefa::designer {

QImage StyleToolbarPicture(char Kind) {
  QImage image(24, 24, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so the transparent fill must come before the drawing.
  image.fill(Qt::transparent);
  QPainter p(&image);
  switch (Kind) {
    case 'C': {
      const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
      // Two by two squares of 9 pixels: i = 3 lands at 12, 12 and ends at pixel 20, where the
      // outline runs.
      for (int i = 0; i < 4; ++i) p.fillRect(3 + (i % 2) * 9, 3 + (i / 2) * 9, 9, 9, colors[i]);
      p.setPen(Qt::black);
      p.drawRect(3, 3, 17, 17);
      break;
    }
    case 'F':
      p.setPen(Qt::black);
      p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
      p.drawRect(3, 3, 17, 17);
      break;
    case 'T': {
      QFont f("Times New Roman");
      f.setPixelSize(20);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, "A");
      break;
    }
    default:
      // Bars 1, 2 and 3 pixels high at 5, 11 and 17; a letter without its own case gets them too.
      for (int i = 0; i < 3; ++i) p.fillRect(3, 5 + i * 6, 18, i + 1, Qt::black);
      break;
  }
  return image;
}

void InitStyleToolbarUnits() {
  // The static initialiser runs on the first call, so repeated calls queue nothing twice, whereas
  // the factories below are set on each call.
  static const bool queued = (RegisterProc("IDE", RegisterColorToolbar), RegisterProc("IDE", RegisterLineToolbar),
                              RegisterProc("IDE", RegisterFillToolbar), RegisterProc("IDE", RegisterFontToolbar), true);
  (void)queued;
  // The designer makes the forms (parented by its main window) before the
  // register procedures run.
  SetDesignerFormFactory("TColorToolbarForm", [](QWidget* Parent) -> QWidget* { return new TColorToolbarForm(Parent); });
  SetDesignerFormFactory("TLineEditorForm", [](QWidget* Parent) -> QWidget* { return new TLineEditorForm(Parent); });
  SetDesignerFormFactory("TFillEditorForm", [](QWidget* Parent) -> QWidget* { return new TFillEditorForm(Parent); });
  SetDesignerFormFactory("TFontEditorForm", [](QWidget* Parent) -> QWidget* { return new TFontEditorForm(Parent); });
}

}  // namespace zefa::designer
