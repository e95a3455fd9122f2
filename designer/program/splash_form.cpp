/*
 * Paints the start-up picture in memory and shows it in a fixed, frameless window with a loading
 * label on top. The constructor calls SplashPicture and turns the image into a pixmap, so the
 * application object must exist first.
 */
#include "designer/program/splash_form.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QBrush>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>

#include "runtime/forms/form_translation.h"

namespace zefa::designer {

QImage SplashPicture() {
  QImage image(320, 200, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
  sky.setColorAt(1, QColor(0x5b, 0x8d, 0xc9));
  // A new QImage has undefined pixels; filling the whole rectangle gives each one a colour.
  p.fillRect(image.rect(), sky);
  // A sheet of paper with ruled lines: what the program makes.
  p.setPen(Qt::NoPen);
  // The translucent shadow is drawn first, 6 pixels right and down, so the white sheet covers most
  // of it.
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawRect(214, 34, 80, 104);
  p.setBrush(Qt::white);
  p.drawRect(208, 28, 80, 104);
  p.setPen(QPen(QColor(0x9a, 0xb0, 0xcc), 2));
  // Rows run from 48 to 120 in steps of 12. Multiples of 24 end at 278 and the others at 262, so
  // long and short lines alternate.
  for (int y = 48; y < 124; y += 12) p.drawLine(218, y, y % 24 ? 262 : 278, y);
  QFont title("Arial");
  title.setPixelSize(48);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(24, 40, 180, 60), Qt::AlignLeft | Qt::AlignVCenter, "Zefa");
  QFont sub("Arial");
  sub.setPixelSize(14);
  p.setFont(sub);
  p.drawText(QRect(26, 96, 180, 24), Qt::AlignLeft | Qt::AlignVCenter, "Report Designer");
  return image;
}

TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("SplashForm");
  setWindowTitle("Loading Zefa");
  setFont(QFont("Arial"));
  setFixedSize(320, 200);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(QPixmap::fromImage(SplashPicture()));
  Image1->setGeometry(0, 0, 320, 200);
  Label1 = new QLabel("Loading...", this);
  Label1->setObjectName("Label1");
  QFont f("Arial");
  f.setPixelSize(16);
  f.setBold(true);
  Label1->setFont(f);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  Label1->setStyleSheet("color: white; background: transparent;");
  Label1->move(24, 160);
  Label1->adjustSize();
  // The offset is half of 320 x 200. Without a screen the window keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(160, 100));
  TranslateForm(*this);
}

}  // namespace zefa::designer
