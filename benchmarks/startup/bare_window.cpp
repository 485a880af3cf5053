// The baseline of the start-up benchmark: a Qt program showing an empty widget.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1360, 840);
    window.show();
    return app.exec();
}
