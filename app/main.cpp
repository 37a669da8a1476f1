#include <QApplication>
#include <QMainWindow>

#include "platform/rtl/SysUtils.h"

int main(int argc, char** argv) {
  ForceUtf8Locale();
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("Quarrymind");
  w.show();
  return app.exec();
}
