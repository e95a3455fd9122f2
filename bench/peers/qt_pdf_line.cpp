// The start-up peer: a plain Qt 6 program that writes one line of text into
// a one-page PDF with QPdfWriter, nothing else.
//   qt_pdf_line OUT.pdf
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
  writer.setPageSize(QPageSize(QPageSize::Letter));
  QPainter painter(&writer);
  painter.setFont(QFont("Arial", 10));
  painter.drawText(QPointF(600, 600), "1  Customer 1  Country 1  100.00");
  return painter.end() ? 0 : 1;
}
