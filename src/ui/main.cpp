#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Digital Microscope");
    window.resize(706, 415);
    window.show();
    return app.exec();
}
