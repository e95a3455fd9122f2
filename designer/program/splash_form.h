// The window shown while the designer program starts: borderless, 320 x 200,
// centred, its picture and "Loading..." over it.
#pragma once
#include <QtWidgets/QWidget>

class QLabel;

namespace zefa::designer {

class TSplashForm : public QWidget {
 public:
  TSplashForm();
  QLabel* Image1;
  QLabel* Label1;
};

// The splash picture, drawn here: no file to ship or lose.
QImage SplashPicture();

}  // namespace zefa::designer
