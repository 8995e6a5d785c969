// Pelloran: types what serial scanners read into the focused window.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Pelloran"));
    dialog.show();
    return app.exec();
}
