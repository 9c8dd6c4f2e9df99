#pragma once

#include <QMainWindow>

// The program's only top-level window. For now it tells what was loaded; the reading
// workspace grows into it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override = default;
};
