// The two rulers beside a page canvas, in the project's user units, with
// the marker that follows the mouse. The canvas paints them.
#pragma once
#include <QWidget>

namespace zefa {

class TZIDEDesigner;

class TRulerBox : public QWidget {
 public:
  TRulerBox(TZIDEDesigner* Canvas, bool Horizontal, QWidget* Parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TZIDEDesigner* canvas_;
  bool horizontal_;
};

}  // namespace zefa
