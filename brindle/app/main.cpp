// Brindle: the scanner configuration program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("MainFrame");
    window.setWindowTitle(QStringLiteral("Fennick"));
    window.showMaximized();
    return app.exec();
}
